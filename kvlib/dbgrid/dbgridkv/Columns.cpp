/*
 * Gives the data grid's columns their titles with sort markers, widths, lookup texts, cell
 * parameters, footers and row-panel placement, and moves between them for the keyboard. Setters
 * store a value and call Changed, which leads to TDBGridColumnsKv::Update: one column is updated
 * alone, anything else rebuilds the sort-marked list and the layout. While the collection is
 * updating, the sort setters just store, and the rebuild at the end puts the list in order. A
 * cell's text comes through DisplayText, which for lookup columns fills a per-row cache on first
 * showing, and then passes the grid's hook, the center and the column's event.
 */
#include "kvlib/dbgrid/dbgridkv/Columns.h"

#include <algorithm>
#include <typeinfo>

#include "framework/DB.h"
#include "framework/ImgList.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace columnskv {

// Metrics measured with a font on the grid's canvas; a grid without a window measures on the
// screen. The canvas gets its font back afterwards, also on failure.
class TMeasure {
 public:
  TMeasure(TCustomDBGridKv* Grid, TFont* Font)
      : FCanvas(Grid && Grid->HandleAllocated() ? Grid->GetCanvas() : ScreenCanvasKv()) {
    // The Assign below overwrites the canvas's font object in place, so its contents are copied
    // here; a kept pointer would see the new font and the destructor would have nothing to
    // restore.
    FSaved.Assign(FCanvas->GetFont());
    FCanvas->GetFont()->Assign(Font);
  }
  ~TMeasure() { FCanvas->GetFont()->Assign(&FSaved); }
  TMeasure(const TMeasure&) = delete;
  TMeasure& operator=(const TMeasure&) = delete;
  Integer TextWidth(const String& Text) { return FCanvas->TextWidth(Text); }
  TEXTMETRICW Metrics() {
    // Zeroed first, so that a measure that fills nothing in leaves zeros and no stray values in
    // the width formulas.
    TEXTMETRICW M{};
    GetCanvasTextMetrics(FCanvas, M);
    return M;
  }

 private:
  TCanvas* FCanvas;
  TFont FSaved;
};

bool InBrowseLikeState(TDataSet* DataSet) {
  // These are the states in which DisplayText may use the lookup cache; in the others it looks the
  // value up directly.
  switch (DataSet->GetState()) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
    case dsCalcFields:
    case dsInternalCalc:
      return true;
    default:
      return false;
  }
}

// The grid's column line, which its cell widths include.
Integer VertLineWidth(TCustomDBGridKv* Grid) {
  // It is 0 without column lines, so UpdateColumn can add or subtract it without asking for the
  // option again.
  return Grid->GetOptions().Contains(dgColLines) ? Grid->GetGridLineWidth() : 0;
}

TDataSet* GridDataSet(TCustomDBGridKv* Grid) { return Grid ? Grid->GetDataLink()->GetDataSet() : nullptr; }

// The grid's OnGetCellParams for a data cell of Column.
void RunGridCellHook(TCustomDBGridKv* Grid, TColumnKv* Column, TAxisColCellParamsKv* Params) {
  TGetCellKvParamsEvent Hook = Grid->GetOnGetCellParams();
  if (!Hook) return;
  // The hook changes the font in place through the pointer, but takes the background as a
  // variable: it works on this local, which must be written back afterwards or the change is lost.
  TColor Background = Params->GetBackground();
  Hook(Grid, Column, Params->GetFont(), Background, Params->GetState());
  Params->SetBackground(Background);
}

// The second shared cell parameters: the display text of a cell outside painting.
TColCellParamsKv* TextValueParams() {
  // One instance serves every column of every grid, so a caller has to take its result out before
  // anything else can fill the parameters again, as GetTextValue does with the text.
  static TColCellParamsKv Params;
  return &Params;
}

}  // namespace columnskv

using namespace columnskv;

// ---- TColumnTitleKv -------------------------------------------------------------------------------

void TColumnTitleKv::Assign(TPersistent* Source) {
  TAxisBarTitleKv::Assign(Source);
  if (auto* S = dynamic_cast<TColumnTitleKv*>(Source)) {
    // An unset value in the source is not copied, so the title keeps following its own grid's
    // default instead of being pinned to the value the source happened to show.
    if (S->FShowImageAndTextStored) SetShowImageAndText(S->FShowImageAndText);
    SetSortIndex(S->FSortIndex);
    SetSortMarker(S->FSortMarker);
  }
}

TColumnKv* TColumnTitleKv::GetColumn() const { return static_cast<TColumnKv*>(GetAxisBar()); }

// Sets the marker and keeps three things in step: the marker, the 1-based sort index and the
// grid's list of sort-marked columns. With multiple marking, other columns keep their markers;
// otherwise a new marker removes all others. Turning a marked column from down to up keeps its
// place in the order.
void TColumnTitleKv::SetSortMarker(TSortMarkerKv Value) {
  if (FSortMarker == Value) return;
  FSortMarker = Value;
  TColumnKv* Column = GetColumn();
  TDBGridColumnsKv* Columns = Column ? Column->GetColumns() : nullptr;
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  // Inside an update of the collection only the marker is kept: the update's end rebuilds the
  // sort-marked list from the titles.
  if (!Columns || !Grid || Columns->GetUpdateCount() > 0) return;
  TColumnsKvList* Marked = Grid->GetSortMarkedColumns();
  if (Grid->GetOptionsKv().Contains(dghMultiSortMarking)) {
    // A newly marked title comes last in the order: numbered after the marked ones, whatever
    // index it held before.
    if (Value != smNoneKv && Marked->IndexOf(Column) < 0) {
      FSortIndex = Marked->Count() + 1;
      Marked->Add(Column);
    } else if (Value == smNoneKv && FSortIndex != 0) {
      // Closes the gap the column leaves: with indexes 1, 2 and 3, unmarking the second makes the
      // third 2. This has to run before FSortIndex is cleared, because the comparison needs the
      // old place.
      for (Integer I = 0; I < Columns->GetCount(); ++I) {
        TColumnTitleKv* Other = Columns->GetColumn(I)->GetTitle();
        if (Other->FSortIndex > FSortIndex) --Other->FSortIndex;
      }
      Marked->Remove(Column);
      FSortIndex = 0;
    }
  } else if (Value != smNoneKv) {
    // Each call for another column takes the branch below that clears the list, and goes no
    // deeper. The list and this column's index are therefore set after the loop; set before it,
    // they would be wiped again.
    for (Integer I = 0; I < Columns->GetCount(); ++I) {
      TColumnKv* Other = Columns->GetColumn(I);
      if (Other != Column && Other->GetTitle()->FSortMarker != smNoneKv) Other->GetTitle()->SetSortMarker(smNoneKv);
    }
    FSortIndex = 1;
    Marked->Clear();
    Marked->Add(Column);
  } else {
    FSortIndex = 0;
    Marked->Clear();
  }
  Column->Changed(false);
}

// Moves a marked column to another place in the sort order by swapping with the column that holds
// it. With A, B and C at 1, 2 and 3, setting C to 1 gives C 1 and A 3, while B stays at 2. A
// number no other marked column holds changes nothing, so the indexes stay without gaps or
// duplicates.
void TColumnTitleKv::SetSortIndex(Integer Value) {
  if (Value < 0) Value = 0;
  if (FSortIndex == Value) return;
  TColumnKv* Column = GetColumn();
  TDBGridColumnsKv* Columns = Column ? Column->GetColumns() : nullptr;
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  if (!Columns || !Grid || Columns->GetUpdateCount() > 0) {
    // During an update or without a grid the number is stored unchecked, since the other titles
    // may not have their final indexes yet.
    FSortIndex = Value;
    return;
  }
  if (FSortMarker == smNoneKv) return;
  // Only a place another sort-marked column holds: the two swap.
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Other = Columns->GetColumn(I);
    TColumnTitleKv* OtherTitle = Other->GetTitle();
    if (Other == Column || OtherTitle->FSortIndex == 0 || OtherTitle->FSortIndex != Value) continue;
    OtherTitle->FSortIndex = FSortIndex;
    FSortIndex = Value;
    TColumnsKvList* Marked = Grid->GetSortMarkedColumns();
    // The list's order has to match the indexes, because GetSortValue addresses the columns by
    // their place in the list.
    Integer Mine = Marked->IndexOf(Column), Theirs = Marked->IndexOf(Other);
    if (Mine >= 0 && Theirs >= 0) Marked->Exchange(Mine, Theirs);
    Column->Changed(false);
    return;
  }
}

// Steps the marker on. When others are kept, it runs through three states: starting with down,
// none becomes down, down becomes up and up becomes none; starting with up it runs the other way
// round. When they are not kept, a marked title alternates between down and up and does not return
// to none here.
void TColumnTitleKv::SetNextSortMarkerValue(bool KeepMulti) {
  TColumnKv* Column = GetColumn();
  TDBGridColumnsKv* Columns = Column ? Column->GetColumns() : nullptr;
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  // This column is left out of the clearing, because its present marker decides the next one
  // below.
  if (!KeepMulti && Columns)
    for (Integer I = 0; I < Columns->GetCount(); ++I)
      if (Columns->GetColumn(I) != Column) Columns->GetColumn(I)->GetTitle()->SetSortMarker(smNoneKv);
  TSortMarkerKv First =
      Grid && Grid->GetDBGridCenter() ? Grid->GetDBGridCenter()->GetFirstSortMarkerState(Grid, Column) : smDownKv;
  TSortMarkerKv Next = First;
  if (FSortMarker == smDownKv)
    Next = KeepMulti && First == smUpKv ? smNoneKv : smUpKv;
  else if (FSortMarker == smUpKv)
    Next = KeepMulti && First == smDownKv ? smNoneKv : smDownKv;
  SetSortMarker(Next);
}

// The width the sort marker takes in the title: 16 pixels, plus the index number when two or more
// columns are marked. It shrinks in two steps when the column is narrow. With a 6 pixel number it
// is 22; a column of 20 leaves 16, so it drops by 14 to 8; a column of 10 leaves 6, so it drops by
// the further 8 to 0.
Integer TColumnTitleKv::GetSortMarkingWidth() {
  if (FSortIndex == 0) return 0;
  TColumnKv* Column = GetColumn();
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  Integer W = 16, T = 0;
  if (Grid && Grid->GetSortMarkedColumns()->Count() >= 2) {
    TMeasure Measure(Grid, Grid->GetSortMarkerFont());
    T = Measure.TextWidth(IntToStr(FSortIndex));
    W += T;
  }
  Integer Width = Column ? Column->GetWidth() : 0;
  if (W > Width - 4) W -= 14;
  // Takes off the number and the last 2 pixels. Both steps together remove 16 plus T, exactly what
  // was added, so the result ends at 0 and not below.
  if (W > Width - 4) W -= T + 2;
  return W;
}

Integer TColumnTitleKv::GetFilterButtonAreaWidth() {
  TColumnKv* Column = GetColumn();
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  if (!Grid || !Grid->GetSTFilter()->GetVisible() || !Column->GetSTFilter()->GetVisible() ||
      Grid->GetSTFilter()->GetLocation() != stflInTitleFilterKv)
    return 0;
  if (Grid->GetFlat()) return DefaultFlatButtonWidth + (ThemesEnabledKv() ? 0 : 1);
  // The system's scroll bar width is scaled from 96 dots per inch to the grid's own: 17 pixels at
  // 144 give 26, as MulDiv rounds 25.5 up.
  return MulDiv(GetSystemMetrics(SM_CXVSCROLL), Grid->GetCurrentPPI(), 96);
}

Integer TColumnTitleKv::ImageAreaWidth() {
  TColumnKv* Column = GetColumn();
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  TCustomImageList* Images = Grid && Grid->TitleParams() ? Grid->TitleParams()->GetImages() : nullptr;
  // An image index of -1 means no image. The 2 pixels are added to the image list's width, and
  // without an image they are not reserved either.
  return Images && GetImageIndex() != -1 ? Images->GetWidth() + 2 : 0;
}

bool TColumnTitleKv::GetShowImageAndText() {
  // A value set on this title wins; until then the grid's column defaults answer, so changing
  // those changes each title that has none of its own. Without a grid or matching defaults the
  // answer is false.
  if (FShowImageAndTextStored) return FShowImageAndText;
  TCustomDBGridKv* Grid = GetColumn() ? GetColumn()->GetGrid() : nullptr;
  auto* Defaults = Grid ? dynamic_cast<TColumnTitleDefValuesKv*>(Grid->GetColumnDefValues()->GetTitle()) : nullptr;
  return Defaults && Defaults->GetShowImageAndText();
}

void TColumnTitleKv::SetShowImageAndText(bool Value) {
  // Setting the value the title already shows by default still has an effect the first time: it is
  // stored, and the title stops following the grid's defaults.
  if (FShowImageAndTextStored && FShowImageAndText == Value) return;
  FShowImageAndTextStored = true;
  FShowImageAndText = Value;
  if (TCustomDBAxisGridKv* Grid = GetAxisBar() ? GetAxisBar()->GetGrid() : nullptr) Grid->Invalidate();
}

PUBLISHED_DEF(TColumnTitleKv) {
  PROP(ShowImageAndText).Stored(&TColumnTitleKv::IsShowImageAndTextStored);
  PROP(SortIndex).Default(0);
  PROP(SortMarker).Default(smNoneKv);
}

// ---- TColumnKv: creation and destruction ------------------------------------------------------------

TColumnKv::TColumnKv(TCollection* Collection) : TBaseColumnKv(Collection) {
  // The parts are made inside one layout block of the grid, unless the collection is updating.
  TCustomDBAxisGridKv* Grid = TAxisBarKv::GetGrid();
  TAxisGridLayoutBlockKv Block(Grid && Collection && Collection->GetUpdateCount() == 0 ? Grid : nullptr);
  FFooter.reset(CreateFooter());
  FFooters.reset(CreateFooters());
  FSTFilter.reset(CreateSTFilter());
  FAutoFitColWidth = true;
  // The fitting weight starts as the width the column shows now. It comes last because GetWidth
  // may ask for the field, which can reach the footers made above.
  FInitWidth = GetWidth();
}

TColumnKv::~TColumnKv() {
  // 1 to 4: out of the collection while the column is whole. Leaving it, the column is let go of
  // by whatever the grid holds (the sort-marked list, the collection's references, the selection,
  // the editors, the footers' aggregate items: TCustomDBGridKv::AxisBarDeleting), as by every
  // other road out of a grid; a column taken out earlier reaches no grid any more.
  SetCollection(nullptr);
  FFooter.reset();
  // 6 (5, telling a form designer, has no designer here).
  FFooters.reset();
  FSTFilter.reset();
}

TColumnFooterKv* TColumnKv::CreateFooter() { return new TColumnFooterKv(this); }

TColumnFootersKv* TColumnKv::CreateFooters() {
  return new TColumnFootersKv(this, TCollectionItemClass(TColumnFooterKv::StaticClass()));
}

TSTColumnFilterKv* TColumnKv::CreateSTFilter() { return new TSTColumnFilterKv(this); }

TAxisBarTitleKv* TColumnKv::CreateTitle() { return new TColumnTitleKv(this); }

TDBLookupDataKv* TColumnKv::CreateLookupData() { return new TDBGridColumnLookupDataKv(this); }

TCellButtonsKv* TColumnKv::CreateCellButtons() {
  auto* Buttons = new TDBGridCellButtonsKv(this, TDBGridCellButtonKv::StaticClass());
  // The handler captures this column, so the buttons must not outlive it.
  Buttons->SetOnChanged([this](TObject*) { Changed(false); });
  return Buttons;
}

TVariantArrayKv& TColumnKv::GetLookupValues() {
  // The cast relies on CreateLookupData making a TDBGridColumnLookupDataKv. An override that makes
  // another class has to derive from it.
  return static_cast<TDBGridColumnLookupDataKv*>(TAxisBarKv::GetLookupParams())->GetLookupValues();
}

TCustomDBGridKv* TColumnKv::GetGrid() const { return static_cast<TCustomDBGridKv*>(TAxisBarKv::GetGrid()); }

TDBGridColumnsKv* TColumnKv::GetColumns() const { return dynamic_cast<TDBGridColumnsKv*>(GetCollection()); }

bool TColumnKv::IsFirstVisibleColumn() {
  TCustomDBGridKv* Grid = GetGrid();
  TColumnsKvList* Visible = Grid ? Grid->GetVisibleColumns() : nullptr;
  // The list holds interface pointers, so this column is converted to the same interface before
  // comparing; the object's own address could differ from it.
  return Visible && Visible->Count() > 0 && Visible->GetColumn(0) == static_cast<IColumnKv*>(this);
}

// ---- Widths ---------------------------------------------------------------------------------------

Integer TColumnKv::DefaultWidth() {
  // The width of a column with none assigned: 64 without a grid, the grid's default without a
  // field, otherwise the field's display width in digits of the column's font plus 4 pixels. Ten
  // characters with a digit of 7 and no overhang give 74. SetWidth holds the reverse of this
  // formula, so the two must change together.
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return 64;
  TField* Field = GetField();
  if (!Field) return Grid->GetDefaultColWidth();
  TMeasure Measure(Grid, TAxisBarKv::GetFont());
  TEXTMETRICW M = Measure.Metrics();
  return Field->GetDisplayWidth() * (Measure.TextWidth(L"0") - M.tmOverhang) + M.tmOverhang + 4;
}

Integer TColumnKv::GetWidth() { return GetAssignedValues().Contains(cvWidth) ? FWidth : DefaultWidth(); }

Integer TColumnKv::FullWidth() {
  // The first visible column's cell also holds the grid's extra first-column width, so this is the
  // width the grid cell needs, still without the column line.
  TCustomDBGridKv* Grid = GetGrid();
  return GetWidth() + (Grid && IsFirstVisibleColumn() ? Grid->GetExtraFirstColumnWidth() : 0);
}

Integer TColumnKv::ClampWidth(Integer AWidth) {
  // A limit of 0 or less is switched off. With limits of 20 and 100, a width of 10 becomes 20, 150
  // becomes 100 and 50 stays.
  if (FMinWidth > 0 && AWidth < FMinWidth) return FMinWidth;
  if (FMaxWidth > 0 && FMaxWidth < AWidth) return FMaxWidth;
  return AWidth;
}

// Takes a new width in two parts. A default column first writes it back into its field's
// DisplayWidth, when the grid has a window and may update fields. Then the width is stored in the
// column itself, within its limits, unless it is merely the default.
void TColumnKv::SetWidth(Integer Value) {
  TCustomDBGridKv* Grid = GetGrid();
  bool Assigned = GetAssignedValues().Contains(cvWidth);
  if (IsDefaultBar() && Grid) {
    // A default column follows its field: the width goes back into DisplayWidth.
    TField* Field = GetField();
    if (Grid->HandleAllocated() && Field && Grid->GetUpdateFields()) {
      TMeasure Measure(Grid, TAxisBarKv::GetFont());
      TEXTMETRICW M = Measure.Metrics();
      Integer Digit = Measure.TextWidth(L"0");
      // The reverse of DefaultWidth, in whole characters: 74 pixels with a digit of 7, an average
      // character of 6 and no overhang give (74 + 3 - 3) / 7, which is 10. A digit width of 0 is
      // skipped to avoid dividing by it.
      if (Digit > 0) Field->SetDisplayWidth((Value + M.tmAveCharWidth / 2 - M.tmOverhang - 3) / Digit);
    }
    // When the layout comes from the dataset, the field alone carries the width. Assigning one
    // here would cut the column off from later changes of DisplayWidth.
    if (Grid->GetLayoutFromDataset() && !Assigned) return;
  }
  // A value equal to the default is not pinned, so the column goes on following its font and
  // field. Once a width is assigned, or while the grid loads, the value is stored even when it
  // equals the default; -1 stores nothing.
  if (Value != -1 && (Assigned || Value != DefaultWidth() || (Grid && Grid->GetLoading()))) {
    FWidth = Value;
    SetAssignedValues(GetAssignedValues() << cvWidth);
    if (FMaxWidth > 0 && FWidth > FMaxWidth) FWidth = FMaxWidth;
    // The minimum is applied after the maximum, so it wins when the two contradict each other.
    if (FWidth < FMinWidth) FWidth = FMinWidth;
  }
  // With the row panel active a width affects where the other columns stand, so the whole
  // collection is reported changed and not just this column.
  if (Grid) Changed(Grid->GetRowPanel()->GetActive());
}

bool TColumnKv::IsWidthStored() { return GetAssignedValues().Contains(cvWidth) && FWidth != DefaultWidth(); }

void TColumnKv::SetMaxWidth(Integer Value) {
  // Stored before SetWidth is called, because SetWidth holds the new width within this limit.
  // Setting 0 removes the limit and leaves the width as it is.
  FMaxWidth = Value;
  if (Value > 0 && GetWidth() > Value) SetWidth(Value);
}

void TColumnKv::SetMinWidth(Integer Value) {
  FMinWidth = Value;
  if (Value > 0 && GetWidth() < Value) SetWidth(Value);
}

void TColumnKv::SetAutoFitColWidth(bool Value) {
  if (FAutoFitColWidth == Value) return;
  FAutoFitColWidth = Value;
  TCustomDBGridKv* Grid = GetGrid();
  // While fitting is active the shown width is a result of the fitting, so the column goes back to
  // its weight as its width when it joins or leaves. FAutoFitColWidth is already set, so the
  // layout that follows sees the new choice.
  if (Grid && Grid->AutoFitColWidthsActive() && !Grid->GetLoading()) SetWidth(FInitWidth);
  Changed(false);
}

void TColumnKv::SetHideDuplicates(bool Value) {
  if (FHideDuplicates == Value) return;
  FHideDuplicates = Value;
  Changed(false);
}

void TColumnKv::OptimizeWidth() {
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return;
  TColumnsKvList List;
  List.Add(this);
  // The -1 sets no limit on the records read and the 0 none on the time, so a large dataset is
  // walked to its end unless the column reaches its maximum width first.
  Grid->OptimizeColsWidth(&List, -1, 0);
}

// ---- Field binding ----------------------------------------------------------------------------------

TField* TColumnKv::GetField() {
  // A field already bound is returned at once. Otherwise the base finds it by name, and the
  // footers' sum values are set up at that moment, as they depend on the field. A call that looks
  // like a plain read can therefore change the footers.
  if (TField* Bound = GetFieldRef()) return Bound;
  TDataSet* DataSet = GridDataSet(GetGrid());
  // A dataset that is going away lends no fields any more: binding one of its dying fields would
  // only be undone by the field's own going.
  if (DataSet && DataSet->GetComponentState().Contains(csDestroying)) return nullptr;
  if (GetFieldName().empty() || !DataSet) return TBaseColumnKv::GetField();
  TField* Field = TBaseColumnKv::GetField();
  if (Field) EnsureFooterSumValues();
  return Field;
}

void TColumnKv::SetField(TField* Value) {
  if (Value == GetFieldRef()) return;
  // The base binds the field first, because the default width and the footers' sums below are
  // worked out from it.
  TBaseColumnKv::SetField(Value);
  if (IsDefaultBar()) FInitWidth = GetWidth();
  EnsureFooterSumValues();
}

void TColumnKv::FreeFooterSums() {
  // The parts are tested because they do not exist before the constructor has made them, nor after
  // the destructor has freed them.
  if (FFooter) FFooter->FreeDBSum();
  if (FFooters)
    for (Integer I = 0; I < FFooters->GetCount(); ++I) FFooters->GetFooter(I)->FreeDBSum();
}

void TColumnKv::EnsureFooterSumValues() {
  if (FFooter) FFooter->EnsureSumValue();
  if (FFooters)
    for (Integer I = 0; I < FFooters->GetCount(); ++I) FFooters->GetFooter(I)->EnsureSumValue();
}

// ---- Metrics ----------------------------------------------------------------------------------------

Integer TColumnKv::GetDefaultRowHeight() {
  TCustomDBGridKv* Grid = GetGrid();
  // The order decides: in the row panel the column's own placement gives the height, then grouping
  // asks for the grid's standard height, and only without both does the base decide.
  if (Grid && Grid->GetRowPanel()->GetActive()) return FRowPlacement.Height;
  if (Grid && Grid->GetDataGrouping()->GetActive()) return Grid->GetStdDefaultRowHeight();
  return TBaseColumnKv::GetDefaultRowHeight();
}

// Works out the height the current record needs in this column. Pictures are fitted to the
// column's width and wrapped text is measured as it would be painted; everything else, and any
// grid without automatic row heights or a memory table, gets the standard height.
Integer TColumnKv::CalcRowHeight() {
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) return 0;
  Integer Standard = Grid->GetStdDefaultRowHeight();
  if (!Grid->GetOptionsKv().Contains(dghAutoFitRowHeight) || !Grid->HasIntMemTable()) return Standard;
  if (GetBarType() == ctGraphicData && Grid->GetDrawGraphicData()) {
    // Remains the result when loading the picture raises EInvalidGraphic, so one unreadable value
    // does not stop the row from being measured.
    Integer Result = Standard;
    try {
      std::unique_ptr<TPicture> Picture(Grid->GetPictureForField(this));
      Integer PictureWidth = Picture->GetWidth(), PictureHeight = Picture->GetHeight();
      // A field that holds no picture keeps the standard height.
      if (!Picture->GetGraphic() || PictureWidth <= 0 || PictureHeight <= 0) return Standard;
      // A picture wider than the column is scaled down in proportion: 200 by 100 in a column of 50
      // gives a height of 25. A narrower one keeps its height and is not enlarged, and a column
      // without width needs no height.
      Integer Width = GetWidth();
      if (Width <= 0)
        Result = 0;
      else if (Width < PictureWidth)
        Result = RoundEvenKv(PictureHeight / (Double(PictureWidth) / Width));
      else
        Result = PictureHeight;
    } catch (const EInvalidGraphic&) {
    }
    return Result;
  }
  Integer Height = Standard;
  if (GetWordWrap() && Grid->HandleAllocated()) {
    TCanvas* Canvas = Grid->GetCanvas();
    Canvas->GetFont()->Assign(TAxisBarKv::GetFont());
    TAxisColCellParamsKv* Params = Grid->GetColCellParams();
    FillColCellParams(Params);
    // The parameters borrow the canvas's own font object, so a font changed by a hook is the font
    // the text is measured with below.
    Params->SetFont(Canvas->GetFont());
    RunGridCellHook(Grid, this, Params);
    GetColCellParams(false, Params);
    // Adds up what stands beside the text in the cell: offset, edit buttons, tree area and image.
    // What is left of the width is where the text wraps, so a part missing here would make rows
    // too low.
    Integer Margin = GetDataCellHorzOffset();
    if (IsAlwaysShowEditButton()) Margin += EditButtonsWidth();
    if (IsFirstVisibleColumn()) Margin += Grid->GetCellTreeElmentsAreaWidth();
    if (GetShowImageAndText() && GetImageList()) Margin += GetImageList()->GetWidth() + 4;
    TSize Size{};
    CalcWrappedTextSize(Canvas, GetWidth() - Margin, Params->GetText(), true, Size);
    Height = Size.cy;
  }
  if (Height <= Standard) return Standard;
  // Padding is added once the text alone is higher than the standard. Text of 40 over a standard
  // of 20 gives 44 in a grid that is not flat and has row lines of 1 pixel.
  return Height + (Grid->GetFlat() ? 1 : 3) + (Grid->GetOptions().Contains(dgRowLines) ? Grid->GetGridLineWidth() : 0);
}

bool TColumnKv::CurLineWordWrap(Integer RowHeight) {
  if (!GetWordWrap()) return false;
  TCustomDBGridKv* Grid = GetGrid();
  // In the row panel a column has its own number of lines, so wrapping depends on that number and
  // not on the row's height.
  if (Grid && Grid->GetRowPanel()->GetActive()) return GetInRowLineHeight() > 1;
  return TBaseColumnKv::CurLineWordWrap(RowHeight);
}

Integer TColumnKv::GetCellHeight(Integer Row) {
  TCustomDBGridKv* Grid = GetGrid();
  Integer Height = TBaseColumnKv::GetCellHeight(Row);
  return Grid && Grid->GetOptions().Contains(dgRowLines) ? Height - 1 : Height;
}

Integer TColumnKv::GetCellEditorLeftMargin() {
  Integer Margin = TBaseColumnKv::GetCellEditorLeftMargin();
  TCustomDBGridKv* Grid = GetGrid();
  // Matches SetTextArea, which indents the first visible column by the same width under grouping,
  // so that the editor opens where the text is drawn. An empty grid gets no indent.
  if (Grid && Grid->GetDataGrouping()->IsGroupingWorksWithLevel() && Grid->GetDataLink()->GetRecordCount() > 0 &&
      IsFirstVisibleColumn())
    Margin += Grid->GetExtraFirstColumnWidth();
  return Margin;
}

// Narrows the cell's rectangle to its text: edit buttons come off the right; tree area, row detail
// sign, group indent and image come off the left. The detail sign takes 18 pixels times the scale,
// so 27 at a scale of 1.5.
void TColumnKv::SetTextArea(TRect& ARect) {
  if (IsAlwaysShowEditButton()) ARect.Right -= EditButtonsWidth();
  TCustomDBGridKv* Grid = GetGrid();
  if (Grid && IsFirstVisibleColumn()) {
    ARect.Left += Grid->GetCellTreeElmentsAreaWidth();
    if (Grid->GetRowDetailPanel()->GetActive()) ARect.Left += RoundEvenKv(Grid->GetScaleFactor() * 18.0);
    if (Grid->GetDataGrouping()->IsGroupingWorksWithLevel()) ARect.Left += Grid->GetExtraFirstColumnWidth();
  }
  if (GetImageList() && GetShowImageAndText()) ARect.Left += GetImageList()->GetWidth() + 5;
}

// ---- Text and cell parameters -----------------------------------------------------------------------

TAlignment TColumnKv::DefaultAlignment() {
  // A lookup cell shows the display field's value and not the key, so a number key with a text
  // display field is aligned like the text.
  TDBLookupDataKv* Lookup = TAxisBarKv::GetLookupParams();
  if (Lookup->GetLookupActive() && Lookup->GetLookupDisplayField())
    return Lookup->GetLookupDisplayField()->GetAlignment();
  return TBaseColumnKv::DefaultAlignment();
}

// For a lookup column, gives the looked-up value of the row being read. The cache holds one slot
// per view row and is used with a memory table that is not shown as a tree, in the states
// InBrowseLikeState accepts. In other cases each call looks the value up again.
String TColumnKv::DisplayText() {
  TDBLookupDataKv* Lookup = TAxisBarKv::GetLookupParams();
  if (!Lookup->GetLookupActive()) return TBaseColumnKv::DisplayText();
  TCustomDBGridKv* Grid = GetGrid();
  IMemTableKv* Table = Grid ? Grid->GetIntMemTable() : nullptr;
  TDataSet* DataSet = GridDataSet(Grid);
  Variant Value;
  if (Table && !Table->GetViewAsTreeList() && DataSet && InBrowseLikeState(DataSet)) {
    // The row being read: its slot is looked up the first time it is shown.
    Integer Row = Table->InstantReadViewRow();
    TVariantArrayKv& Values = GetLookupValues();
    if (Row >= 0 && Row < Integer(Values.size())) {
      Variant& Slot = Values[size_t(Row)];
      // Empty marks a slot not looked up yet. A lookup that found Null is kept as Null, which is
      // not Empty, so it is not repeated on every paint.
      if (VarIsEmpty(Slot)) GetRowLookupValue(-1, Slot);
      Value = Slot;
    } else if (Row == -1) {
      GetRowLookupValue(-1, Value);
    } else {
      // A row the cache does not cover is not looked up, and shows nothing.
      return String();
    }
  } else {
    GetRowLookupValue(-1, Value);
  }
  return FieldValueToDisplayText(Value, Lookup->GetLookupDisplayField(), GetDisplayFormat());
}

// Looks up one value. A Row of -1 means the current record; otherwise it is a 0-based view row,
// and the row is read by number unless the cursor already stands on it. When the key matches the
// special drop-down row, that row's text takes the place of the lookup.
void TColumnKv::GetRowLookupValue(Integer Row, Variant& Value) {
  TDBLookupDataKv* Lookup = TAxisBarKv::GetLookupParams();
  TDataSet* DataSet = GridDataSet(GetGrid());
  TSpecRowKv* Spec = GetDropDownSpecRow();
  // Record numbers start at 1 and rows at 0, so row 4 is record 5. The 0 used for the current
  // record makes the test below fail and leads to the direct lookup.
  Integer RecNo = Row >= 0 && DataSet ? DataSet->GetRecNo() : 0;
  if (Row >= 0 && RecNo > 0 && RecNo != Row + 1) {
    Lookup->GetLookupValueOfRow(Row, Value);
  } else if (Spec->GetVisible() && DataSet) {
    Variant Key;
    Lookup->GetKeyValue(Key);
    if (DBVarValuesEqual(Key, Spec->GetValue()))
      Value = Spec->GetCellText(0);
    else
      Lookup->GetLookupValue(Value);
  } else {
    Lookup->GetLookupValue(Value);
  }
  // A key that finds nothing can also show the special row's text, when that row is visible and
  // set to stand in for missing keys.
  if (VarIsNull(Value) && Spec->GetVisible() && Spec->GetShowIfNotInKeyList()) Value = Spec->GetCellText(0);
}

Variant TColumnKv::GetLookupValue() {
  Variant Value;
  GetRowLookupValue(-1, Value);
  return Value;
}

void TColumnKv::FieldDataChanged(TField* Field) {
  TDBLookupDataKv* Lookup = TAxisBarKv::GetLookupParams();
  if (!Lookup->GetLookupActive()) return;
  const TFieldsArrKv& Keys = Lookup->GetKeyFieldsArr();
  // Without a field, anything may have changed, so the value is looked up again. With one, only
  // the column's bound field or the first key field matters; other fields leave the cache alone.
  if (Field && Field != GetFieldRef() && (Keys.empty() || Field != Keys[0])) return;
  TCustomDBGridKv* Grid = GetGrid();
  IMemTableKv* Table = Grid ? Grid->GetIntMemTable() : nullptr;
  TDataSet* DataSet = GridDataSet(Grid);
  if (!Table || !DataSet || Table->GetViewAsTreeList()) return;
  Integer Row = Table->GetInstantReadCurRow();
  TVariantArrayKv& Values = GetLookupValues();
  if (Row < 0 || Row >= Integer(Values.size())) return;
  // While editing, the slot is refreshed in any case. In browse state it is refreshed only if the
  // record is still in the visible view, as otherwise the slot would belong to another row.
  if (DataSet->GetState() != dsBrowse || Table->BookmarkInVisibleView(DataSet->GetBookmark()))
    GetRowLookupValue(-1, Values[size_t(Row)]);
  Grid->InvalidateRow(Grid->GetRow());
}

// Keeps the lookup cache aligned with the view's rows, since DisplayText finds a slot by its row
// number. Inserting and deleting shift the later slots, and a change looks up that row alone.
void TColumnKv::UpdateLookupCacheRow(Integer Row, TMTViewEventTypeKv EventType) {
  if (!TAxisBarKv::GetLookupParams()->GetLookupActive()) return;
  TVariantArrayKv& Values = GetLookupValues();
  Integer Count = Integer(Values.size());
  switch (EventType) {
    case mtRowInsertedKv:
      // A row the cache does not cover (it is refilled on the next view change) is left alone.
      if (Row < 0 || Row > Count || Count == 0) return;
      // Row may equal Count, which appends a slot at the end. The range test above must come
      // first, because the lookup writes straight into the slot made here.
      ArrayInsertRange(Values, Row, 1);
      GetRowLookupValue(Row, Values[size_t(Row)]);
      break;
    case mtRowChangedKv:
      if (Row >= 0 && Row < Count) GetRowLookupValue(Row, Values[size_t(Row)]);
      break;
    case mtRowDeletedKv:
      if (Row >= 0 && Row < Count) ArrayDeleteRange(Values, Row, 1);
      break;
    case mtRowMovedKv:
      break;
    case mtViewDataChangedKv:
      // After a change of the whole view the slots no longer match their rows, so all are emptied
      // and looked up again when shown.
      if (TCustomDBGridKv* Grid = GetGrid()) Grid->FillLookupValues(this);
      break;
  }
}

// Returns the text as the cell would show it, hooks included: parameters are filled from the
// column, changed by the grid's hook, then by the center and the column's event. Without a grid,
// or when the display text is not wanted, the base answers.
String TColumnKv::GetTextValue(bool IsDisplayText) {
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid || !IsDisplayText) return TBaseColumnKv::GetTextValue(IsDisplayText);
  TColCellParamsKv* Params = TextValueParams();
  FillColCellParams(Params);
  Params->SetFont(Grid->GetCanvas()->GetFont());
  RunGridCellHook(Grid, this, Params);
  GetColCellParams(false, Params);
  String Text = Params->GetText();
  // The font belongs to the grid's canvas. The shared parameters outlive the grid, so they must
  // not keep the pointer.
  Params->SetFont(nullptr);
  return Text;
}

// Lets each level change the cell in turn: base or hot-track underline first, then the center,
// then the column's own event, which has the last word. The order matters, as each sees the
// changes made before it.
void TColumnKv::GetColCellParams(bool EditMode, TAxisColCellParamsKv* Params) {
  TCustomDBGridKv* Grid = GetGrid();
  if (!Grid) {
    TBaseColumnKv::GetColCellParams(EditMode, Params);
    return;
  }
  if (!Grid->GetRowPanel()->GetActive()) {
    TBaseColumnKv::GetColCellParams(EditMode, Params);
  } else if (Params->GetFont()) {
    // With the row panel active the base is not called, so the underline is done here. The hot
    // cell is matched by indicator offset plus column index, not by the one grid column the
    // panel's columns share.
    TGridCoord Hot = Grid->GetHotTrackCell();
    if (Hot.X == Grid->GetIndicatorOffset() + Params->GetAxisBarIndex() && Hot.Y == Params->GetRow()) {
      TFontStyles Style = Params->GetFont()->GetStyle();
      Style << fsUnderline;
      Params->GetFont()->SetStyle(Style);
    }
  }
  auto* ColParams = dynamic_cast<TColCellParamsKv*>(Params);
  if (!ColParams) return;
  if (TDBGridKvCenter* Center = Grid->GetDBGridCenter()) Center->GetColCellParams(Grid, this, EditMode, ColParams);
  if (FOnGetCellParams) FOnGetCellParams(this, EditMode, ColParams);
}

// Tells whether the cell's text or font could differ from the column's plain ones, which lets the
// optimal width commands take their short way. Exact types are compared: a derived column or
// center may override GetColCellParams, so it counts as hooked even if it does not.
bool TDBGridColumnKv::CellParamsHooked() {
  if (GetOnGetCellParams() || typeid(*this) != typeid(TDBGridColumnKv)) return true;
  TCustomDBGridKv* Grid = GetGrid();
  TDBGridKvCenter* Center = Grid ? Grid->GetDBGridCenter() : nullptr;
  return Center && typeid(*Center) != typeid(TDBGridKvCenter);
}

void TColumnKv::SetOnGetCellParams(const TColCellParamsEventKv& Value) {
  FOnGetCellParams = Value;
  if (TCustomDBGridKv* Grid = GetGrid()) Grid->Invalidate();
}

bool TColumnKv::IsAlwaysShowEditButton() {
  TCustomDBGridKv* Grid = GetGrid();
  return Grid ? Grid->IsDrawEditButton(this, Grid->GetRow()) : TBaseColumnKv::IsAlwaysShowEditButton();
}

void TColumnKv::DropDownSpecRowChanged(TObject* Sender) {
  TBaseColumnKv::DropDownSpecRowChanged(Sender);
  // Cached slots may hold the special row's text, so they are emptied when that row changes.
  if (TCustomDBGridKv* Grid = GetGrid()) Grid->FillLookupValues(this);
}

void TColumnKv::DropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName, TSTFilterOperatorKv Operation,
                                           const String& FilterText) {
  // A handler replaces the built-in filtering altogether; the base is called only when there is
  // none.
  if (FOnDropDownBoxApplyTextFilter)
    FOnDropDownBoxApplyTextFilter(GetGrid(), this, DataSet, FieldName, Operation, FilterText);
  else
    TBaseColumnKv::DropDownBoxApplyTextFilter(DataSet, FieldName, Operation, FilterText);
}

// ---- Footers, distinct values ---------------------------------------------------------------------------

TColumnFooterKv* TColumnKv::UsedFooter(Integer Index) {
  // An index outside the collection falls back to the single Footer, so the result serves columns
  // with and without several footers.
  if (Index >= 0 && Index < FFooters->GetCount()) return FFooters->GetFooter(Index);
  return FFooter.get();
}

void TColumnKv::SetFooter(TColumnFooterKv* Value) { FFooter->Assign(Value); }
void TColumnKv::SetFooters(TColumnFootersKv* Value) { FFooters->Assign(Value); }
void TColumnKv::SetSTFilter(TSTColumnFilterKv* Value) { FSTFilter->Assign(Value); }

bool TColumnKv::CanApplyAggregateFunction(TFooterValueType AFooterValueType) {
  TField* Field = GetField();
  if (!Field) return false;
  TFieldType Type = Field->GetDataType();
  // Sums also accept booleans, while averages need a numeric field. A column without a field
  // accepts no aggregate at all.
  switch (AFooterValueType) {
    case fvtSum: return IsNumericFieldType(Type) || Type == ftBoolean;
    case fvtAvg: return IsNumericFieldType(Type);
    case fvtNon: return false;
    default: return true;
  }
}

// A list from the filter's own list source comes with the column filter's value lists; until
// then a column with a filter list source offers none.
IMemTableDataFieldValueListKv* TColumnKv::GetCurrentFieldValueList() {
  // The list is made on first use and kept until ActiveChanged resets it. Without a memory table
  // the result is null, so callers have to test it.
  if (!FFieldValueList && !FSTFilter->GetListSource()) {
    TCustomDBGridKv* Grid = GetGrid();
    if (IMemTableKv* Table = Grid ? Grid->GetIntMemTable() : nullptr)
      FFieldValueList = Table->CreateFieldValueList(GetFieldName());
  }
  return FFieldValueList.Get();
}

// ---- Copying and streaming ------------------------------------------------------------------------------

void TColumnKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TColumnKv*>(Source);
  if (!S) {
    TBaseColumnKv::Assign(Source);
    return;
  }
  TCollection* Columns = GetCollection();
  // Holds back updates so the many setters below cause one rebuild at the end. Both the normal and
  // the failing way must reach EndUpdate, or the collection would stay locked.
  if (Columns) Columns->BeginUpdate();
  try {
    // Clears this column's assigned values first, so that what the source leaves at its default
    // does not keep an old value here.
    RestoreDefaults();
    TBaseColumnKv::Assign(Source);
    if (S->GetAssignedValues().Contains(cvWidth)) SetWidth(S->FWidth);
    // Copied before SetAutoFitColWidth, which may use the weight as the new width.
    FInitWidth = S->FInitWidth;
    SetAutoFitColWidth(S->FAutoFitColWidth);
    SetFooter(S->GetFooter());
    SetFooters(S->GetFooters());
    SetMinWidth(S->FMinWidth);
    SetMaxWidth(S->FMaxWidth);
    SetOnGetCellParams(S->FOnGetCellParams);
    SetHideDuplicates(S->FHideDuplicates);
    // The row-panel placement streams with the column, so it copies with it too.
    SetInRowLinePos(S->FRowLine);
    SetInRowLineHeight(S->FHeight);
  } catch (...) {
    if (Columns) Columns->EndUpdate();
    throw;
  }
  if (Columns) Columns->EndUpdate();
}

void TColumnKv::SetInRowLinePos(Integer Value) {
  if (FRowLine == Value) return;
  // Checked before it is stored, so a value the check raises an exception for leaves the old line
  // in place.
  CheckDBGridKvLineCount(Value, L"Row panel line position");
  FRowLine = Value;
  Changed(true);
}

// The 0-based place of this column in the tab order, or -1 when it is hidden or in no collection.
// It counts the visible columns that come before it: by index, or, with left-to-right priority, by
// line, then left edge, then index. Equal positions are settled by the index, so two columns do
// not share a place.
Integer TColumnKv::GetInRowTabIndex() {
  TDBGridColumnsKv* Columns = GetColumns();
  if (!Columns || !TAxisBarKv::GetVisible()) return -1;
  TCustomDBGridKv* Grid = GetGrid();
  const bool ByLines = Grid && Grid->GetRowPanel()->GetTabNavigationType() == rpntLeftToRightPriorityKv;
  const TColumnKvInRowPanelPlacement& Mine = FRowPlacement;
  const Integer MyIndex = GetIndex();
  Integer Place = 0;
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* C = Columns->GetColumn(I);
    if (I == MyIndex || !C->TAxisBarKv::GetVisible()) continue;
    const TColumnKvInRowPanelPlacement& P = C->FRowPlacement;
    if (!ByLines ? I < MyIndex
                 : P.Top != Mine.Top ? P.Top < Mine.Top : P.Left != Mine.Left ? P.Left < Mine.Left : I < MyIndex)
      ++Place;
  }
  return Place;
}

void TColumnKv::SetInRowLineHeight(Integer Value) {
  if (FHeight == Value) return;
  CheckDBGridKvLineCount(Value, L"Row panel line count");
  FHeight = Value;
  Changed(true);
}

// These two values are streamed by hand, and written only when they differ from line position 0
// and a height of 1 line. Reading goes through the setters, so loaded values are checked as well.
void TColumnKv::DefineProperties(TFiler* Filer) {
  TBaseColumnKv::DefineProperties(Filer);
  Filer->DefineProperty(L"InRowLinePos", {this, &TColumnKv::ReadInRowLinePos}, {this, &TColumnKv::WriteInRowLinePos},
                        GetInRowLinePos() != 0);
  Filer->DefineProperty(L"InRowLineHeight", {this, &TColumnKv::ReadInRowLineHeight},
                        {this, &TColumnKv::WriteInRowLineHeight}, GetInRowLineHeight() != 1);
}

void TColumnKv::ReadInRowLinePos(TReader* Reader) { SetInRowLinePos(Reader->ReadInteger()); }
void TColumnKv::WriteInRowLinePos(TWriter* Writer) { Writer->WriteInteger(GetInRowLinePos()); }
void TColumnKv::ReadInRowLineHeight(TReader* Reader) { SetInRowLineHeight(Reader->ReadInteger()); }
void TColumnKv::WriteInRowLineHeight(TWriter* Writer) { Writer->WriteInteger(GetInRowLineHeight()); }

// ---- The data-list box's events ---------------------------------------------------------------------------

namespace columnskv {
// One bit per event, to be combined in Pending. The names must match the event names, because the
// macro below builds them as ke plus the name.
enum : Byte { keCheckButton = 1, keDrawColumnCell = 2, keGetCellParams = 4, keSortMarkingChanged = 8, keTitleBtnClick = 16 };
}  // namespace columnskv

void TColumnKv::HandKeptEventsTo(IPopupDataGridBoxKv* Box) {
  Byte Pending = FKeptBoxEvents.Pending;
  // Cleared before the setters run, so a call that comes back to this column during them does not
  // hand the events over a second time.
  FKeptBoxEvents.Pending = 0;
  if (Pending & keCheckButton) Box->SetOnCheckButton(FKeptBoxEvents.CheckButton);
  if (Pending & keDrawColumnCell) Box->SetOnDrawColumnCell(FKeptBoxEvents.DrawColumnCell);
  if (Pending & keGetCellParams) Box->SetOnGetCellParams(FKeptBoxEvents.GetCellParams);
  if (Pending & keSortMarkingChanged) Box->SetOnSortMarkingChanged(FKeptBoxEvents.SortMarkingChanged);
  if (Pending & keTitleBtnClick) Box->SetOnTitleBtnClick(FKeptBoxEvents.TitleBtnClick);
}

IPopupDataGridBoxKv* TColumnKv::MadeBoxWithEvents() {
  // Reading an event must not create the box, so this asks for one that exists. BoxForWrite uses
  // the call that may create it.
  IPopupDataGridBoxKv* Box = GetDataListBoxIfMade();
  if (Box && FKeptBoxEvents.Pending) HandKeptEventsTo(Box);
  return Box;
}

IPopupDataGridBoxKv* TColumnKv::BoxForWrite() {
  IPopupDataGridBoxKv* Box = GetDataListBox();
  if (Box && FKeptBoxEvents.Pending) HandKeptEventsTo(Box);
  return Box;
}

// The getter reads from the box when there is one and from the kept copy before that. The setter
// stores the copy first, so that when BoxForWrite hands over waiting events it already hands over
// the new value; without a box the event is marked as waiting.
#define COLUMNKV_BOX_EVENT(T, Name)                                                \
  T TColumnKv::GetOnDropDownBox##Name() {                                          \
    IPopupDataGridBoxKv* Box = MadeBoxWithEvents();                                \
    return Box ? Box->GetOn##Name() : FKeptBoxEvents.Name;                         \
  }                                                                                \
  void TColumnKv::SetOnDropDownBox##Name(const T& Value) {                         \
    FKeptBoxEvents.Name = Value;                                                   \
    if (IPopupDataGridBoxKv* Box = BoxForWrite())                                  \
      Box->SetOn##Name(Value);                                                     \
    else                                                                           \
      FKeptBoxEvents.Pending |= ke##Name;                                          \
  }
COLUMNKV_BOX_EVENT(TCheckTitleKvBtnEvent, CheckButton)
COLUMNKV_BOX_EVENT(TDrawColumnCellEvent, DrawColumnCell)
COLUMNKV_BOX_EVENT(TGetCellKvParamsEvent, GetCellParams)
COLUMNKV_BOX_EVENT(TNotifyEvent, SortMarkingChanged)
COLUMNKV_BOX_EVENT(TTitleKvClickEvent, TitleBtnClick)
#undef COLUMNKV_BOX_EVENT

PUBLISHED_DEF(TDBGridColumnKv) {
  PROP(AutoFitColWidth).Default(true);
  PROP(Footer);
  PROP(Footers);
  PROP(HideDuplicates).Default(false);
  PROP(MaxWidth).Default(0);
  PROP(MinWidth).Default(0);
  PROP(STFilter);
  PROP(Width).Stored(&TColumnKv::IsWidthStored);
  EVENT(OnAdvDrawDataCell);
  EVENT(OnCellDataLinkClick);
  EVENT(OnCheckDrawRequiredState);
  EVENT(OnCloseDropDownForm);
  EVENT(OnDataGroupFooterAggregateValue);
  EVENT(OnDataGroupFooterFinalizeValue);
  EVENT(OnDataGroupFooterToDisplayText);
  EVENT(OnDataHintShow);
  EVENT(OnDropDownBoxApplyTextFilter);
  EVENT(OnDropDownBoxCheckButton);
  EVENT(OnDropDownBoxDrawColumnCell);
  EVENT(OnDropDownBoxGetCellParams);
  EVENT(OnDropDownBoxSortMarkingChanged);
  EVENT(OnDropDownBoxTitleBtnClick);
  EVENT(OnFillSTFilterListValues);
  EVENT(OnGetCellParams);
  EVENT(OnGetHideDuplicatesValue);
  EVENT(OnGroupGetKeyValue);
  EVENT(OnGroupGetKeyValueAsText);
  EVENT(OnHintShowPause);
  EVENT(OnOpenDropDownForm);
}

// ---- TDBGridColumnsKv ---------------------------------------------------------------------------------------

TDBGridColumnsKv::TDBGridColumnsKv(TCustomDBGridKv* Grid, TAxisBarKvClass ColumnClass)
    : TBaseColumnsKv(Grid, ColumnClass) {}

TCustomDBGridKv* TDBGridColumnsKv::GetDBGrid() const { return static_cast<TCustomDBGridKv*>(GetGrid()); }

bool TDBGridColumnsKv::ExistFooterValueType(TFooterValueType AFooterValueType) const {
  // Looks at each column's single Footer and not at the Footers collection.
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetColumn(I)->GetFooter()->GetValueType() == AFooterValueType) return true;
  return false;
}

void TDBGridColumnsKv::ActiveChanged() {
  TBaseColumnsKv::ActiveChanged();
  // The lists were made from the previous state of the data, so they are dropped here and made
  // again by GetCurrentFieldValueList when needed.
  for (Integer I = 0; I < GetCount(); ++I) GetColumn(I)->FFieldValueList.Reset();
  // Filter texts set while the dataset was closed get their fields' types.
  if (TCustomDBGridKv* Grid = GetDBGrid(); Grid && Grid->GetDataLink()->GetActive())
    for (Integer I = 0; I < GetCount(); ++I) GetColumn(I)->GetSTFilter()->ReadTextForField();
}

void TDBGridColumnsKv::ForgetColumn(TColumnKv* Column) {
  // These references do not own their columns. Any further column pointer kept by the collection
  // has to be added here, or it would dangle after the column is deleted.
  for (TColumnKv** Ref : {&FUpDownBaseColumn, &FFirstScrollVisibleColumn, &FLastScrollVisibleColumn,
                          &FFirstFrozenVisibleColumn, &FLastFrozenVisibleColumn, &FFirstContraVisibleColumn,
                          &FLastContraVisibleColumn})
    if (*Ref == Column) *Ref = nullptr;
}

void TDBGridColumnsKv::SetScrollVisibleColumns(TColumnKv* First, TColumnKv* Last) {
  FFirstScrollVisibleColumn = First;
  FLastScrollVisibleColumn = Last;
}

void TDBGridColumnsKv::SetFrozenVisibleColumns(TColumnKv* First, TColumnKv* Last) {
  FFirstFrozenVisibleColumn = First;
  FLastFrozenVisibleColumn = Last;
}

void TDBGridColumnsKv::SetContraVisibleColumns(TColumnKv* First, TColumnKv* Last) {
  FFirstContraVisibleColumn = First;
  FLastContraVisibleColumn = Last;
}

// Brings the grid in line with one changed column. Without fitting, the cell simply takes the
// column's full width plus the line, or 0 when hidden. With fitting, the column's weight is
// changed instead and the layout works out the widths.
void TDBGridColumnsKv::UpdateColumn(TCustomDBGridKv* Grid, TColumnKv* Column) {
  bool RowPanel = Grid->GetRowPanel()->GetActive();
  // In the row panel all columns share the first grid column after the indicator, so that one
  // stands for each of them.
  Integer C = RowPanel ? Grid->GetIndicatorOffset() : Column->GetIndex() + Grid->GetIndicatorOffset();
  bool Placed = C >= 0 && C < Grid->GetColCount();
  // The cell's width before the grid copies the column's new width into it: the weight scales by
  // the new width over this one.
  Integer OldCell = Placed ? Grid->GetColWidths(C) : -1;
  Grid->EditButtonHeightChanged();
  // A column the layout has not placed yet has no grid column to follow.
  if (!Placed) return;
  Grid->InvalidateCol(C);
  Integer CellWidth = (Grid->AutoFitColWidthsActive() ? OldCell : Grid->GetColWidths(C)) - VertLineWidth(Grid);
  if (!Grid->AutoFitColWidthsActive() || Grid->GetComponentState().Contains(csDesigning)) {
    Integer Full = Column->FullWidth();
    if (!RowPanel && Full != CellWidth) {
      Grid->SetColWidths(C, Column->TAxisBarKv::GetVisible() ? Full + VertLineWidth(Grid) : 0);
    } else if (Grid->IsUseMultiTitle()) {
      Grid->LayoutChanged();
    }
  } else if (OldCell != -1) {
    // The weight follows the new width, and the right neighbour makes up the difference.
    Integer Old = Column->FInitWidth;
    Integer P = CellWidth - (Column->IsFirstVisibleColumn() ? Grid->GetExtraFirstColumnWidth() : 0);
    Integer Width = Column->GetWidth();
    // Scales the weight by new width over old: a weight of 100 at 200 pixels becomes 75 at 150. An
    // old width below 1 cannot be divided by, so the width itself becomes the weight.
    Column->FInitWidth = P < 1 ? Width : MulDiv(Column->FInitWidth, Width, P);
    Integer Next = Column->GetIndex() + 1;
    if (C < Grid->GetColCount() - 1 && Next < GetCount()) {
      TColumnKv* Neighbour = GetColumn(Next);
      // The neighbour takes the opposite difference, so the total stays the same: the 25 given up
      // above turn its 80 into 105. It stops at 0, since a weight must not be negative.
      Neighbour->FInitWidth = std::max(Neighbour->FInitWidth + Old - Column->FInitWidth, 0);
    }
    Grid->LayoutChanged();
  }
}

// Receives every change of the collection, with the column or with null when more than one thing
// changed. Nothing is done while the grid loads or is destroyed, when columns and layout are
// incomplete.
void TDBGridColumnsKv::Update(TCollectionItem* Item) {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (!Grid || Grid->GetLoading() || Grid->GetDestroying()) return;
  // 1, 2
  if (auto* Column = dynamic_cast<TColumnKv*>(Item)) {
    UpdateColumn(Grid, Column);
  } else {
    // The list is rebuilt before the layout, because GetSortMarkingWidth reads its count when
    // titles are measured.
    Grid->SetSortMarkedColumns();
    Grid->LayoutChanged();
    // A sort-marked column left: the rows follow the markers that are left, as the titles show.
    if (Grid->TakeSortMarkedColumnLeft()) Grid->SortMarkingChanged();
  }
  // 3: the selected column must be one of the columns, and visible while any is.
  Integer Count = GetCount();
  if (Count > 0) {
    Integer Selected = Grid->GetSelectedIndex();
    bool Bad = Selected < 0 || Selected >= Count;
    Integer FirstVisible = -1;
    for (Integer I = 0; I < Count && FirstVisible < 0; ++I)
      if (GetColumn(I)->TAxisBarKv::GetVisible()) FirstVisible = I;
    if (!Bad && !GetColumn(Selected)->TAxisBarKv::GetVisible() && FirstVisible >= 0) Bad = true;
    // With three columns left, the first of them hidden and 4 selected, the selection moves to 1.
    // When no column is visible there is nowhere to go, and the selection stays as it is.
    if (Bad && FirstVisible >= 0 && FirstVisible != Selected) Grid->SetSelectedIndex(FirstVisible);
  }
  // 4 to 6
  if (Grid->GetLayoutLock() == 0) Grid->InvalidateEditor();
  if (Grid->GetDataGrouping()->GetActive()) Grid->GetDataGrouping()->ColumnsChanged();
  Grid->UpdateEditorGraphicMode();
}

// ---- Navigation ---------------------------------------------------------------------------------------------

namespace columnskv {

bool Candidate(TColumnKv* Column, bool CheckTabStop) {
  return Column->TAxisBarKv::GetVisible() && (!CheckTabStop || CanEditInplace(Column));
}

}  // namespace columnskv

// Finds the next column that can be edited, stopping before the trailing contra columns. At the
// end it returns ForColumn itself, not null, so a caller sees by comparing that there was no
// further column.
TColumnKv* TDBGridColumnsKv::GetNextTabColumn(TColumnKv* ForColumn, bool GoForward) {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (Grid && Grid->GetRowPanel()->GetActive() &&
      Grid->GetRowPanel()->GetTabNavigationType() == rpntLeftToRightPriorityKv)
    return GetNextHorzColumn(ForColumn, GoForward, true, true);
  Integer Stop = GetCount() - (Grid ? Grid->GetContraColCount() : 0);
  for (Integer I = ForColumn->GetIndex() + (GoForward ? 1 : -1); I >= 0 && I < Stop; I += GoForward ? 1 : -1)
    if (CanEditInplace(GetColumn(I))) return GetColumn(I);
  return ForColumn;
}

// Moves along the row panel by position: first to the nearest column on the same line, then, if
// TillTheLastCol allows it, to the lines below or above. It returns ForColumn when nothing
// qualifies.
TColumnKv* TDBGridColumnsKv::GetNextHorzColumn(TColumnKv* ForColumn, bool GoForward, bool TillTheLastCol,
                                               bool CheckTabStop) {
  const TColumnKvInRowPanelPlacement& From = ForColumn->GetRowPlacement();
  TColumnKv* Pick = nullptr;
  // 1: the same line.
  for (Integer I = 0; I < GetCount(); ++I) {
    TColumnKv* C = GetColumn(I);
    const TColumnKvInRowPanelPlacement& P = C->GetRowPlacement();
    if (C == ForColumn || P.Top != From.Top || !Candidate(C, CheckTabStop)) continue;
    if (GoForward) {
      if (P.DataCellLeft > From.DataCellLeft && (!Pick || P.Left < Pick->GetRowPlacement().Left)) Pick = C;
    } else if (P.Left < From.Left && (!Pick || P.Left > Pick->GetRowPlacement().Left)) {
      Pick = C;
    }
  }
  // 2: the lines below (forward) or above.
  if (!Pick && TillTheLastCol)
    for (Integer I = 0; I < GetCount(); ++I) {
      TColumnKv* C = GetColumn(I);
      const TColumnKvInRowPanelPlacement& P = C->GetRowPlacement();
      if (C == ForColumn || !Candidate(C, CheckTabStop)) continue;
      // Columns on the same line were dealt with in the first pass, so equality is excluded in
      // both directions.
      if (GoForward ? P.Top <= From.Top : P.Top >= From.Top) continue;
      if (!Pick) {
        Pick = C;
        continue;
      }
      const TColumnKvInRowPanelPlacement& Q = Pick->GetRowPlacement();
      if (GoForward ? P.Top <= Q.Top && P.Left <= Q.Left : P.Top >= Q.Top && P.Left >= Q.Left) Pick = C;
    }
  return Pick ? Pick : ForColumn;
}

TColumnKv* TDBGridColumnsKv::GetNextVertColumn(TColumnKv* ForColumn, bool GoForward) {
  // The base column fixes the horizontal strip for a series of steps up and down. Without it,
  // passing a wide column would shift the strip and the way back could end elsewhere.
  TColumnKv* Base = FUpDownBaseColumn ? FUpDownBaseColumn : ForColumn;
  const TColumnKvInRowPanelPlacement& B = Base->GetRowPlacement();
  const TColumnKvInRowPanelPlacement& From = ForColumn->GetRowPlacement();
  auto Overlaps = [&](const TColumnKvInRowPanelPlacement& P) {
    // Touching edges count as overlapping: a base from 0 with a width of 50 also meets a column
    // that begins at 50.
    return (P.Left >= B.Left && P.Left <= B.Left + B.Width) || (B.Left >= P.Left && B.Left <= P.Left + P.Width);
  };
  TColumnKv* Pick = nullptr;
  for (Integer I = 0; I < GetCount(); ++I) {
    TColumnKv* C = GetColumn(I);
    const TColumnKvInRowPanelPlacement& P = C->GetRowPlacement();
    if (!C->TAxisBarKv::GetVisible() || !Overlaps(P)) continue;
    // Going down, a column has to start below the bottom of the current one, so a column beside a
    // tall one is not taken for the next line. Going up, a smaller top is enough.
    if (GoForward ? P.Top <= From.Top + From.Height : P.Top >= From.Top) continue;
    if (!Pick) {
      Pick = C;
      continue;
    }
    const TColumnKvInRowPanelPlacement& Q = Pick->GetRowPlacement();
    // The nearest line in the direction wins, and on one line the leftmost column, whatever the
    // columns' order in the collection.
    bool Nearer = GoForward ? P.Top < Q.Top : P.Top > Q.Top;
    if (Nearer || (P.Top == Q.Top && P.Left < Q.Left)) Pick = C;
  }
  return Pick ? Pick : ForColumn;
}

TColumnKv* TDBGridColumnsKv::GetTopColumn(TColumnKv* ForColumn) {
  // Each step moves to a line strictly above, so the walk ends.
  for (TColumnKv* Next = GetNextVertColumn(ForColumn, false); Next != ForColumn;
       Next = GetNextVertColumn(ForColumn, false))
    ForColumn = Next;
  return ForColumn;
}

TColumnKv* TDBGridColumnsKv::GetBottomColumn(TColumnKv* ForColumn) {
  for (TColumnKv* Next = GetNextVertColumn(ForColumn, true); Next != ForColumn;
       Next = GetNextVertColumn(ForColumn, true))
    ForColumn = Next;
  return ForColumn;
}

TColumnKv* TDBGridColumnsKv::GetFirstTabColumn() {
  // Returns null when no visible column can be edited, unlike GetNextTabColumn, which falls back
  // to the column it was given.
  for (Integer I = 0; I < GetCount(); ++I)
    if (Candidate(GetColumn(I), true)) return GetColumn(I);
  return nullptr;
}

TColumnKv* TDBGridColumnsKv::GetLastTabColumn() {
  TCustomDBGridKv* Grid = GetDBGrid();
  if (Grid && Grid->GetRowPanel()->GetActive() &&
      Grid->GetRowPanel()->GetTabNavigationType() == rpntLeftToRightPriorityKv) {
    // The lowest line of the panel, rightmost on it.
    TColumnKv* Pick = nullptr;
    for (Integer I = 0; I < GetCount(); ++I) {
      TColumnKv* C = GetColumn(I);
      if (!Candidate(C, true)) continue;
      const TColumnKvInRowPanelPlacement& P = C->GetRowPlacement();
      if (!Pick || P.Top > Pick->GetRowPlacement().Top ||
          (P.Top == Pick->GetRowPlacement().Top && P.Left > Pick->GetRowPlacement().Left))
        Pick = C;
    }
    return Pick;
  }
  // Starts before the trailing contra columns: with six columns and two of them trailing, the
  // search begins at index 3 and goes down.
  for (Integer I = GetCount() - (Grid ? Grid->GetContraColCount() : 0) - 1; I >= 0; --I)
    if (I < GetCount() && Candidate(GetColumn(I), true)) return GetColumn(I);
  return nullptr;
}

// ---- The grid's operations on its columns -------------------------------------------------------------------

void TCustomDBGridKv::FillLookupValues(TAxisBarKv* AxisBar) {
  auto* Column = dynamic_cast<TColumnKv*>(AxisBar);
  if (!Column) return;
  TVariantArrayKv& Values = Column->GetLookupValues();
  if (Column->TAxisBarKv::GetLookupParams()->GetLookupActive() && GetDataLink()->GetActive() && FIntMemTable) {
    // One empty slot per view row: a row is looked up when it is first shown.
    Values.assign(size_t(std::max(FIntMemTable->InstantReadRowCount(), 0)), Variant());
  } else {
    Values.clear();
    // Clearing alone keeps the vector's memory; this asks for it to be released when lookups are
    // off or the data is closed.
    Values.shrink_to_fit();
  }
  Invalidate();
}

bool TCustomDBGridKv::RequireExternalSorting() {
  for (Integer I = 0; I < FSortMarkedColumns->Count(); ++I) {
    auto* Column = static_cast<TColumnKv*>(FSortMarkedColumns->GetColumn(I));
    // Such columns are sorted by a value other than the one stored in the field, so a single one
    // among the marked columns is enough to need outside sorting.
    if (Column && (Column->TAxisBarKv::GetLookupParams()->GetLookupActive() || Column->GetBarType() == ctKeyPickList))
      return true;
  }
  return false;
}

void TCustomDBGridKv::GetSortValue(Variant& Value, Integer Index) {
  // Index is the place in the sort order, not the column's index. A place outside the list gives
  // Null.
  auto* Column = Index >= 0 && Index < FSortMarkedColumns->Count()
                     ? static_cast<TColumnKv*>(FSortMarkedColumns->GetColumn(Index))
                     : nullptr;
  Value = Column ? Column->EditValue() : Variant(Null);
}

bool TCustomDBGridKv::IsTabStopCol(Integer ACol) {
  Integer DataCol = GridColToDataCol(ACol);
  // Grid columns beside the data, such as the indicator, give an index outside the collection, so
  // the range is tested before a column is fetched.
  return DataCol >= 0 && DataCol < GetColumns()->GetCount() && CanEditInplace(GetColumns()->GetColumn(DataCol));
}

TGridCoord TCustomDBGridKv::GetAxisBarCell(TAxisBarKv* AxisBar) {
  // Without a column the cell falls on the first data column; the row is the grid's current one.
  return TGridCoord{DataColToGridCol(AxisBar ? AxisBar->GetIndex() : 0), GetRow()};
}

// ---- TColumnDefValuesKv -----------------------------------------------------------------------------

TColumnDefValuesKv::TColumnDefValuesKv(TCustomDBAxisGridKv* Grid)
    : TCustomColumnDefValuesKv(Grid), FFooter(std::make_unique<TColumnFooterDefValuesKv>()) {}

TColumnDefValuesKv::~TColumnDefValuesKv() = default;

// TColumnTitleKv::GetShowImageAndText looks for exactly this kind of object; with another kind,
// titles without a value of their own would read false.
TAxisBarCaptionDefValuesKv* TColumnDefValuesKv::CreateTitleDefValues() { return new TColumnTitleDefValuesKv(this); }

void TColumnDefValuesKv::Assign(TPersistent* Source) {
  TCustomColumnDefValuesKv::Assign(Source);
  // The footer defaults are copied into the existing object and only from a source of the same
  // kind; another source passes on just what the base class takes.
  if (auto* S = dynamic_cast<TColumnDefValuesKv*>(Source)) FFooter->Assign(S->FFooter.get());
}

PUBLISHED_DEF(TColumnDefValuesKv) { PROP(Footer); }
