// The grid's rows: how many there are in buffered mode and over an in-memory table's view, their
// heights with and without the grid line, the cell areas, the current row following the dataset,
// fetching to fill the view, the vertical scroll bar, the row-related properties and the paint
// entry.

#include "kvlib/dbgrid/dbgridkv/RowLayout.h"

#include <algorithm>
#include <cwchar>

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/EmptyDataInfo.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// ---- Measuring --------------------------------------------------------------------------------------

namespace {

// The heights of the fonts measured so far, by their logical description: a font keeps its heights
// for the life of the program, and the layout pass asks for the same few fonts on every pass.
struct TMeasuredFontKv {
  LOGFONTW Font;
  TDBGridKvFontHeights Heights;
};
std::vector<TMeasuredFontKv>& MeasuredFonts() {
  static std::vector<TMeasuredFontKv> Fonts;
  return Fonts;
}

bool SameLogFont(const LOGFONTW& A, const LOGFONTW& B) {
  return A.lfHeight == B.lfHeight && A.lfWidth == B.lfWidth && A.lfEscapement == B.lfEscapement &&
         A.lfOrientation == B.lfOrientation && A.lfWeight == B.lfWeight && A.lfItalic == B.lfItalic &&
         A.lfUnderline == B.lfUnderline && A.lfStrikeOut == B.lfStrikeOut && A.lfCharSet == B.lfCharSet &&
         A.lfOutPrecision == B.lfOutPrecision && A.lfClipPrecision == B.lfClipPrecision &&
         A.lfQuality == B.lfQuality && A.lfPitchAndFamily == B.lfPitchAndFamily &&
         std::wcsncmp(A.lfFaceName, B.lfFaceName, LF_FACESIZE) == 0;
}

}  // namespace

TDBGridKvTextMeasure::TDBGridKvTextMeasure() = default;

TDBGridKvTextMeasure::~TDBGridKvTextMeasure() {
  if (!FDC) return;
  if (FOldFont) ::SelectObject(FDC, FOldFont);
  ::ReleaseDC(nullptr, FDC);
}

void TDBGridKvTextMeasure::Select(TFont* Font) {
  // The screen's context measures as the grid's canvas does, and stays valid while the grid
  // remakes its window (a change of Flat or the border does). It is borrowed on first need.
  if (!FDC) FDC = ::GetDC(nullptr);
  HGDIOBJ Old = ::SelectObject(FDC, Font->GetHandle());
  if (!FOldFont) FOldFont = Old;
}

TDBGridKvFontHeights TDBGridKvTextMeasure::Heights(TFont* Font) {
  LOGFONTW Logical{};
  bool Described = ::GetObjectW(Font->GetHandle(), sizeof(Logical), &Logical) == sizeof(Logical);
  if (Described)
    for (const TMeasuredFontKv& M : MeasuredFonts())
      if (SameLogFont(M.Font, Logical)) return M.Heights;
  Select(Font);
  SIZE Size{};
  ::GetTextExtentPoint32W(FDC, L"Wg", 2, &Size);
  TEXTMETRICW Metrics{};
  ::GetTextMetricsW(FDC, &Metrics);
  TDBGridKvFontHeights Heights{Integer(Size.cy), Integer(Metrics.tmHeight + Metrics.tmExternalLeading)};
  if (Described) {
    std::vector<TMeasuredFontKv>& Fonts = MeasuredFonts();
    if (Fonts.size() >= 64) Fonts.clear();
    Fonts.push_back({Logical, Heights});
  }
  return Heights;
}

Integer TDBGridKvTextMeasure::TextWidth(TFont* Font, const String& Text) {
  Select(Font);
  SIZE Size{};
  ::GetTextExtentPoint32W(FDC, Text.c_str(), Integer(Text.size()), &Size);
  return Size.cx;
}

Integer DBGridKvBufferCount(Integer ClientHeight, Integer OtherRowsHeight, Integer Pitch) {
  if (Pitch <= 0) return 1;
  return std::max((ClientHeight - OtherRowsHeight) / Pitch, 1);
}

Integer DBGridKvFetchCount(Integer ContraStart, Integer DrawnEnd, Integer RowHeight) {
  if (DrawnEnd >= ContraStart) return 0;
  return (ContraStart - DrawnEnd) / std::max(RowHeight, 1) + 1;
}

Integer TCustomDBGridKv::CalcStdDefaultRowHeight() {
  TDBGridKvTextMeasure Measure;
  Integer TextHeight = Measure.Heights(GetFont()).TextHeight;
  FStdDefaultTextHeight = TextHeight;
  return TextHeight + (GetFlat() ? 1 : 3) + (FOptions.Contains(dgRowLines) ? GetGridLineWidth() : 0);
}

// ---- Cell areas --------------------------------------------------------------------------------------

TCellAreaTypeKv TCustomDBGridKv::GetCellAreaType(Integer ACol, Integer ARow, Integer& AreaCol, Integer& AreaRow) {
  TCellAreaTypeKv Result;
  TGridRect Box = DataBox();
  if (ACol < Box.Left) {
    Result.HorzType = hctIndicatorKv;
    AreaCol = ACol;
  } else {
    Result.HorzType = hctDataKv;
    AreaCol = ACol - FIndicatorOffset;
  }
  Integer Titles = GetTitleRowCount();
  if (ARow < Titles) {
    Result.VertType = vctTitleKv;
    AreaRow = ARow;
  } else if (ARow < Titles + GetFilterRowCount()) {
    Result.VertType = vctSubTitleKv;
    AreaRow = ARow - Titles;
  } else if (ARow >= Box.Top && ARow <= Box.Bottom) {
    Result.VertType = vctDataKv;
    AreaRow = ARow - GetTopDataOffset();
  } else if (ARow > Box.Bottom) {
    Result.VertType = vctFooterKv;
    AreaRow = ARow - (Box.Bottom + 1);
  } else {
    // Only a subclass whose row counts disagree with the data box can get here.
    throw Exception(L"Algorithm error in TCustomDBGridKv.GetCellType");
  }
  return Result;
}

// ---- Widths and heights without the line ---------------------------------------------------------------

Integer TCustomDBGridKv::GetColWidthWithoutLine(Integer ACol) { return GetColWidths(ACol) - GetVertLineWidth(); }

void TCustomDBGridKv::SetColWidthWithoutLine(Integer ACol, Integer Value) {
  SetColWidths(ACol, Value + GetVertLineWidth());
}

Integer TCustomDBGridKv::GetRowHeightWithoutLine(Integer ARow) { return GetRowHeights(ARow) - GetHorzLineWidth(); }

void TCustomDBGridKv::SetRowHeightWithoutLine(Integer ARow, Integer Value) {
  SetRowHeights(ARow, Value + GetHorzLineWidth());
}

Integer TCustomDBGridKv::GetDefaultRowHeight() { return TCustomGridKv::GetDefaultRowHeight() - GetHorzLineWidth(); }

void TCustomDBGridKv::SetDefaultRowHeight(Integer Value) {
  Integer Height = Value + GetHorzLineWidth();
  if (FOptionsKv.Contains(dghAutoFitRowHeight) && HasIntMemTable()) {
    TCustomGridKv::SetDefaultRowHeight(Height);
    return;
  }
  ResetRowHeights(Height);
  for (Integer I = 0; I < GetFixedRowCount(); ++I) SetRowHeights(I, Height);
  for (Integer I = 0; I < GetContraRowCount(); ++I) SetRowHeights(GetRowCount() + I, Height);
}

void TCustomDBGridKv::ResetRowHeights(Integer Height) {
  bool Changed = TCustomGridKv::GetDefaultRowHeight() != Height;
  TCustomGridKv::SetDefaultRowHeight(Height);
  Integer Fixed = GetFixedRowCount(), Rows = GetRolRowCount();
  if (!ReadsViewRows()) {
    // A buffer's worth of rows: each is checked.
    for (Integer I = Fixed; I < Fixed + Rows; ++I)
      if (GetRowHeights(I) != Height) SetRowHeights(I, Height);
    return;
  }
  // One row per record: only a new default height touches them, and then as one fill through
  // the default length, not a write per row.
  if (!Changed) return;
  TGridCoord Current = FCurCell, Anchor = FAnchorCell;
  SetRolRowCount(1);
  SetRowHeights(Fixed, Height);
  SetRolRowCount(Rows);
  if (Current.Y < GetRowCount()) FCurCell = Current;
  if (Anchor.Y < GetRowCount()) FAnchorCell = Anchor;
}

// ---- Row properties ------------------------------------------------------------------------------------

void CheckDBGridKvLineCount(Integer Value, const wchar_t* What, Integer Most) {
  if (Value > Most) throw EInvalidGridOperationKv(String(What) + L" must be at most " + IntToStr(Most));
}

void TCustomDBGridKv::SetRowHeight(Integer Value) {
  if (FNewRowHeight == Value) return;
  FNewRowHeight = std::max(Value, 0);
  LayoutChanged();
  UpdateAllDataRowHeights();
}

void TCustomDBGridKv::SetRowLines(Integer Value) {
  if (FRowLines == Value) return;
  CheckDBGridKvLineCount(Value, L"Row line count", DBGridKvMaxRowLines);
  FRowLines = std::max(Value, 0);
  LayoutChanged();
  UpdateAllDataRowHeights();
}

void TCustomDBGridKv::SetRowSizingAllowed(bool Value) {
  if (FRowSizingAllowed == Value) return;
  FRowSizingAllowed = Value;
  SyncBaseGridOptions();
}

void TCustomDBGridKv::SetFooterRowCount(Integer Value) {
  if (Value < 0 || FFooterRowCount == Value) return;
  CheckDBGridKvLineCount(Value, L"Footer row count");
  FFooterRowCount = Value;
  UpdateIntMemTable();
  if (FDataGrouping->IsGroupingWorks()) UpdateGroupFooterRowHeights();
  LayoutChanged();
}

void TCustomDBGridKv::SetFrozenCols(Integer Value) {
  if (Value < 0 || FFrozenCols == Value) return;
  CheckDBGridKvLineCount(Value, L"Frozen column count");
  if (!GetLoading() && (GetDataLink()->GetActive() || GetColumns()->GetState() == csCustomized) &&
      Value >= GetColCount() - FIndicatorOffset)
    throw EInvalidGridOperationKv(L"Frozen column count must be less than scrollable column count");
  FFrozenCols = Value;
  LayoutChanged();
}

// ---- The number of rows ------------------------------------------------------------------------------

Integer TCustomDBGridKv::FilterRowHeight() { return FSTFilter->RowFullRowHeight(); }

void TCustomDBGridKv::SetFooterRowHeights() {
  std::vector<Integer>& Calculated = FFooterParams->CalculatedRowHeights();
  Integer Count = std::min(GetFullFooterRowCount(), GetContraRowCount());
  // The group totals come first, each as tall as its footer was worked out.
  TGridDataGroupFootersKv* GroupFooters = FDataGrouping->GetFooters();
  const Integer Groups = FDataGrouping->IsGroupingWorks() ? GroupFooters->GetVisibleItemsCount() : 0;
  for (Integer I = 0; I < Count; ++I) {
    const Integer Row = I - Groups;
    Integer Height = FStdDefaultRowHeight;
    if (Row < 0) {
      Integer Auto = GroupFooters->GetVisibleFooter(I)->GetAutoCalcHeight();
      if (Auto > 0) Height = Auto;
    } else if (Row < FFooterRowCount && Row < Integer(Calculated.size()) && Calculated[size_t(Row)] > 0) {
      Height = Calculated[size_t(Row)];
    }
    if (GetRowHeights(GetRowCount() + I) != Height) SetRowHeights(GetRowCount() + I, Height);
  }
}

void TCustomDBGridKv::UpdateRowCount() {
  if (ReadsViewRows())
    UpdateViewRowCount();
  else
    UpdateBufferedRowCount();
}

void TCustomDBGridKv::UpdateBufferedRowCount() {
  TAxisGridDataLinkKv* Link = GetDataLink();
  Integer OldRows = GetRowCount();
  Integer Top = GetTopDataOffset();
  Integer Footers = GetFullFooterRowCount();
  Integer Other = 0;
  {
    BeginBoundariesUpdate();
    TGridFinallyKv End([this] { EndBoundariesUpdate(); });
    // 1, 2
    SetFixedRowCount(Top);
    SetFrozenRowCount(GetFilterRowCount());
    // 3
    FOldTopLeft = TGridCoord{GetLeftCol(), GetTopRow()};
    // 4: the rows that are not data rows, as high as they are drawn
    if (FOptions.Contains(dgTitles)) {
      SetRowHeights(0, FTitleRowHeight);
      Other += FTitleRowHeight;
    }
    Other += GetFilterRowCount() * FilterRowHeight();
    Other += Footers * FStdDefaultRowHeight + (Footers > 0 ? GetHorzLineWidth() : 0);
    if (!Link->GetActive()) UpdateGroupFooterRowHeights();
    // 5
    LockEditor();
    TGridFinallyKv Unlock([this] { UnlockEditor(); });
    ResetRowHeights(FStdDefaultRowHeight);
    if (GetFilterRowCount() > 0) SetRowHeights(GetTitleRowCount(), FilterRowHeight());
    SetContraRowCount(Footers);
    SetFooterRowHeights();
  }
  // 6: the client height is read below
  RenewBoundaries();
  SetTopPos(0);
  // 7
  if (Link->GetActive() && Link->GetRecordCount() > 0 && HandleAllocated()) {
    Link->SetBufferCount(DBGridKvBufferCount(GetGridClientHeight(), Other, TCustomGridKv::GetDefaultRowHeight()));
    SetRowCount(Link->GetRecordCount() + Top);
    SetFooterRowHeights();
    UpdateActive();
  } else {
    SetRowCount(Top + 1);
    SetFooterRowHeights();
  }
  // 8
  UpdateScrollBars();
  if (GetRowCount() != OldRows) Invalidate();
}

void TCustomDBGridKv::UpdateViewRowCount() {
  TAxisGridDataLinkKv* Link = GetDataLink();
  Integer Top = GetTopDataOffset();
  bool Grouping = FDataGrouping->IsGroupingWorks();
  {
    BeginBoundariesUpdate();
    TGridFinallyKv End([this] { EndBoundariesUpdate(); });
    // 1, 2
    Link->SetBufferCount(1);
    SetFrozenRowCount(0);
    SetFixedRowCount(Top);
    SetFrozenRowCount(GetFilterRowCount());
    FOldTopLeft = TGridCoord{GetLeftCol(), GetTopRow()};
    if (FOptions.Contains(dgTitles) && GetRowHeights(0) != FTitleRowHeight) SetRowHeights(0, FTitleRowHeight);
    if (GetFilterRowCount() > 0 && GetRowHeights(GetTitleRowCount()) != FilterRowHeight())
      SetRowHeights(GetTitleRowCount(), FilterRowHeight());
    // 3
    SetContraRowCount(GetFullFooterRowCount());
    // 4 (while grouping works the group tree sets the rows)
    if (!Grouping) {
      ResetRowHeights(FStdDefaultRowHeight);
      Integer Records = Link->GetActive() ? std::max(FIntMemTable->InstantReadRowCount(), 1) : 1;
      SetRowCount(Top + Records);
    }
    SetFooterRowHeights();
  }
  // 5: the steps below read where the rows lie
  if (!HandleAllocated()) return;
  RenewBoundaries();
  // 6
  if ((FColWidthsChanged || FUpdatingDataRowHeightsNeeded) && GetRowCount() - Top == InstantReadRecordCount()) {
    UpdateAllDataRowHeights();
    FColWidthsChanged = false;
    FUpdatingDataRowHeightsNeeded = false;
  }
  // 7
  if (!Grouping && Link->GetActive()) {
    Integer Current = FIntMemTable->GetInstantReadCurRow();
    Integer Target = Current >= 0 && Current + Top < GetRowCount() ? Current + Top : Top;
    if (GetRow() != Target) {
      InvalidateRow(GetRow());
      MoveCurrentRow(Target, AutoShowCurrentCell());
      InvalidateRow(GetRow());
    }
  }
  // 8 (renewing the scroll bars repaints the grid)
  FetchRecordsOnDemand();
  UpdateScrollBars();
}

bool TCustomDBGridKv::AutoShowCurrentCell() { return !FLockAutoShowCurCell; }

void TCustomDBGridKv::MoveCurrentRow(Integer ARow, bool Show) {
  Integer Col = GetCol();
  if (FGridRowPanel->GetActive())
    if (TColumnKv* First = GetColumns()->FirstScrollVisibleColumn()) Col = DataColToGridCol(First->GetIndex());
  Col = std::clamp(Col, 0, GetColCount() - 1);
  // A fixed (frozen) column or a whole selected row keeps the horizontal position.
  bool ShowCol = Show && Col >= GetFixedColCount() && !FOptions.Contains(dgRowSelect) && !FGridRowPanel->GetActive();
  MoveCurrentCell(Col, ARow, ShowCol, Show);
}

void TCustomDBGridKv::FetchRecordsOnDemand() {
  if (FFetchingRecords || !HandleAllocated() || !ReadsViewRows()) return;
  FFetchingRecords = true;
  TGridFinallyKv Done([this] { FFetchingRecords = false; });
  CheckUpdateAxes();
  TGridAxisDataKv* Axis = GetVertAxis();
  Integer DrawnEnd = Axis->GetRolInClientBoundary(), ContraStart = Axis->GetContraStart();
  Integer Count = DBGridKvFetchCount(ContraStart, DrawnEnd, FStdDefaultRowHeight);
  if (Count == 0 && DrawnEnd == ContraStart && GetLastFullVisibleRow() == GetRowCount() - 1) Count = 1;
  if (Count > 0) FIntMemTable->FetchRecords(Count);
}

// ---- The base grid's boundaries ----------------------------------------------------------------------

std::vector<Integer> TCustomDBGridKv::BoundariesShape() {
  std::vector<Integer> Shape;
  for (TGridAxisDataKv* Axis : {GetHorzAxis(), GetVertAxis()}) {
    Int64 Extent = Axis->GetRolLen();
    for (Integer V : {Axis->GetFixedCelCount(), Axis->GetFrozenCelCount(), Axis->GetRolCelCount(),
                      Axis->GetContraCelCount(), Axis->GetDefaultCelLen(), Integer(Extent >> 32), Integer(Extent)})
      Shape.push_back(V);
    for (Integer I = 0; I < Axis->GetFixedCelCount(); ++I) Shape.push_back(Axis->GetFixedCelLens(I));
    for (Integer I = 0; I < Axis->GetContraCelCount(); ++I) Shape.push_back(Axis->GetContraCelLens(I));
  }
  return Shape;
}

void TCustomDBGridKv::UpdateBoundaries() {
  TCustomDBAxisGridKv::UpdateBoundaries();
  // Laid out only when it ran: not inside a bracket, nor while loading or going.
  if (!InBoundariesUpdate() && !GetLoading() && !GetDestroying()) FLaidOutShape = BoundariesShape();
}

void TCustomDBGridKv::RenewBoundaries() {
  if (BoundariesShape() != FLaidOutShape) UpdateBoundaries();
}

// ---- Following the dataset ---------------------------------------------------------------------------

void TCustomDBGridKv::SyncCurrentRowWithDataSet(Integer Distance) {
  // 1
  if (FInplaceSearching && !FInplaceSearchingInProcess) StopInplaceSearch();
  TAxisGridDataLinkKv* Link = GetDataLink();
  if (Link->GetActive() && FDataGrouping->IsGroupingWorks()) {
    // 2: the group tree's rows (the grouping's part repaints the two rows it shows)
    if (!FInternalUpdatingDatasetPos) SyncGroupNodeWithDataSet();
  } else if (ReadsViewRows() && Link->GetActive()) {
    // 3 (the end of a layout block repaints the whole grid; a row invalidated inside one is a
    // server round trip under Wine for nothing)
    if (GetLayoutLock() == 0) InvalidateRow(GetRow());
    if (HandleAllocated() && !GetLoading()) {
      Integer OldTop = GetTopRow();
      Integer Top = GetTopDataOffset();
      Integer Current = FIntMemTable->GetInstantReadCurRow();
      Integer Target = Current >= 0 && Current + Top < GetRowCount() ? Current + Top : Top;
      if (Target != GetRow()) {
        if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
        MoveCurrentRow(Target, AutoShowCurrentCell());
        InvalidateEditor();
        InvalidateRow(Target);
      } else if (!FFetchingRecords && AutoShowCurrentCell()) {
        ScrollToCell(GetCurCell(), false, true);
      }
      if (TField* Field = GetSelectedField(); Field && IsEditorVisible() && Field->GetText() != GetEditTextValue())
        InvalidateEditor();
      if (GetTopRow() != OldTop)
        for (Integer I = 0; I < GetColumns()->GetCount(); ++I)
          if (GetColumns()->GetColumn(I)->GetHideDuplicates()) {
            InvalidateRow(GetTopRow());
            InvalidateRow(OldTop);
            break;
          }
    }
  }
  (void)Distance;
  // 4
  InvalidateFooter();
  UpdateScrollBars();
}

// ---- The vertical scroll bar --------------------------------------------------------------------------

void TCustomDBGridKv::GetVertScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) {
  if (ExtendedScrollingActive()) {
    TCustomDBAxisGridKv::GetVertScrollBarParams(Position, Min, Max, PageSize);
    return;
  }
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  if (!Link->GetActive() || !DataSet || !DataSet->GetActive()) {
    Min = 0;
    Max = 1;
    PageSize = 2;
    Position = 0;
    return;
  }
  if (FSumList->IsSequenced()) {
    Min = 1;
    PageSize = VisibleDataRowCount();
    Max = FSumList->RecordCount() + PageSize - 1;
    // A record being inserted has no number yet: the thumb stays where it was.
    if (DataSet->GetState() < dsInsert) Position = FSumList->RecNo();
    return;
  }
  Min = 0;
  Max = 4;
  PageSize = 0;
  Position = DataSet->GetBof() ? 0 : DataSet->GetEof() ? 4 : 2;
}

void TCustomDBGridKv::RowHeightsChanged() {
  if (!FOptionsKv.Contains(dghAutoFitRowHeight) && !FOnGetRowHeight && FDefaultRowChanged) {
    FDefaultRowChanged = false;
    for (Integer R = FOptions.Contains(dgTitles) ? 1 : 0; R < GetRowCount(); ++R)
      if (GetRowHeights(R) != FStdDefaultRowHeight) {
        SetRowLines(0);
        SetRowHeight(GetRowHeights(R));
        UpdateScrollBars();
        break;
      }
  }
  TCustomDBAxisGridKv::RowHeightsChanged();
  if (HasIntMemTable()) UpdateScrollBars();
}

// ---- Painting -----------------------------------------------------------------------------------------

void TCustomDBGridKv::Paint() {
  FAskedRepaint.clear();
  // Focus does not move while the grid paints; nested paints give back what they found.
  struct TFocusTaken {
    TCustomDBGridKv* Grid;
    TPaintFocusKv Saved;
    ~TFocusTaken() { Grid->FPaintFocus = Saved; }
  } Taken{this, FPaintFocus};
  // Each question to the system is a round trip; while the grid holds the focus, as its focus
  // messages told it, the answers are known.
  if (FFocused && HandleAllocated()) {
    FPaintFocus = TPaintFocusKv{true, true, true, false};
  } else {
    // One question for the three answers.
    const HWND Focus = HandleAllocated() ? ::GetFocus() : nullptr;
    TInplaceEdit* Editor = GetInplaceEditor();
    const bool Own = Focus && Focus == GetHandle();
    const bool InEditor = Focus && Editor && Editor->HandleAllocated() &&
                          (Focus == Editor->GetHandle() || IsChild(Editor->GetHandle(), Focus));
    FPaintFocus = TPaintFocusKv{true, Own, Own || (Focus && IsChild(GetHandle(), Focus)), InEditor};
  }
  // 1
  if (TBitmap* Image = FLoadingFrame ? FLoadingFrame : FShowingLoadingMode ? FLoadingModeBitmap.get() : nullptr) {
    if (!Image->GetEmpty()) {
      GetCanvas()->Draw(0, 0, Image);
      return;
    }
  }
  // 2
  FDrawnGroupList->Clear();
  std::vector<TBaseTreeNodeKv*> Nodes{FHeadTree->GetRoot()};
  while (!Nodes.empty()) {
    TBaseTreeNodeKv* Node = Nodes.back();
    Nodes.pop_back();
    if (!Node) continue;
    static_cast<TDBGridMultiTitleNodeKv*>(Node)->FDrawn = false;
    for (Integer I = Node->GetCount() - 1; I >= 0; --I) Nodes.push_back(Node->GetItem(I));
  }
  // 3
  TDBGridColumnsKv* Columns = GetColumns();
  bool Duplicates = false;
  for (Integer I = 0; I < Columns->GetCount() && !Duplicates; ++I) Duplicates = Columns->GetColumn(I)->GetHideDuplicates();
  if (Duplicates)
    for (Integer I = 0; I < Columns->GetCount(); ++I)
      Columns->GetColumn(I)->GetCheckedDuplicates().assign(size_t(VisibleDataRowCount() + 2), false);
  // 4 (the empty-data info paints itself over the grid in its own part); the grid-wide line facts
  // are taken once for the paint, and again by a nested one.
  struct TLineFactsScope {
    TCustomDBGridKv* Grid;
    bool SavedOn;
    ~TLineFactsScope() {
      Grid->FPaintLineFactsOn = SavedOn;
      Grid->FPaintLineFactsTaken = false;
    }
  } LineFacts{this, FPaintLineFactsOn};
  FPaintLineFactsOn = true;
  FPaintLineFactsTaken = false;
  TCustomDBAxisGridKv::Paint();
  if (FEmptyDataInfo->Showing()) FEmptyDataInfo->PaintEmptyDataInfo();
}
