#include "kvlib/dbgrid/dbgridkv/ColumnWidths.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "framework/DB.h"
#include "framework/ImgList.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Layout.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/TreeView.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/grids/gridskv/GridFinally.h"

Integer DBGridKvScaleWidth(Integer Value, Integer Numerator, Integer Denominator) {
  if (Denominator <= 0) return Value;
  const Int64 P = Int64(Value) * Numerator;
  const Int64 Half = Denominator / 2;
  const Int64 Q = P >= 0 ? (P + Half) / Denominator : -((-P + Half) / Denominator);
  return Integer(std::clamp<Int64>(Q, -0x7FFFFFFF, 0x7FFFFFFF));
}

namespace columnwidthskv {

// The width of one unwrapped line as CalcWrappedTextSize gives it (its last character's extent,
// 0 where the measure fails or stops short). Optimal widths measure a line per record: a short
// line's extents go on the stack.
Integer LineWidth(TCanvas* Canvas, const String& Text) {
  if (Text.empty()) return 0;
  int Small[256];
  std::vector<int> Large;
  int* Extents = Small;
  if (Text.size() > std::size(Small)) {
    Large.resize(Text.size());
    Extents = Large.data();
  }
  std::fill_n(Extents, Text.size(), 0);
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
  int Fit = 0;
  SIZE Whole{};
  GetTextExtentExPointW(Canvas->GetHandle(), Text.c_str(), int(Text.size()), 10000, &Fit, Extents, &Whole);
  return Extents[Text.size() - 1];
}

// The column's width from a cell width without the line, and back.
Integer CellWidthToColumnWidth(TCustomDBGridKv* Grid, TColumnKv* Column, Integer Width) {
  return Column == DBGridKvFirstVisibleColumn(Grid) ? Width - Grid->GetExtraFirstColumnWidth() : Width;
}
Integer ColumnWidthToCellWidth(TCustomDBGridKv* Grid, TColumnKv* Column, Integer Width) {
  if (!Column->TAxisBarKv::GetVisible()) return Grid->HiddenColumnWidth();
  return Column == DBGridKvFirstVisibleColumn(Grid) ? Width + Grid->GetExtraFirstColumnWidth() : Width;
}

// The canvas text is measured with: the grid's, or the screen's while the grid has no window.
class TMeasureCanvas {
 public:
  explicit TMeasureCanvas(TCustomDBGridKv* Grid) {
    if (Grid->HandleAllocated()) {
      FCanvas = Grid->GetCanvas();
    } else {
      FDC = ::GetDC(nullptr);
      FOwn.SetHandle(FDC);
      FCanvas = &FOwn;
    }
    FSaved.Assign(FCanvas->GetFont());
  }
  ~TMeasureCanvas() {
    FCanvas->GetFont()->Assign(&FSaved);
    if (FDC) {
      FOwn.SetHandle(nullptr);
      ::ReleaseDC(nullptr, FDC);
    }
  }
  TMeasureCanvas(const TMeasureCanvas&) = delete;
  TMeasureCanvas& operator=(const TMeasureCanvas&) = delete;
  TCanvas* operator->() const { return FCanvas; }
  TCanvas* Get() const { return FCanvas; }

 private:
  TCanvas* FCanvas = nullptr;
  TCanvas FOwn;
  HDC FDC = nullptr;
  TFont FSaved;
};

TSize TextSize(TCanvas* Canvas, TFont* Font, const String& Text, Integer MaxWidth, bool Wrap) {
  Canvas->GetFont()->Assign(Font);
  TSize Size{0, 0};
  CalcWrappedTextSize(Canvas, std::max(MaxWidth, 1), Text, Wrap, Size);
  return Size;
}

Integer AlignmentMargin(TColumnKv* Column) { return Column->GetAlignment() == taLeftJustify ? 5 : 6; }

}  // namespace columnwidthskv

using namespace columnwidthskv;

// ---- Auto-fit ---------------------------------------------------------------------------------------------

bool TCustomDBGridKv::AutoFitColWidthsActive() {
  return FAutoFitColWidths && !GetComponentState().Contains(csDesigning);
}

void TCustomDBGridKv::SetAutoFitColWidths(bool Value) {
  // 1
  if (FAutoFitColWidths == Value) return;
  FAutoFitColWidths = Value;
  if (GetComponentState().Contains(csDesigning)) return;
  TDBGridColumnsKv* Columns = GetColumns();
  if (!Value) {
    // 2: the widths the columns had before fitting come back
    BeginLayout();
    TGridFinallyKv End([this] { EndLayout(); });
    for (Integer I = 0; I < Columns->GetCount(); ++I) Columns->GetColumn(I)->SetWidth(Columns->GetColumn(I)->GetInitWidth());
  } else if (!GetLoading()) {
    // 3: the widths become the weights of the fitting
    for (Integer I = 0; I < Columns->GetCount(); ++I) Columns->GetColumn(I)->SetInitWidth(Columns->GetColumn(I)->GetWidth());
  }
  // 4
  if (FAutoFitColWidths && GetLeftCol() != GetFixedColCount() && GetFixedColCount() < GetColCount())
    SetLeftCol(GetFixedColCount());
  LayoutChanged();
}

void TCustomDBGridKv::SetMinAutoFitWidth(Integer Value) {
  FMinAutoFitWidth = Value;
  LayoutChanged();
}

// ---- Cell widths written back -----------------------------------------------------------------------

void TCustomDBGridKv::ColWidthsChanged() {
  {
    // 1
    FSTFilter->BeginUpdate();
    TGridFinallyKv EndFilter([this] { FSTFilter->EndUpdate(); });
    ColWidthsWrittenBack();
  }
  UpdateFilterEditor();
}

void TCustomDBGridKv::ColWidthsWrittenBack() {
  TDBGridColumnsKv* Columns = GetColumns();
  // 2: only a cell that differs from its column (a user's sizing, not the grid copying the
  // columns' widths into the cells) is written back, inside a layout bracket.
  const bool Writes = (GetDataLink()->GetActive() || Columns->GetState() == csCustomized) &&
                      !FGridRowPanel->GetActive() && CellWidthsDifferFromColumns();
  if (Writes && TryBeginLayout()) {
    TGridFinallyKv End([this] { EndLayout(); });
    TCustomDBAxisGridKv::ColWidthsChanged();
    const Integer Count = Columns->GetCount();
    // 2.2: every cell within its column's limits
    for (Integer ACol = FIndicatorOffset; ACol < GetFullColCount(); ++ACol) {
      const Integer I = ACol - FIndicatorOffset;
      if (I >= Count) break;
      TColumnKv* Column = Columns->GetColumn(I);
      if (!Column->TAxisBarKv::GetVisible()) continue;
      const Integer Width = CellWidthToColumnWidth(this, Column, GetColWidthWithoutLine(ACol));
      const Integer Clamped = Column->ClampWidth(Width);
      if (Clamped != Width) SetColWidthWithoutLine(ACol, ColumnWidthToCellWidth(this, Column, Clamped));
    }
    // 2.3
    const bool Fitting = AutoFitColWidthsActive();
    auto NextVisible = [&](Integer I) -> TColumnKv* {
      for (Integer J = I + 1; J < Count; ++J)
        if (Columns->GetColumn(J)->TAxisBarKv::GetVisible()) return Columns->GetColumn(J);
      return nullptr;
    };
    for (Integer I = 0; I < Count && I + FIndicatorOffset < GetFullColCount(); ++I) {
      TColumnKv* Column = Columns->GetColumn(I);
      if (!Column->TAxisBarKv::GetVisible()) continue;
      const Integer ACol = I + FIndicatorOffset;
      const Integer New = CellWidthToColumnWidth(this, Column, GetColWidthWithoutLine(ACol));
      const Integer Old = Column->GetWidth();
      if (New == Old) continue;
      if (!Fitting) {
        Column->SetWidth(New);
      } else if (FOptionsKv.Contains(dghResizeWholeRightPart)) {
        // The whole right part gives up (or takes) the difference in proportion.
        if (Column->GetAutoFitColWidth())
          Column->SetInitWidth(DBGridKvScaleWidth(Column->GetInitWidth(), GetColWidthWithoutLine(ACol), Old));
        else
          Column->SetWidth(New);
        Integer S = 0;
        for (Integer J = I + 1; J < Count; ++J)
          if (TColumnKv* C = Columns->GetColumn(J); C->TAxisBarKv::GetVisible() && C->GetAutoFitColWidth())
            S += C->GetWidth();
        for (Integer J = I + 1; J < Count; ++J)
          if (TColumnKv* C = Columns->GetColumn(J); C->TAxisBarKv::GetVisible() && C->GetAutoFitColWidth())
            C->SetInitWidth(std::max(DBGridKvScaleWidth(C->GetInitWidth(), S + Old - New, S), 1));
      } else if (Column->GetAutoFitColWidth()) {
        // The next visible column's share pays for the change.
        const Integer OldInit = Column->GetInitWidth();
        const Integer NewInit = DBGridKvScaleWidth(OldInit, New, Old);
        Column->SetInitWidth(NewInit);
        if (TColumnKv* Next = NextVisible(I)) Next->SetInitWidth(std::max(Next->GetInitWidth() + OldInit - NewInit, 0));
      } else {
        Column->SetWidth(New);
      }
    }
  } else {
    TCustomDBAxisGridKv::ColWidthsChanged();
  }
  // 3
  InvalidateEditor();
  // 4
  if (Writes && GetDataLink()->GetActive() && IsMemTableDataSet() && TryBeginLayout()) {
    TGridFinallyKv End([this] { EndLayout(); });
    UpdateAllDataRowHeights();
  } else {
    FColWidthsChanged = true;
  }
  // 5
  if (FOnColWidthsChanged) FOnColWidthsChanged(this);
}

bool TCustomDBGridKv::CellWidthsDifferFromColumns() {
  TDBGridColumnsKv* Columns = GetColumns();
  for (Integer I = 0; I < Columns->GetCount() && I + FIndicatorOffset < GetFullColCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    if (!Column->TAxisBarKv::GetVisible()) continue;
    const Integer Width = CellWidthToColumnWidth(this, Column, GetColWidthWithoutLine(I + FIndicatorOffset));
    if (Width != Column->GetWidth()) return true;
  }
  return false;
}

void TCustomDBGridKv::SetColWidth(Integer Index, Integer Value) {
  TColumnKv* Column = ColumnOfGridCol(Index);
  TDBGridKvSelectionCols* Selected = FSelection->GetColumns();
  if (!Column || FSelection->GetSelectionType() != gstColumns || Selected->IndexOf(Column) < 0) {
    TCustomDBAxisGridKv::SetColWidth(Index, Value);
    return;
  }
  // A block of selected columns takes the new width together.
  const Integer Width = FOptions.Contains(dgColLines) && Value > 0 ? Value - 1 : Value;
  GetColumns()->BeginUpdate();
  TGridFinallyKv End([this] { GetColumns()->EndUpdate(); });
  for (Integer I = 0; I < Selected->Count(); ++I)
    if (auto* C = static_cast<TColumnKv*>(Selected->GetColumn(I))) C->SetWidth(Width);
}

// ---- Optimal widths ---------------------------------------------------------------------------------

Integer TCustomDBGridKv::OptimalTitleWidth(TColumnKv* Column) {
  if (!FOptions.Contains(dgTitles)) return 0;
  TColumnTitleKv* Title = Column->GetTitle();
  // 1
  const Integer Marking = Title->GetSortMarkingWidth();
  const Integer M = Marking + 3 >= 3 && Marking > 0 ? Marking + 3 : 5;
  // 2: the filter button drawn inside the title takes its part of the cell
  const Integer Button = Title->GetFilterButtonAreaWidth();
  Integer Width = Button;
  // 3
  TCustomImageList* Images = GetTitleImages();
  Integer ImageWidth = 0;
  if (Images && Title->GetImageIndex() != -1) {
    ImageWidth = M + Images->GetWidth();
    Width += ImageWidth;
    if (!Title->GetShowImageAndText()) return Width;
  }
  // 4
  String Text = Title->GetCaption();
  TRect R = CellRect(DataColToGridCol(Column->GetIndex()), 0);
  const Integer Room = std::max(Column->GetWidth(), R.Width()) - M - Button - ImageWidth;
  const bool Multi = IsUseMultiTitle();
  if (Multi && Column->GetIndex() < Integer(FLeafFieldArr.size()) && FLeafFieldArr[size_t(Column->GetIndex())].FLeaf)
    Text = FLeafFieldArr[size_t(Column->GetIndex())].FLeaf->GetTitleText();
  // 5, 6: a vertical caption never wraps; its height is the width it needs
  TMeasureCanvas Canvas(this);
  if (Title->GetOrientation() == tohVertical) {
    const TSize Size = TextSize(Canvas.Get(), Title->GetFont(), Text, 0x3FFFFFFF, false);
    return Width + M + Integer(Size.cy);
  }
  const bool Wrap = Multi || TitleParams()->GetRowHeight() > 0 || TitleParams()->GetRowLines() > 0;
  const TSize Size = TextSize(Canvas.Get(), Title->GetFont(), Text, Wrap ? Room - 2 : 0x3FFFFFFF, Wrap);
  return Width + M + Integer(Size.cx) + (Wrap ? 2 : 0);
}

Integer TCustomDBGridKv::OptimalDataWidth(TColumnKv* Column) {
  // 1, 2
  Integer Width = AlignmentMargin(Column);
  if (Column->IsAlwaysShowEditButton()) Width += Column->EditButtonsWidth();
  // 3
  if (Column == DBGridKvFirstVisibleColumn(this)) {
    Width += GetCellTreeElmentsAreaWidth();
    if (FRowDetailPanel->GetActive()) Width += RowDetailSignWidth();
  }
  // 4
  TCustomImageList* Images = Column->GetImageList();
  if (Images && Column->GetShowImageAndText()) Width += Images->GetWidth() + 4;
  // 5
  switch (Column->GetBarType()) {
    case ctKeyImageList:
      return Width + (Images ? Images->GetWidth() : 0);
    case ctCheckboxes:
      return Width + Integer(CheckBoxSizeKv().cx);
    default:
      break;
  }
  // The text and font the hooks leave, as the cell would be painted. The column's font goes back
  // on the canvas for every record, so a hook's change of one record does not reach the next.
  TCanvas* Canvas = GetCanvas();
  Canvas->GetFont()->Assign(Column->GetFont());
  // With no hook to change them, they are the column's display text and font: nothing else of the
  // parameters bears on the width (lists are left to the full way, whose image index reads the
  // field's text).
  if (!FOnGetCellParams && !Column->CellParamsHooked() && !Column->HasKeyList() && !Column->HasPickList())
    return Width + columnwidthskv::LineWidth(Canvas, Column->DisplayText());
  TColCellParamsKv* P = GetColCellParams();
  Column->FillColCellParams(P);
  P->SetRow(0);
  P->SetFont(Canvas->GetFont());
  P->GetFont()->SetColor(GetColumnFontColor(Column, TGridDrawState()));
  TColor Background = GetColumnColor(Column);
  GetDataCellParams(Column, P->GetFont(), Background, P->GetState());
  P->SetBackground(Background);
  Column->GetColCellParams(false, P);
  const Integer TextWidth = columnwidthskv::LineWidth(Canvas, P->GetText());
  P->SetFont(nullptr);
  return Width + TextWidth;
}

Integer TCustomDBGridKv::OptimalFooterWidth(TColumnKv* Column, Integer Width) {
  TMeasureCanvas Canvas(this);
  const Integer DataCol = Column->GetIndex();
  for (Integer Row = 0; Row < FFooterRowCount; ++Row) {
    TFont Font;
    Font.Assign(GetFooterFont());
    TColor Background = GetFooterColor();
    TAlignment Alignment = Column->GetAlignment();
    String Text = GetFooterValue(Row, Column);
    GetFooterParams(DataCol, Row, Column, &Font, Background, Alignment, TGridDrawState(), Text);
    TSize Size = TextSize(Canvas.Get(), &Font, Text, 0x3FFFFFFF, false);
    Width = std::max(Width, Integer(Size.cx) + AlignmentMargin(Column));
  }
  return Width;
}

void TCustomDBGridKv::OptimizeColsWidth(TColumnsKvList* ColumnsList, Integer CheckRowCount, Integer MaxWaitingTime) {
  TGridDataLinkKv* Link = GetDataLink();
  // 3: nothing is measured or changed over an inactive link
  if (!ColumnsList || !Link->GetActive() || !HandleAllocated()) return;
  std::vector<TColumnKv*> Cols;
  std::vector<Integer> Widths;
  for (Integer I = 0; I < ColumnsList->Count(); ++I)
    if (auto* C = static_cast<TColumnKv*>(ColumnsList->GetColumn(I))) {
      Cols.push_back(C);
      // 1
      Integer W = OptimalTitleWidth(C);
      if (C->GetMaxWidth() > 0) W = std::min(W, C->GetMaxWidth());
      Widths.push_back(W);
    }
  if (Cols.empty()) return;
  // A column with no hook on its cells and a plain text is its text's width on a margin that
  // stays from record to record (bar the first column's tree indent): the margin is found once,
  // and each record measures only the text. Other columns take every step per record.
  struct TPlainColumn {
    bool Plain = false;
    bool Tree = false;
    Integer Margin = 0;
  };
  std::vector<TPlainColumn> Plains(Cols.size());
  for (size_t I = 0; I < Cols.size(); ++I) {
    TColumnKv* C = Cols[I];
    const TAxisBarKvType Type = C->GetBarType();
    if (Type == ctKeyImageList || Type == ctCheckboxes || FOnGetCellParams || C->CellParamsHooked() ||
        C->HasKeyList() || C->HasPickList())
      continue;
    TPlainColumn& P = Plains[I];
    P.Plain = true;
    P.Margin = AlignmentMargin(C);
    if (C->IsAlwaysShowEditButton()) P.Margin += C->EditButtonsWidth();
    if (C == DBGridKvFirstVisibleColumn(this)) {
      P.Tree = true;
      if (FRowDetailPanel->GetActive()) P.Margin += RowDetailSignWidth();
    }
    TCustomImageList* Images = C->GetImageList();
    if (Images && C->GetShowImageAndText()) P.Margin += Images->GetWidth() + 4;
  }
  // One column keeps its font on the canvas for the whole walk.
  const bool OneFont = Cols.size() == 1;
  auto DataWidth = [&](size_t I) {
    const TPlainColumn& P = Plains[I];
    if (!P.Plain) return OptimalDataWidth(Cols[I]);
    TCanvas* Canvas = GetCanvas();
    if (!OneFont) Canvas->GetFont()->Assign(Cols[I]->GetFont());
    return P.Margin + (P.Tree ? GetCellTreeElmentsAreaWidth() : 0) + columnwidthskv::LineWidth(Canvas, Cols[I]->DisplayText());
  };
  auto AtMax = [&](size_t I) { return Cols[I]->GetMaxWidth() > 0 && Widths[I] >= Cols[I]->GetMaxWidth(); };
  // Widens the widths to the record read now; answers whether every column reached its limit.
  auto Measure = [&] {
    bool AllAtMax = true;
    for (size_t I = 0; I < Cols.size(); ++I) {
      if (AtMax(I)) continue;
      Integer W = std::max(Widths[I], DataWidth(I));
      if (Cols[I]->GetMaxWidth() > 0) W = std::min(W, Cols[I]->GetMaxWidth());
      Widths[I] = W;
      if (!AtMax(I)) AllAtMax = false;
    }
    return AllAtMax;
  };
  // 2
  TDataSet* DataSet = Link->GetDataSet();
  // The table's rows are read where they are: the cursor stays, so the controls need no
  // disabling and no refresh afterwards. The rows and their order are the cursor's.
  IMemTableKv* Table = DataSet->GetState() == dsBrowse ? FIntMemTable : nullptr;
  if (!Table) DataSet->DisableControls();
  TGridFinallyKv Enable([DataSet, Table] {
    if (!Table) DataSet->EnableControls();
  });
  {
    const UInt64 Start = MaxWaitingTime > 0 ? GetTickCount64Compat() : 0;
    // The elapsed time as an unsigned difference of the 64-bit tick count.
    auto TimeIsUp = [&] { return MaxWaitingTime > 0 && GetTickCount64Compat() - Start > UInt64(MaxWaitingTime); };
    TFont Saved;
    Saved.Assign(GetCanvas()->GetFont());
    TGridFinallyKv Font([&] { GetCanvas()->GetFont()->Assign(&Saved); });
    if (OneFont) GetCanvas()->GetFont()->Assign(Cols[0]->GetFont());
    if (Table) {
      const Integer RowCount = Table->InstantReadRowCount();
      for (Integer Row = 0; Row < RowCount; ++Row) {
        bool AllAtMax;
        Table->InstantReadEnter(Row);
        {
          TGridFinallyKv Leave([Table] { Table->InstantReadLeave(); });
          AllAtMax = Measure();
        }
        if (AllAtMax) break;
        if (CheckRowCount >= 0 && Row + 1 >= CheckRowCount) break;
        if (TimeIsUp()) break;
      }
    } else {
      SaveBookmark();
      TGridFinallyKv Restore([this] { RestoreBookmark(); });
      DataSet->First();
      const Integer RecordCount = DataSet->GetRecordCount();
      const bool Sequenced = DataSet->IsSequenced();
      Integer Read = 0;
      while (!DataSet->GetEof()) {
        ++Read;
        const Integer RecNo = Sequenced ? DataSet->GetRecNo() : Read;
        if (Measure()) break;
        if (CheckRowCount >= 0 && RecNo >= CheckRowCount) break;
        if (Sequenced && RecNo >= RecordCount) break;
        if (TimeIsUp()) break;
        DataSet->Next();
      }
    }
  }
  for (size_t I = 0; I < Cols.size(); ++I) {
    Widths[I] = OptimalFooterWidth(Cols[I], Widths[I]);
    if (Cols[I]->GetMaxWidth() > 0) Widths[I] = std::min(Widths[I], Cols[I]->GetMaxWidth());
  }
  // Widths found again as they were need no layout pass. A default column's width also goes back
  // into its field, so it is always set.
  bool Changed = false;
  for (size_t I = 0; I < Cols.size(); ++I)
    Changed = Changed || Cols[I]->IsDefaultBar() || Cols[I]->GetWidth() != Widths[I];
  if (!Changed) return;
  // 2.4
  const bool Bracket = !AutoFitColWidthsActive();
  if (Bracket) BeginLayout();
  TGridFinallyKv End([&] {
    if (Bracket) EndLayout();
  });
  for (size_t I = 0; I < Cols.size(); ++I) Cols[I]->SetWidth(Widths[I]);
}

void TCustomDBGridKv::OptimizeAllColsWidth(Integer CheckRowCount, Integer MaxWaitingTime) {
  TColumnsKvList List;
  for (Integer I = 0; I < GetColumns()->GetCount(); ++I) List.Add(GetColumns()->GetColumn(I));
  OptimizeColsWidth(&List, CheckRowCount, MaxWaitingTime);
}

void TCustomDBGridKv::OptimizeSelectedColsWidth(TColumnKv* Column, Integer MaxWaitingTime) {
  TColumnsKvList List;
  if (Column) List.Add(Column);
  if (FSelection->GetSelectionType() == gstColumns) {
    TDBGridKvSelectionCols* Selected = FSelection->GetColumns();
    for (Integer I = 0; I < Selected->Count(); ++I)
      if (Selected->GetColumn(I) && List.IndexOf(Selected->GetColumn(I)) < 0) List.Add(Selected->GetColumn(I));
  } else if (FSelection->GetSelectionType() == gstAll) {
    for (Integer I = 0; I < GetColumns()->GetCount(); ++I)
      if (List.IndexOf(GetColumns()->GetColumn(I)) < 0) List.Add(GetColumns()->GetColumn(I));
  }
  OptimizeColsWidth(&List, -1, MaxWaitingTime);
}

// ---- Multi-title heights -------------------------------------------------------------------------------

Integer TCustomDBGridKv::CalcMultiTitleNodeHeights(TDBGridMultiTitleNodeKv* Node) {
  // 2
  if (!Node || Node->GetCount() == 0) return 0;
  // 1
  TMeasureCanvas Canvas(this);
  TDBGridTitleParamsKv* Params = TitleParams();
  const bool BorderInFill = Params->GetBorderInFillStyle();
  const Integer Inset = BorderInFill ? (GetFlat() ? 3 : 2) : 0;
  const bool Root = Node->GetParent() == nullptr;
  std::vector<Integer> Blocks;
  Integer H = 0;
  // 3
  for (Integer I = 0; I < Node->GetCount(); ++I) {
    TDBGridMultiTitleNodeKv* Child = Node->GetItem(I);
    const Integer B = CalcMultiTitleNodeHeights(Child);
    Blocks.push_back(B);
    TColumnKv* Column = Child->GetCount() == 0 ? Child->GetColumn() : nullptr;
    TFont* Font = Column ? Column->GetTitle()->GetFont() : GetTitleFont();
    const Integer Room = std::max(Child->GetWidth() - 4 - Child->FWIndent - Inset, 1);
    String Text = Child->GetTitleText();
    if (Text.empty()) Text = L" ";
    Integer C = 0;
    if (Child->GetWidth() > 0) C = Integer(TextSize(Canvas.Get(), Font, Text, Room, true).cy) + GetVTitleMargin();
    Integer Full = C > 0 ? B + C : B;
    if (BorderInFill && Root) ++Full;
    H = std::max(H, Full);
  }
  // 4, 5
  for (Integer I = 0; I < Node->GetCount(); ++I) {
    TDBGridMultiTitleNodeKv* Child = Node->GetItem(I);
    Child->SetHeight(Child->GetCount() > 0 ? H - Blocks[size_t(I)] : H);
  }
  Node->SetHeight(H);
  return H;
}
