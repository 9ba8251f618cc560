// The layout pass and what renews it: the data link opening and closing, the dataset scrolling,
// loading, rescaling, removed components, the data source, the option setters and the indicator.

#include "kvlib/dbgrid/dbgridkv/Layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// ---- The arithmetic ------------------------------------------------------------------------------

Integer DBGridKvRound(Extended X) { return Integer(std::nearbyint(X)); }

// Builds the widest record number as a run of zeros, which the indicator measures to size itself.
// A count of 12345 gives "00000"; zero or a negative count still gives one digit.
String DBGridKvRecNoSampleText(Integer RecordCount) {
  Integer Digits = 1;
  for (Integer N = RecordCount; N >= 10; N /= 10) ++Digits;
  return String(size_t(std::min<Integer>(Digits, 102)), L'0');
}

// Rounds a row height to whole text lines plus the margin and reports the line count. With height
// 40, text 13 and margin 4 the body is 36: two lines and 10 pixels over. As 10 is more than half a
// line, a third is added and the height becomes 43. Height 33 leaves only 3 over and gives two
// lines, 30.
Integer DBGridKvFitRowHeightToText(Integer RowHeight, Integer TextHeight, Integer Margin, Integer& Lines) {
  // Without a text height the division below would fail, so the row height is handed back as it
  // came, with no lines counted.
  if (TextHeight <= 0) {
    Lines = 0;
    return RowHeight;
  }
  Integer Body = std::max(RowHeight - Margin, 0);
  Integer N = Body / TextHeight, R = Body % TextHeight;
  // A body lower than one line still gets one, however small the remainder, so a fitted row can
  // show some text.
  Integer Fitted = (R > TextHeight / 2 || N == 0 ? N + 1 : N) * TextHeight + Margin;
  Lines = (Fitted - Margin) / TextHeight;
  return Fitted;
}

// A limit of zero or less means no limit. The minimum is tested first and so wins when the two
// contradict: width 50 with minimum 100 and maximum 80 gives 100.
Integer DBGridKvClampWidth(Integer Width, Integer MinWidth, Integer MaxWidth) {
  if (MinWidth > 0 && Width < MinWidth) return MinWidth;
  if (MaxWidth > 0 && MaxWidth < Width) return MaxWidth;
  return Width;
}

// Shares the room among the auto-fit columns in proportion to InitWidth, round by round. Take
// weights 100 and 300 in a room of 800, the second column limited to 500: the first round offers
// 200 and 600, the second column is held at 500 and leaves the sharing, and the next round gives
// the first column the remaining 300.
void DBGridKvFitWidths(std::vector<TDBGridKvAutoFitColumn>& Columns, Integer Room, Integer Reserved) {
  for (TDBGridKvAutoFitColumn& C : Columns) C.NotInWidthRange = false;
  auto Fits = [](const TDBGridKvAutoFitColumn& C) { return C.AutoFit && !C.NotInWidthRange; };
  Integer Avail = 0, Sum = 0;
  bool Fitted = false;
  // A round that holds a column at its limit takes it out of the sharing, so as many rounds as
  // there are columns are enough and the loop cannot run on.
  for (size_t Round = 0; Round < Columns.size(); ++Round) {
    Integer AutoSum = 0, FixedSum = 0;
    for (const TDBGridKvAutoFitColumn& C : Columns) {
      if (Fits(C))
        AutoSum += C.InitWidth;
      else
        FixedSum += C.Width;
    }
    // Without weight nothing can be shared: the widths stay (MulDiv would answer -1).
    if (AutoSum <= 0) break;
    // Each subtraction stops at zero, so a room too small for the fixed columns gives shares of
    // zero, which the clamp then raises to the minimum widths.
    Avail = std::max(std::max(Room - FixedSum, 0) - Reserved, 0);
    Fitted = true;
    Sum = 0;
    bool Clamped = false;
    for (TDBGridKvAutoFitColumn& C : Columns) {
      if (!Fits(C)) continue;
      // The weight is InitWidth and not the current Width, so repeated fits to a changing window
      // do not build rounding on rounding.
      Integer Share = ::MulDiv(C.InitWidth, Avail, AutoSum);
      C.Width = DBGridKvClampWidth(Share, C.MinWidth, C.MaxWidth);
      // A column held at its limit counts with the fixed ones from the next round on, and the
      // others divide what it took or left.
      if (C.Width != Share) {
        C.NotInWidthRange = true;
        Clamped = true;
      }
      Sum += C.Width;
    }
    if (!Clamped) break;
  }
  // No round found any weight to share, so Avail and Sum mean nothing and the widths stay as they
  // were passed in.
  if (!Fitted) return;
  // What rounding left over goes one pixel a column, from the last one back.
  Integer Diff = Avail - Sum;
  // One walk is enough because rounding costs less than a pixel a column. Three equal columns in
  // 100 pixels get 33 each, and the last one becomes 34.
  for (size_t I = Columns.size(); I-- > 0 && Diff != 0;) {
    TDBGridKvAutoFitColumn& C = Columns[I];
    if (!Fits(C) || C.Width <= 0) continue;
    Integer Old = C.Width;
    C.Width = DBGridKvClampWidth(Old + (Diff > 0 ? 1 : -1), C.MinWidth, C.MaxWidth);
    // Diff shrinks by what the clamp let through, so a column already at its limit leaves the
    // pixel to the one before it.
    Diff -= C.Width - Old;
  }
}

// Scales the running total and takes each width as the difference of two scaled totals, so
// rounding errors do not add up. Three widths of 5 scaled by 3/2 have totals 8, 15 and 23 and
// become 8, 7 and 8; rounded one by one they would come to 24.
void DBGridKvScaleWidths(std::vector<Integer>& Widths, Integer M, Integer D) {
  if (D <= 0) return;
  Integer S = 0, P = 0;
  for (Integer& W : Widths) {
    S += W;
    Integer Scaled = ::MulDiv(S, M, D);
    W = Scaled - P;
    P = Scaled;
  }
}

// ---- The layout pass ------------------------------------------------------------------------------

void TCustomDBGridKv::InternalLayout() {
  // While the form is being read the columns and options are incomplete, and during destruction
  // there is nothing left to lay out.
  if (GetLoading() || GetDestroying()) return;
  // 1: the boundaries are renewed where the pass needs them, and only when it changed what they
  // follow (each renewal moves the scroll bars and repaints the whole grid).
  TGridOutBoundaryDataKv* Out = GetOutBoundaryData();
  // Remembered to see at the end whether this pass changed the indents it was calculated with. If
  // it did, another pass is deferred, which ends the chain once the indents hold still.
  Integer OldIndents = Out->GetLeftIndent() + Out->GetRightIndent();
  FColWidthsChanged = false;
  {
    // Painting stays locked through step 13, so the half-done states between the steps are not
    // drawn. The lock ends with this block, before step 14 can ask for another pass.
    LockPaint();
    TGridFinallyKv Unlock([this] {
      UnlockPaint();
      UpdateScrollBars();
    });
    {
      // This inner block ends before the columns are fitted, because the fit reads the client
      // width and needs boundaries that already reflect the new columns and row height.
      BeginBoundariesUpdate();
      TGridFinallyKv End([this] { EndBoundariesUpdate(); });
      // 2, 3
      FIndicatorOffset = IndicatorColumnVisible() ? 1 : 0;
      TCustomDBAxisGridKv::InternalLayout();
      TDBGridColumnsKv* Columns = GetColumns();
      FVisibleColumns->Clear();
      // The qualified call asks for TAxisBarKv's own answer on visibility. LayoutColumnCounts and
      // EditButtonHeightChanged ask the same way, so that the lists, the counts and the cell
      // widths agree on which columns show.
      for (Integer I = 0; I < Columns->GetCount(); ++I)
        if (Columns->GetColumn(I)->TAxisBarKv::GetVisible()) {
          FVisibleAxisBars->Add(Columns->GetColumn(I));
          FVisibleColumns->Add(Columns->GetColumn(I));
        }
      // 5: the row panel's placements follow the columns, once per pass
      if (FGridRowPanel->GetActive() && HandleAllocated()) {
        FExtraFirstColumnWidth = CalcExtraFirstColumnWidth();
        Columns->RelayoutCellsInRowPanel();
      }
      // 4, 6
      LayoutColumnCounts();
      // 7, 8
      CalcDefaultRowHeight();
      // The first sizing of the grid's cells. FitColWidthsToClient reads the indicator's width
      // back from the grid when the row panel is active, so it has to be set by then.
      EditButtonHeightChanged();
    }
    // 9: fitted to the client width as the columns now leave it
    if (AutoFitColWidthsActive() && HandleAllocated()) {
      RenewBoundaries();
      FitColWidthsToClient();
    }
    // 10
    if (FOptions.Contains(dgTitles)) CalcTitleRowHeight();
    // 11 (grouped, a pass that only follows a move of the dataset finds every row as the last walk
    // left it: the group rows change with the tree, which walks them itself, or with settings that
    // walk them; a million rows are not walked again on every move)
    if (HandleAllocated()) {
      BeginBoundariesUpdate();
      TGridFinallyKv End([this] { EndBoundariesUpdate(); });
      // Each condition rules out something that would make the walked heights stale: another row
      // count, another standard height, heights fitted to content, or an open detail panel. If one
      // fails, the rows are walked again.
      const bool GroupRowsKnown = FDataGrouping->IsGroupingWorks() && FGroupRowHeightsWalkedRows == GetRowCount() &&
                                  FDataRowHeightsStandardHeight == FStdDefaultRowHeight &&
                                  !FOptionsKv.Contains(dghAutoFitRowHeight) && !FRowDetailPanel->GetVisible();
      if (!GroupRowsKnown) UpdateAllGridDataRowHeights();
      // The second run passes on the widths the fit may have just given the columns; the first run
      // was made with the earlier ones.
      EditButtonHeightChanged();
      UpdateFooterRowHeights();
    }
    // 12
    Int64 OldLeft = GetLeftPos();
    UpdateRowCount();
    // With whole rows selected, the horizontal position from before the row count changed is put
    // back, so the view does not jump sideways when the current cell moves.
    if (FOptions.Contains(dgRowSelect)) SetLeftPos(OldLeft);
    // 13 (the end of the layout block renews the boundaries once more, which repaints the grid)
    UpdateRowDetailPanel();
    UpdateActive();
    // Columns freed since the last pass leave the column selection (an emptied one becomes none).
    if (FSelection->GetSelectionType() == gstColumns) FSelection->Refresh();
    // The filter editor is placed last, when the columns and rows around it have their final
    // sizes.
    UpdateFilterEditor();
  }
  // 14
  if (Out->GetLeftIndent() + Out->GetRightIndent() != OldIndents) DeferLayout();
}

// Turns the column collection into the grid's counts. Ten columns with the indicator, two frozen
// and one trailing give three fixed columns (the indicator and the frozen two), a column count of
// 10, which leaves the trailing one out, and one contra column.
void TCustomDBGridKv::LayoutColumnCounts() {
  TDBGridColumnsKv* Columns = GetColumns();
  Integer Count = Columns->GetCount();
  // The first and last visible column of the frozen ones, of those that scroll (past the frozen
  // ones, before the trailing ones) and of the trailing ones.
  Integer FrozenEnd = std::clamp(FFrozenCols, 0, Count), ScrollEnd = std::max(Count - FContraColCount, FrozenEnd);
  // Both answers stay null for a range without a visible column, and the null pair is passed on,
  // so a column from an earlier pass does not remain as first or last.
  auto Visible = [Columns](Integer From, Integer To, TColumnKv*& First, TColumnKv*& Last) {
    First = Last = nullptr;
    for (Integer I = From; I < To; ++I)
      if (TColumnKv* C = Columns->GetColumn(I); C->TAxisBarKv::GetVisible()) {
        if (!First) First = C;
        Last = C;
      }
  };
  TColumnKv *First, *Last;
  Visible(0, FrozenEnd, First, Last);
  Columns->SetFrozenVisibleColumns(First, Last);
  Visible(FrozenEnd, ScrollEnd, First, Last);
  Columns->SetScrollVisibleColumns(First, Last);
  Visible(ScrollEnd, Count, First, Last);
  Columns->SetContraVisibleColumns(First, Last);

  Integer Frozen = 0, Contra = 0;
  // Frozen and trailing columns count only with an open dataset or customized columns; otherwise
  // both stay zero.
  if (Count > 0 && (GetDataLink()->GetActive() || Columns->GetState() == csCustomized)) {
    // One column is always left to scroll. With three columns and five asked to be frozen, two are
    // frozen and no room remains for a trailing one.
    Frozen = std::min(FFrozenCols, Count - 1);
    Contra = FContraColCount < Count - Frozen ? FContraColCount : Count - Frozen - 1;
  }
  // The frozen count drops to zero before the other counts change and is set last, so that it is
  // not measured against fixed and total counts that are still on their way.
  SetFrozenColCount(0);
  SetFixedColCount(Frozen + FIndicatorOffset);
  // A grid keeps at least one scrolling column, also without columns.
  Integer Cols = Count + FIndicatorOffset - FContraColCount > 0 ? Count + FIndicatorOffset - Contra : 1;
  SetColCount(std::max(Cols, Frozen + FIndicatorOffset + 1));
  TCustomGridKv::SetContraColCount(Contra);
  SetFrozenColCount(Frozen);
}

// Settles the standard height of a data row and what follows from it: the editor button, word wrap
// and the height of single-level titles. CalcTitleRowHeight runs later and may replace that title
// height.
void TCustomDBGridKv::CalcDefaultRowHeight() {
  TDBGridKvTextMeasure Measure;
  TDBGridKvFontHeights Font = Measure.Heights(GetFont());
  Integer Margin = (GetFlat() ? 1 : 3) + (FOptions.Contains(dgRowLines) ? GetGridLineWidth() : 0);
  Integer Height, TextHeight;
  // A row height in pixels and a number of lines add up: 4 pixels and two lines of 16 give 36.
  // With neither set, the height is one line of text and the margin.
  if (FNewRowHeight > 0 || FRowLines > 0) {
    Height = FNewRowHeight + FRowLines * Font.LineHeight;
    TextHeight = Font.LineHeight;
  } else {
    Height = Font.TextHeight + Margin;
    TextHeight = Font.TextHeight;
  }
  if (FOptionsKv.Contains(dghFitRowHeightToText)) {
    Integer Lines = 0;
    Height = DBGridKvFitRowHeightToText(Height, Font.TextHeight, Margin, Lines);
    // Kept as margin and whole lines, so that the next pass measures the same height.
    FRowLines = Lines;
    FNewRowHeight = Margin;
  }
  // A panel row is as high as its master cell and the grid's line under it.
  if (FGridRowPanel->GetActive() && FGridMasterCellHeight > 0) {
    Height = FGridMasterCellHeight + GetHorzLineWidth();
    FColWidthsChanged = true;
  }
  FStdDefaultRowHeight = Height;
  FStdDefaultTextHeight = TextHeight;
  FInplaceEditorButtonHeight = InplaceEditorButtonHeightFor(Height, FInplaceEditorButtonWidth, GetFlat());
  FSTFilter->UpdateInplaceEditorButtonHeight();
  // Text wraps only where the row is higher than one line with its spacing: for a line of 16 and a
  // spacing of 4, a row of 20 does not wrap and a row of 21 does.
  FAllowWordWrap = GetInterlinear() + Font.LineHeight < Height;
  // The tallest title font decides, with hidden columns counted too, so showing a column does not
  // change the height. Without columns the grid's own title font stands in.
  if (FOptions.Contains(dgTitles) && !IsUseMultiTitle()) {
    TDBGridKvFontHeights Title{};
    TDBGridColumnsKv* Columns = GetColumns();
    if (Columns->GetCount() == 0) Title = Measure.Heights(GetTitleFont());
    for (Integer I = 0; I < Columns->GetCount(); ++I)
      Title.TextHeight = std::max(Title.TextHeight, Measure.Heights(Columns->GetColumn(I)->GetTitle()->GetFont()).TextHeight);
    FTitleRowHeight = Title.TextHeight + GetInterlinear();
  }
}

void TCustomDBGridKv::FitColWidthsToClient() {
  if (FGridRowPanel->GetActive()) {
    // In the row panel the columns share the room by their placements, so the collection does the
    // fitting and only needs the width left beside the indicator.
    Integer Room = GetGridClientWidth() - (IndicatorColumnVisible() ? GetColWidths(0) : 0) -
                   (FOptions.Contains(dgColLines) ? 1 : 0);
    GetColumns()->FixupAutoFitColWidths(Room);
    return;
  }
  std::vector<TDBGridKvAutoFitColumn> Fit;
  std::vector<TColumnKv*> Of;
  for (Integer I = 0; I < FVisibleColumns->Count(); ++I) {
    auto* C = static_cast<TColumnKv*>(FVisibleColumns->GetColumn(I));
    Fit.push_back({C->GetInitWidth(), C->GetWidth(), C->GetMinWidth(), C->GetMaxWidth(), C->GetAutoFitColWidth()});
    Of.push_back(C);
  }
  bool ColLines = FOptions.Contains(dgColLines);
  bool Indicator = IndicatorColumnVisible();
  // Reserved is what the grid adds to the columns' own widths: a line for each column, the extra
  // part of the first one, and the indicator with its line. Left out, the columns would overrun
  // the client area by that much.
  Integer Reserved = FExtraFirstColumnWidth + (ColLines ? Integer(Fit.size()) : 0);
  if (Indicator) Reserved += CalcIndicatorColWidth() + (ColLines ? 1 : 0);
  // Below FMinAutoFitWidth the columns stop shrinking with the window, and the grid scrolls
  // sideways instead.
  DBGridKvFitWidths(Fit, std::max(FMinAutoFitWidth, GetGridClientWidth()), Reserved);
  for (size_t I = 0; I < Fit.size(); ++I) {
    Of[I]->SetNotInWidthRange(Fit[I].NotInWidthRange);
    // Columns outside the fitting keep their width, and an unchanged width is not set again, so a
    // fit that finds everything in place changes nothing.
    if (Of[I]->GetAutoFitColWidth() && Of[I]->GetWidth() != Fit[I].Width) Of[I]->SetWidth(Fit[I].Width);
  }
}

// The sources are tried in rising order of precedence: the title parameters, then the multi-level
// tree, then the row panel. When none applies, the height from CalcDefaultRowHeight stands.
void TCustomDBGridKv::CalcTitleRowHeight() {
  TDBGridTitleParamsKv* Params = TitleParams();
  if (Params->GetRowHeight() > 0 || Params->GetRowLines() > 0) {
    TDBGridKvTextMeasure Measure;
    TDBGridKvFontHeights Tallest{};
    TDBGridColumnsKv* Columns = GetColumns();
    if (Columns->GetCount() == 0) Tallest = Measure.Heights(GetTitleFont());
    for (Integer I = 0; I < Columns->GetCount(); ++I) {
      TDBGridKvFontHeights H = Measure.Heights(Columns->GetColumn(I)->GetTitle()->GetFont());
      // The measures are taken over as a pair, so the line height used below belongs to the font
      // with the tallest text.
      if (H.TextHeight > Tallest.TextHeight) Tallest = H;
    }
    // Two title lines of 16 with a row height of 5 and row lines on give 2 * 16 + 2 + 5 + 1 = 40.
    FTitleHeightFull = (Params->GetRowLines() > 0 ? Params->GetRowLines() * Tallest.LineHeight + 2 : 0) +
                       Params->GetRowHeight() + (FOptions.Contains(dgRowLines) ? 1 : 0);
    FTitleRowHeight = FTitleHeightFull;
  }
  // Multi-level titles build their tree.
  if (IsUseMultiTitle()) {
    // The tree has to be built before it can be measured, and it is built anew from the columns as
    // this pass found them.
    FHeadTree->CreateFieldTree(this);
    // The row is as high as the measured tree, less the line the title parameters do not draw.
    const Integer Total = CalcMultiTitleNodeHeights(FHeadTree->GetTitleRoot());
    // A measured tree of 41 gives 40 when both kinds of line are on or both are off, 41 when only
    // the titles have lines, and 39 when only the rows have them. A border in the fill style takes
    // off one more.
    const bool RowLines = FOptions.Contains(dgRowLines), HorzLines = Params->GetHorzLines();
    FTitleRowHeight = Total - 1 + (!RowLines && HorzLines ? 1 : 0) - (RowLines && !HorzLines ? 1 : 0) -
                      (Params->GetBorderInFillStyle() ? 1 : 0);
  }
  // The panel's title row holds the master cell, as its data rows do.
  if (FGridRowPanel->GetActive() && FGridMasterCellHeight > 0) FTitleRowHeight = FGridMasterCellHeight + GetHorzLineWidth();
}

// Asks for a layout that runs later, not inside the pass or the scroll step that found it
// necessary. The update and the layout opened here are left to EndLayoutDeferred to close.
void TCustomDBGridKv::DeferLayout() {
  BeginUpdate();
  BeginLayout();
  EndLayoutDeferred();
}

void TCustomDBGridKv::LayoutChanged() { TCustomDBAxisGridKv::LayoutChanged(); }

// ---- Cell widths and the indicator ---------------------------------------------------------------

void TCustomDBGridKv::EditButtonHeightChanged() {
  // 1
  FExtraFirstColumnWidth = CalcExtraFirstColumnWidth();
  // 2
  StoreInplaceEditorButtonHeights();
  // 3, 4
  TDBGridColumnsKv* Columns = GetColumns();
  Integer Line = GetVertLineWidth();
  // An index outside the grid's present columns is skipped, and a width that already fits is not
  // set again.
  auto SetCell = [this](Integer ACol, Integer Width) {
    if (ACol < GetFullColCount() && GetColWidths(ACol) != Width) SetColWidths(ACol, Width);
  };
  // With the row panel active, one master cell holds all the columns: the first grid column gets
  // its width and the others get zero.
  if (FGridRowPanel->GetActive()) {
    for (Integer I = 0; I < Columns->GetCount(); ++I)
      SetCell(I + FIndicatorOffset, I == 0 ? FGridMasterCellWidth + Line : 0);
  } else {
    // The extra width goes to the first visible column: a width of 100 with 20 extra and a line of
    // 1 makes a cell of 121, while the column's own width stays 100.
    TColumnKv* First = FVisibleColumns->Count() > 0 ? static_cast<TColumnKv*>(FVisibleColumns->GetColumn(0)) : nullptr;
    for (Integer I = 0; I < Columns->GetCount(); ++I) {
      TColumnKv* C = Columns->GetColumn(I);
      if (C->TAxisBarKv::GetVisible())
        SetCell(I + FIndicatorOffset, C->GetWidth() + (C == First ? FExtraFirstColumnWidth : 0) + Line);
      else
        SetCell(I + FIndicatorOffset, HiddenColumnWidth());
    }
  }
  // 5
  if (FIndicatorOffset > 0 && HandleAllocated()) {
    // The width is kept without its line, as CheckIndicatorColWidthChanged compares it with a new
    // result of the same calculation.
    Integer Width = CalcIndicatorColWidth();
    SetCell(0, Width + Line);
    FRecNoTextWidth = Width;
  }
  // 6
  FLastVisibleCol = -1;
  // Searched from the right over the trailing columns too; the result stays -1 when every column
  // has no width.
  for (Integer I = GetFullColCount() - 1; I >= 0; --I)
    if (GetColWidthWithoutLine(I) > 0) {
      FLastVisibleCol = I;
      break;
    }
}

// Any one of the three options is enough to give the grid its column 0, and FIndicatorOffset is
// derived from this answer.
bool TCustomDBGridKv::IndicatorColumnVisible() {
  return FOptions.Contains(dgIndicator) || FOptionsKv.Contains(dghShowRecNo) ||
         FIndicatorOptions.Contains(gioShowRowselCheckboxesKv);
}

// Adds up the row mark, the record numbers and the check boxes, each only if its option is on. It
// also renews FRowselCheckboxesWidth, so a call does more than answer.
Integer TCustomDBGridKv::CalcIndicatorColWidth() {
  Integer Width = 0;
  // The mark takes 11 pixels at scale 1 and 22 at scale 2. Halves go to the even number, so a
  // scale of 1.5 gives 16 for 16.5.
  if (FOptions.Contains(dgIndicator)) Width += DBGridKvRound(11 * Extended(GetScaleFactor()));
  if (FOptionsKv.Contains(dghShowRecNo) && GetDataLink()->GetDataSet())
    Width += FCenter ? FCenter->CalcIndicatorRowNumAreaWidth(this) : DefaultCalcIndicatorRowNumAreaWidth();
  FRowselCheckboxesWidth = 0;
  if (FIndicatorOptions.Contains(gioShowRowselCheckboxesKv) && HandleAllocated()) {
    // The smaller size is set on a local copy, which leaves the grid's own font alone.
    TFont Smaller;
    Smaller.Assign(GetFont());
    Smaller.SetSize(Smaller.GetSize() - 1);
    TDBGridKvTextMeasure Measure;
    FRowselCheckboxesWidth = Measure.TextWidth(&Smaller, L"0") + ::GetSystemMetrics(SM_CXMENUCHECK);
    Width += FRowselCheckboxesWidth;
  }
  return Width;
}

// Makes room for the highest record number: 2500 records are measured as "0000" in a font one size
// smaller than the grid's. A closed dataset counts as no records and gets one digit.
Integer TCustomDBGridKv::DefaultCalcIndicatorRowNumAreaWidth() {
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  Integer Records = GetDataLink()->GetActive() && DataSet && DataSet->GetActive() ? DataSet->GetRecordCount() : 0;
  TFont Smaller;
  Smaller.Assign(GetFont());
  Smaller.SetSize(Smaller.GetSize() - 1);
  TDBGridKvTextMeasure Measure;
  Integer Width = Measure.TextWidth(&Smaller, DBGridKvRecNoSampleText(Records)) + 2;
  if (!FOptions.Contains(dgIndicator)) Width += 2;
  return std::max(Width, 11);
}

// Compares the indicator's needed width with the last one kept and stores the new one at once, so
// a second call without a change answers false. Scroll uses it to lay out again when the record
// count has gained a digit.
bool TCustomDBGridKv::CheckIndicatorColWidthChanged() {
  Integer Width = CalcIndicatorColWidth();
  if (Width == FRecNoTextWidth) return false;
  FRecNoTextWidth = Width;
  FSizeChanged = true;
  return true;
}

// Moves the current cell by one as column 0 comes or goes with dgIndicator, so that it stays on
// its data column: data column 2 is grid column 2 without the indicator and 3 with it.
void TCustomDBGridKv::AdjustColForIndicator(TDBGridOptions OldOptions) {
  bool Was = OldOptions.Contains(dgIndicator), Now = FOptions.Contains(dgIndicator);
  Integer Col = GetCol();
  if (!Was && Now) {
    if (Col < GetColCount() - TCustomGridKv::GetContraColCount() - 1) MoveCurrentCell(Col + 1, GetRow(), false, false);
  } else if (Was && !Now) {
    if (Col > GetFixedColCount() - 1) MoveCurrentCell(Col - 1, GetRow(), false, false);
  }
}

// ---- Options ----------------------------------------------------------------------------------------

TGridOptionsKv TCustomDBGridKv::BaseGridOptionsFor(TDBGridOptions Value, TDBGridKvOptions ValueKv) {
  // Builds the base grid's options from the two sets passed in and not from the fields, so
  // SetOptions can use it for a value it has not stored yet. Row sizing comes from
  // FRowSizingAllowed instead of an option.
  TGridOptionsKv Base{goThumbTrackingKv};
  bool Boundaries = GetGridLineParams()->GetGridBoundaries();
  if (Value.Contains(dgRowLines) || Boundaries) Base << goContraHorzBoundaryLineKv;
  if (Value.Contains(dgColLines) || Boundaries) Base << goContraVertBoundaryLineKv;
  if (FRowSizingAllowed) Base << goRowSizingKv;
  if (ValueKv.Contains(dghExtendVertLines)) Base << goExtendVertLinesKv;
  if (Value.Contains(dgTabs)) Base << goTabsKv;
  if (Value.Contains(dgRowSelect)) Base << goRowSelectKv;
  if (Value.Contains(dgEditing)) Base << goEditingKv;
  if (Value.Contains(dgAlwaysShowEditor)) Base << goAlwaysShowEditorKv;
  if (ValueKv.Contains(dghColumnResize)) Base << goColSizingKv;
  if (ValueKv.Contains(dghColumnMove)) Base << goColMovingKv;
  return Base;
}

void TCustomDBGridKv::SyncBaseGridOptions() { SetBaseGridOptions(BaseGridOptionsFor(FOptions, FOptionsKv)); }

// Keeps dgColumnResize equal to dghColumnResize and dghColumnMove together. The set that differs
// from the stored fields leads, so this must run before the new values are stored. Taking away
// dghColumnMove alone clears dgColumnResize but leaves dghColumnResize on.
void TCustomDBGridKv::SyncColumnSizingOptions(TDBGridOptions& NewOptions, TDBGridKvOptions& NewOptionsKv) {
  auto Both = [](TDBGridKvOptions O) { return O.Contains(dghColumnResize) && O.Contains(dghColumnMove); };
  bool ResizeNow = NewOptions.Contains(dgColumnResize), ResizeWas = FOptions.Contains(dgColumnResize);
  if (ResizeNow && !ResizeWas) {
    NewOptionsKv << dghColumnResize << dghColumnMove;
  } else if (!ResizeNow && ResizeWas) {
    NewOptionsKv >> dghColumnResize >> dghColumnMove;
  } else if (Both(NewOptionsKv) && !Both(FOptionsKv)) {
    NewOptions << dgColumnResize;
  } else if (!Both(NewOptionsKv) && Both(FOptionsKv)) {
    NewOptions >> dgColumnResize;
  }
  // Loaded passes both sets unchanged, so no difference can show which one leads; dgColumnResize
  // then turns both of the others on.
  if (NewOptions == FOptions && NewOptionsKv == FOptionsKv && NewOptions.Contains(dgColumnResize))
    NewOptionsKv << dghColumnResize << dghColumnMove;
  // Just the two column flags are changed here; the other base options keep what was set before.
  TGridOptionsKv Base = GetBaseGridOptions();
  if (NewOptionsKv.Contains(dghColumnResize)) Base << goColSizingKv; else Base >> goColSizingKv;
  if (NewOptionsKv.Contains(dghColumnMove)) Base << goColMovingKv; else Base >> goColMovingKv;
  SetBaseGridOptions(Base);
}

void TCustomDBGridKv::SetOptions(TDBGridOptions Value) {
  if (Value == FOptions) return;
  // 1
  if (Value.Contains(dgRowSelect)) Value >> dgEditing >> dgAlwaysShowEditor;
  // Where whole rows are selected, Value has already lost dgEditing and dgAlwaysShowEditor, so the
  // comparisons below see what will really be stored.
  TDBGridOptions Old = FOptions;
  TDBGridKvOptions NewKv = FOptionsKv;
  SetBaseGridOptions(BaseGridOptionsFor(Value, NewKv));
  // 2
  if (Old.Contains(dgMultiSelect) && !Value.Contains(dgMultiSelect)) ClearSelection();
  // 3
  if (!GetLoading()) SyncColumnSizingOptions(Value, NewKv);
  // 4
  FOptions = Value;
  FOptionsKv = NewKv;
  // The indicator options mirror dgIndicator. The field is written directly, because
  // SetIndicatorOptions mirrors the other way and the two setters would call each other.
  if (Value.Contains(dgIndicator))
    FIndicatorOptions << gioShowRowIndicatorKv;
  else
    FIndicatorOptions >> gioShowRowIndicatorKv;
  // 5
  bool Changed = false;
  // Just these options change sizes or what is shown; another one, such as dgTabs, does not cost a
  // layout pass.
  for (TDBGridOption O : {dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColLines, dgRowLines, dgRowSelect,
                          dgAlwaysShowSelection})
    Changed = Changed || Old.Contains(O) != Value.Contains(O);
  if (Changed) {
    // The layout may shift the grid's columns by the indicator, so the selected column is
    // remembered by its index and restored if it came out different.
    Integer Selected = GetSelectedIndex();
    LayoutChanged();
    if (Selected >= 0 && GetSelectedIndex() != Selected) SetSelectedIndex(Selected);
  }
  if (Old.Contains(dgRowLines) != Value.Contains(dgRowLines)) UpdateAllDataRowHeights();
  if (GetEditorMode()) InvalidateEditor();
}

void TCustomDBGridKv::SetOptionsKv(TDBGridKvOptions Value) {
  if (Value == FOptionsKv) return;
  TDBGridKvOptions Old = FOptionsKv;
  // Leaving multiple sorting keeps the first marked column and clears the others. The walk runs
  // from the end because clearing a marker may take the column out of the list.
  if (Old.Contains(dghMultiSortMarking) && !Value.Contains(dghMultiSortMarking))
    for (Integer I = FSortMarkedColumns->Count() - 1; I >= 1; --I)
      if (auto* C = static_cast<TColumnKv*>(FSortMarkedColumns->GetColumn(I))) C->GetTitle()->SetSortMarker(smNoneKv);
  TDBGridOptions NewOptions = FOptions;
  // While loading, the two sets arrive one after the other and cannot be compared yet; Loaded
  // brings them into line once both are read.
  if (!GetLoading()) SyncColumnSizingOptions(NewOptions, Value);
  FOptions = NewOptions;
  FOptionsKv = Value;
  if (Value.Contains(dghShowRecNo))
    FIndicatorOptions << gioShowRecNoKv;
  else
    FIndicatorOptions >> gioShowRecNoKv;
  SyncBaseGridOptions();
  TDBGridLineParamsKv* Lines = GetGridLineParams();
  bool Extend = Value.Contains(dghExtendVertLines);
  // At run time the option moves the empty-space style between none and the gradient, and turning
  // it on leaves another chosen style alone. While loading, the style read from the form stays,
  // except a gradient with the option off.
  if (Extend != Old.Contains(dghExtendVertLines)) {
    TDrawEmptySpaceStyle Style = Lines->GetVertEmptySpaceStyle();
    if (GetLoading()) {
      if (!Extend && Style == dessGradiendKv) Lines->SetVertEmptySpaceStyle(dessNonKv);
    } else if (Extend) {
      if (Style == dessNonKv) Lines->SetVertEmptySpaceStyle(dessGradiendKv);
    } else if (Style != dessNonKv) {
      Lines->SetVertEmptySpaceStyle(dessNonKv);
    }
  }
  if (Old.Contains(dghAutoFitRowHeight) != Value.Contains(dghAutoFitRowHeight)) UpdateAllDataRowHeights();
  LayoutChanged();
}

void TCustomDBGridKv::SetIndicatorOptions(TDBGridKvIndicatorOptions Value) {
  if (Value == FIndicatorOptions) return;
  TDBGridOptions Old = FOptions;
  Integer OldCol = GetCol();
  FIndicatorOptions = Value;
  if (Value.Contains(gioShowRowIndicatorKv))
    FOptions << dgIndicator;
  else
    FOptions >> dgIndicator;
  if (Value.Contains(gioShowRecNoKv))
    FOptionsKv << dghShowRecNo;
  else
    FOptionsKv >> dghShowRecNo;
  // The answer is not needed, since a layout follows in any case; the call renews the kept width
  // and marks the size as changed.
  CheckIndicatorColWidthChanged();
  LayoutChanged();
  if (FOptions != Old) {
    // The new fixed column may have pushed the current cell already: it moves from where it was.
    if (GetCol() != OldCol && OldCol < GetColCount()) FCurCell.X = FAnchorCell.X = OldCol;
    AdjustColForIndicator(Old);
  }
}

// ---- The data link, scrolling and loading -----------------------------------------------------------

void TCustomDBGridKv::LinkActive(bool Value) {
  // A closed dataset cannot check a typed text: filter editing ends as the cell editor's does,
  // what was typed unstored, as when its column goes.
  if (!Value && FFilterEditMode && FFilterEditColumn && !GetDestroying()) FilterEditColumnFreed(FFilterEditColumn);
  FBookmarksStale = true;
  ReleaseSearchFilterOfOtherDataSet();
  // The detail panel belongs to a record of the open dataset, so it closes before the link does
  // its work.
  if (!Value && FRowDetailPanel->GetVisible()) FRowDetailPanel->SetVisible(false);
  UpdateIntMemTable();
  FSelection->LinkActive(Value);
  TDataSource* Source = GetDataSource();
  FSumList->SetDataSet(Source ? Source->GetDataSet() : nullptr);
  if (HasIntMemTable()) {
    if (FDataGrouping->IsGroupingWorks()) SortMarkingChanged();
    if (!GetLoading()) UpdateRowCount();
  }
  // Up to here the selection and the sums follow the link even in a grid that is being destroyed;
  // layout and filtering are no longer worth doing then.
  if (GetDestroying()) return;
  TCustomDBAxisGridKv::LinkActive(Value);
  UpdateScrollBars();
  UpdateIntMemTable();
  // Closing released the search filter; the panel or the filter row still asks for it.
  if (Value && !FFilterObj && !FEventFilterDataSet) UpdateSearchFilterState();
  // Applied while the dataset was closed: the texts are applied now. A text the dataset refuses
  // leaves it filtered as it was, the error shown, and opening goes on.
  if (Value && std::exchange(FFilterApplyWhenOpen, false)) {
    // The flag is already cleared when the filter is applied, so a refused text is not tried again
    // at the next opening.
    try {
      DefaultApplyFilter();
    } catch (const Exception&) {
      if (Application) Application->HandleException(this);
    }
  }
}

void TCustomDBGridKv::SetDataSource(TDataSource* Value) {
  if (Value == GetDataSource()) return;
  // The selection refers to records of the old source, so it is cleared while that source is still
  // connected.
  ClearSelection();
  TCustomDBAxisGridKv::SetDataSource(Value);
  FSumList->SetDataSet(Value ? Value->GetDataSet() : nullptr);
}

// Follows a move of the dataset by Distance records. A grid that reads the view's rows only
// synchronizes its current row; otherwise the pixels already drawn are shifted and just the
// uncovered and changed rows are painted.
void TCustomDBGridKv::Scroll(Integer Distance) {
  // 1, 2
  if (FRowDetailPanel->GetVisible()) FRowDetailPanel->SetVisible(false);
  if (ReadsViewRows()) {
    SyncCurrentRowWithDataSet(Distance);
    FetchRecordsOnDemand();
    return;
  }
  if (!HandleAllocated()) return;
  // The row is validated and the rows scrolled below.
  FAskedRepaint.clear();
  // 3
  TRect OldRect;
  // The current row's rectangle has to be taken before UpdateActive moves the cell; the same call
  // afterwards gives the new row.
  BoxRect(TGridRect{0, GetRow(), GetFullColCount() - 1, GetRow()}, OldRect);
  TAxisGridDataLinkKv* Link = GetDataLink();
  // If the active record lies beyond the present rows, the rows are counted first, as UpdateActive
  // does not move to a row the grid lacks.
  if (Link->GetActiveRecord() >= GetRowCount() - GetTopDataOffset()) UpdateRowCount();
  bool VertBarShowing = FVertScrollBarIsShowing;
  UpdateScrollBars();
  // A scroll bar that appears or vanishes changes the client width, so fitted columns need another
  // pass.
  if (VertBarShowing != FVertScrollBarIsShowing && AutoFitColWidthsActive()) DeferLayout();
  UpdateActive();
  if (FIndicatorOptions.Contains(gioShowRecNoKv) && CheckIndicatorColWidthChanged()) LayoutChanged();
  // 4
  if (IsBackgroundShowing()) {
    Invalidate();
    return;
  }
  TRect NewRect;
  BoxRect(TGridRect{0, GetRow(), GetFullColCount() - 1, GetRow()}, NewRect);
  WinValidateRect(GetHandle(), &OldRect);
  WinInvalidateRect(GetHandle(), &OldRect, false);
  WinInvalidateRect(GetHandle(), &NewRect, false);
  // Distance 0 means the dataset stayed within the rows shown, so repainting the old and the new
  // current row is enough.
  if (Distance == 0) return;
  // The editor is hidden before the pixels move, or it would stay in place over another record.
  // The guard below shows it again when the method ends, after the rows have been painted.
  HideEditor();
  TGridFinallyKv Reshow([this] {
    if (FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
  });
  // After a move longer than the visible rows, nothing already drawn can be used again.
  if (std::abs(Distance) > VisibleDataRowCount()) {
    Invalidate();
  } else {
    Integer Pitch = TCustomGridKv::GetDefaultRowHeight();
    if (FIndicatorOffset > 0 && FSelRow >= 0 && FSelRow < GetRowCount()) InvalidateCell(0, FSelRow);
    TRect Data;
    BoxRect(TGridRect{0, GetTopDataOffset(), GetFullColCount() - 1, GetRowCount() - 1}, Data);
    // A positive Distance moves the rows up: 3 records at a pitch of 20 give -60. The data
    // rectangle is both the part moved and the clip, so the titles above it stay where they are.
    WinScrollWindowEx(GetHandle(), 0, -Pitch * Distance, &Data, &Data, nullptr, nullptr, SW_INVALIDATE);
    if (FIndicatorOffset > 0) InvalidateCell(0, GetRow());
    if (FOptionsKv.Contains(dghHotTrack) && FHotTrackCell.Y >= 0) {
      // The highlighted row moves along with its pixels first; then the mouse position decides
      // which row is highlighted, as the pointer itself has not moved.
      FHotTrackCell.Y -= Distance;
      POINT Cursor{0, 0};
      if (::GetCursorPos(&Cursor)) {
        TPoint Mouse = ScreenToClient(TPoint(Cursor.x, Cursor.y));
        UpdateHotTrack(Mouse.X, Mouse.Y);
      }
    }
    // A value hidden as a repeat of the row above may now stand in the top row, where its
    // predecessor is out of sight. One such column is enough, since the whole row is repainted.
    for (Integer I = 0; I < GetColumns()->GetCount(); ++I)
      if (GetColumns()->GetColumn(I)->GetHideDuplicates()) {
        InvalidateRow(GetTopDataOffset());
        break;
      }
  }
  InvalidateFooter();
  if (GetUpdateLock() == 0) Update();
}

void TCustomDBGridKv::UpdateActive() {
  // A move of the record ends an in-place search, except when the search itself is making the
  // move.
  if (FInplaceSearching && !FInplaceSearchingInProcess) StopInplaceSearch();
  if (ReadsViewRows()) {
    SyncCurrentRowWithDataSet(0);
    return;
  }
  TAxisGridDataLinkKv* Link = GetDataLink();
  if (!Link->GetActive() || !HandleAllocated() || GetLoading()) return;
  Integer Row = Link->GetActiveRecord() + GetTopDataOffset();
  // In the row panel the column is replaced by the first scrolling one, because only that grid
  // column has a width.
  Integer Col = GetCol();
  if (FGridRowPanel->GetActive())
    if (TColumnKv* First = GetColumns()->FirstScrollVisibleColumn()) Col = DataColToGridCol(First->GetIndex());
  // Nothing happens if the cell is already there. A row or column the grid does not have yet is
  // left for a later call, after the counts have been renewed.
  if (Row < GetRowCount() && Col < GetColCount() && (Row != GetRow() || Col != GetCol())) {
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    MoveCurrentCell(Col, Row, false, false);
    InvalidateEditor();
  }
  // An editor showing another text than the field's own is reloaded.
  if (TField* Field = GetSelectedField(); Field && Field->GetText() != GetEditTextValue()) InvalidateEditor();
}

void TCustomDBGridKv::Loaded() {
  // 1
  {
    // Both sets go in as stored, which is the case where SyncColumnSizingOptions fills the finer
    // options in from dgColumnResize.
    TDBGridOptions Options = FOptions;
    TDBGridKvOptions OptionsKv = FOptionsKv;
    SyncColumnSizingOptions(Options, OptionsKv);
    FOptions = Options;
    FOptionsKv = OptionsKv;
  }
  // 2
  TDBGridColumnsKv* Columns = GetColumns();
  if (Columns->GetCount() > 0) {
    // The widths read from the form become the weights for sharing the room, so the first fit
    // keeps the proportions that were designed.
    if (AutoFitColWidthsActive()) {
      Columns->BeginUpdate();
      TGridFinallyKv End([Columns] { Columns->EndUpdate(); });
      for (Integer I = 0; I < Columns->GetCount(); ++I) Columns->GetColumn(I)->SetInitWidth(Columns->GetColumn(I)->GetWidth());
    }
    SetSortMarkedColumns();
  }
  // 3
  TCustomDBAxisGridKv::Loaded();
  FDataGrouping->ResolveLoadingColumnNames();
  if (GetDataSource()) FSumList->ActivateIfReady();
  // 4
  if (GetComponentState().Contains(csDesigning) && FRowDetailPanel->GetActive()) FRowDetailPanel->SetVisible(true);
  // The loaded order follows the panel's placements.
  if (FGridRowPanel->GetActive() && Columns->GetCount() > 0) {
    FExtraFirstColumnWidth = CalcExtraFirstColumnWidth();
    Columns->RelayoutCellsInRowPanel();
    SortColumnsByRowPlacement();
  }
  // 5
  if (TColumnKv* First = Columns->FirstScrollVisibleColumn())
    if (Integer Col = DataColToGridCol(First->GetIndex()); Col < GetColCount()) SetCol(Col);
}

// ---- Rescaling and removed components ---------------------------------------------------------------

void TCustomDBGridKv::ChangeScale(Integer M, Integer D, bool IsDpiChange) {
  TCustomDBAxisGridKv::ChangeScale(M, D, IsDpiChange);
  if (M == D || D == 0) return;
  // Only fonts that do not follow a parent are scaled with this, or a followed font would be
  // scaled twice. MulDiv keeps the sign, so a height of -12 becomes -18 at 3/2.
  auto Scale = [M, D](TFont* Font) { Font->SetHeight(::MulDiv(Font->GetHeight(), M, D)); };
  // 1, 2
  FSortMarkerFont->SetHeight(::MulDiv(-8, M, D));
  if (!FTitleParams->GetParentFont()) Scale(FTitleParams->GetFont());
  if (!FFooterParams->GetParentFont()) Scale(FFooterParams->GetFont());
  // 3
  TDBGridColumnsKv* Columns = GetColumns();
  {
    Columns->BeginUpdate();
    TGridFinallyKv End([Columns] { Columns->EndUpdate(); });
    // The widths are all read before any is set, since DBGridKvScaleWidths needs the whole row to
    // keep its total right.
    std::vector<Integer> Widths;
    for (Integer I = 0; I < Columns->GetCount(); ++I) {
      TColumnKv* C = Columns->GetColumn(I);
      if (C->GetFooter()->GetAssignedValues().Contains(cvFooterFont)) Scale(C->GetFooter()->GetFont());
      for (Integer F = 0; F < C->GetFooters()->GetCount(); ++F)
        if (C->GetFooters()->GetFooter(F)->GetAssignedValues().Contains(cvFooterFont))
          Scale(C->GetFooters()->GetFooter(F)->GetFont());
      Widths.push_back(C->GetWidth());
    }
    if (!FGridRowPanel->GetActive()) {
      DBGridKvScaleWidths(Widths, M, D);
      for (Integer I = 0; I < Columns->GetCount(); ++I) Columns->GetColumn(I)->SetWidth(Widths[size_t(I)]);
    } else {
      Columns->ScaleWidths(M, D);
    }
  }
  // 4 (the search panel's find buttons follow the scale in the search panel's part)
  if (!FDataGrouping->GetParentFont()) Scale(FDataGrouping->GetFont());
  TGridDataGroupLevelsKv* Levels = FDataGrouping->GetGroupLevels();
  for (Integer I = 0; I < Levels->GetCount(); ++I)
    if (!Levels->GetDataGroup(I)->GetParentFont()) Scale(Levels->GetDataGroup(I)->GetFont());
}

void TCustomDBGridKv::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomDBAxisGridKv::Notification(AComponent, Operation);
  if (Operation != opRemove || GetDestroying()) return;
  // These members are tested for null because a notification can arrive while the grid is still
  // being built.
  if (FRowDetailPanel && FRowDetailPanel->GetActiveControl() == AComponent) FRowDetailPanel->SetActiveControl(nullptr);
  if (FTitleParams && AComponent == FTitleParams->GetImages()) FTitleParams->SetImages(nullptr);
  if (FIndicatorTitle && AComponent == FIndicatorTitle->GetDropdownMenu()) FIndicatorTitle->SetDropdownMenu(nullptr);
  if (auto* DataSet = dynamic_cast<TDataSet*>(AComponent)) {
    UpdateIntMemTable();
    if (FSumList && FSumList->GetDataSet() == DataSet) {
      // The sums let go of the dataset before the rows are counted and laid out again, so those
      // steps do not reach into a component that is being removed.
      FSumList->SetDataSet(nullptr);
      UpdateRowCount();
      if (HasIntMemTable()) MTViewEvent(-1, mtViewDataChangedKv, -1);
      LayoutChanged();
    }
  }
}

void TCustomDBGridKv::InvalidateEditor() {
  FInplaceColInRowPanel = -1;
  TCustomDBAxisGridKv::InvalidateEditor();
  if (FFilterEditMode) UpdateFilterEditor();
}

// ---- Small answers ------------------------------------------------------------------------------------

void TCustomDBGridKv::SetRowCount(Integer Value) {
  // The current cell moves to the new last row before the rows shrink: with the cell in row 9 and
  // a count of 6 it goes to row 5. A count of zero leaves no row to move to.
  if (GetRow() >= Value && Value - 1 >= 0 && Value - 1 < GetRowCount()) MoveCurrentCell(GetCol(), Value - 1, false, false);
  TCustomGridKv::SetRowCount(Value);
}

Integer TCustomDBGridKv::VisibleDataRowCount() { return GetVisibleRowCount(); }

// A memory table counts as one here only if FCenter also allows scrolling by the view; otherwise
// the grid treats it like any other dataset.
bool TCustomDBGridKv::IsMemTableDataSet() {
  return TCustomDBAxisGridKv::IsMemTableDataSet() && FCenter && FCenter->GetTryUseViewScroll();
}
