// Row heights: the data rows (one record each, fitted to its content with dghAutoFitRowHeight),
// the footer rows and the group footer rows, and what a change of Flat renews.

#include "kvlib/dbgrid/dbgridkv/RowHeights.h"

#include <algorithm>
#include <memory>

#include "framework/DB.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/grids/gridskv/GridFinally.h"

namespace {

// The height of "Wg" in Font, measured on the grid's canvas or, without its handle, on the
// screen's.
Integer TextHeightWg(TCustomDBGridKv* Grid, TFont* Font) {
  TCanvas* Canvas = Grid->GetCanvas();
  if (!Canvas->HandleAllocated()) Canvas = ScreenCanvasKv();
  Canvas->SetFont(Font);
  return Canvas->TextHeight(L"Wg");
}

}  // namespace

Integer DBGridKvGroupFooterAutoHeight(TCustomDBGridKv* Grid, const std::vector<TFont*>& ItemFonts) {
  TDBGridFooterParamsKv* Params = Grid->FooterParams();
  Integer Lines = Params->GetRowLines(), Extra = Params->GetRowHeight();
  Integer Line = Grid->GetOptions().Contains(dgRowLines) ? Grid->GetGridLineWidth() : 0;
  Integer Result = 1;
  for (TFont* Font : ItemFonts) {
    Integer H = TextHeightWg(Grid, Font);
    H = Lines != 0 || Extra != 0 ? H * Lines + Extra : H + (Grid->GetFlat() ? 1 : 3);
    Result = std::max(Result, H + Line);
  }
  return Result;
}

Integer TCustomDBGridKv::CalcLinesHeight(TFont* Font, Integer Lines, Integer ExtraHeight) {
  return ExtraHeight + Lines * GetFontTextHeight(GetCanvas(), Font, false);
}

Integer TCustomDBGridKv::CalcCurRecordRowHeight() {
  Integer Height = FStdDefaultRowHeight;
  if (FOptionsKv.Contains(dghAutoFitRowHeight)) {
    Integer Fitted = -1;
    TDBGridColumnsKv* Columns = GetColumns();
    for (Integer I = 0; I < Columns->GetCount(); ++I)
      if (TColumnKv* Column = Columns->GetColumn(I); Column->TAxisBarKv::GetVisible())
        Fitted = std::max(Fitted, Column->CalcRowHeight());
    if (Fitted >= 0) Height = Fitted;
  }
  if (FOnGetRowHeight) FOnGetRowHeight(this, Height);
  return Height;
}

Integer TCustomDBGridKv::CalcDataRowHeight(Integer DataRow) {
  bool Grouping = FDataGrouping->IsGroupingWorks();
  if (!GetDataLink()->GetActive() || (!FOptionsKv.Contains(dghAutoFitRowHeight) && !Grouping))
    return FStdDefaultRowHeight;
  TDBGridKvInstantReadScope Read(this, DataRow);
  if (Grouping)
    if (Integer Height = GroupTreeInstantReadRowHeight(); Height > 0) return Height;
  return CalcCurRecordRowHeight();
}

void TCustomDBGridKv::UpdateDataRowHeight(Integer DataRow) {
  Integer Row = DataRow + GetTopDataOffset();
  if (DataRow < 0 || Row >= GetRowCount()) return;
  Integer Height = CalcDataRowHeight(DataRow);
  if (FRowDetailPanel->GetActive() && FRowDetailPanel->GetVisible() && Row == GetRow())
    Height += FRowDetailPanel->GetHeight();
  // The heights above count the row line already (the standard height does): adding it again
  // would make a refitted row one line taller than its neighbours.
  SetRowHeights(Row, std::max(Height, 0));
}

void TCustomDBGridKv::UpdateAllGridDataRowHeights() {
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DataSet = Link->GetDataSet();
  Integer Top = GetTopDataOffset();
  if (!Link->GetActive() || !IsMemTableDataSet() || !DataSet || DataSet->IsEmpty()) {
    if (Top < GetRowCount()) SetRowHeights(Top, FStdDefaultRowHeight);
    return;
  }
  // Without fitted rows, groups or an open detail panel every row takes the standard height: when
  // they all have it already, the pass would change nothing, and a million records are not walked
  // on every move of the dataset. Rows added since take the default height.
  const bool AllStandard = !FOptionsKv.Contains(dghAutoFitRowHeight) && !FDataGrouping->IsGroupingWorks() &&
                           !(FRowDetailPanel->GetActive() && FRowDetailPanel->GetVisible());
  if (AllStandard && FDataRowHeightsStandard && FDataRowHeightsStandardHeight == FStdDefaultRowHeight &&
      TCustomGridKv::GetDefaultRowHeight() == FStdDefaultRowHeight)
    return;
  Integer Count = std::min(InstantReadRecordCount(), GetRowCount() - Top);
  RefitDataRows([&](bool& Changed) {
    bool Standard = AllStandard;
    for (Integer I = 0; I < Count; ++I) {
      Integer Old = GetRowHeights(Top + I);
      UpdateDataRowHeight(I);
      const Integer New = GetRowHeights(Top + I);
      Changed = Changed || New != Old;
      Standard = Standard && New == FStdDefaultRowHeight;
    }
    // Set after the walk: its own height changes clear it.
    FDataRowHeightsStandard = Standard && Count == GetRowCount() - Top;
    FDataRowHeightsStandardHeight = FStdDefaultRowHeight;
    FGroupRowHeightsWalkedRows = FDataGrouping->IsGroupingWorks() && Count == GetRowCount() - Top ? GetRowCount() : -1;
  });
}

void TCustomDBGridKv::RefitDataRows(const std::function<void(bool& Changed)>& Refit) {
  // One paint lock and one layout block for the whole pass, the canvas font saved once: the
  // base grid takes the heights one by one and renews its row positions once, when read. The
  // block ends without a layout pass of its own (the pass would fit every row again): the
  // columns' end of update asks for one although no column changed, and that request is
  // dropped; a layout asked for meanwhile still runs. The scroll bars follow the new heights,
  // and a pass that changed no height renews and repaints nothing.
  bool Changed = false;
  LockPaint();
  TGridFinallyKv Unlock([this] { UnlockPaint(); });
  BeginUpdate();
  TGridFinallyKv EndOuter([this, &Changed] {
    EndUpdate();
    if (Changed) UpdateScrollBars();
  });
  BeginLayout();
  TGridFinallyKv EndBlock([this] {
    bool Asked = FLayoutChangedInUpdateLock;
    EndLayoutQuiet();
    FLayoutChangedInUpdateLock = Asked;
  });
  TCanvas* Canvas = GetCanvas();
  HDC Borrowed = nullptr;
  if (!HandleAllocated()) {
    Borrowed = ::GetDC(nullptr);
    Canvas->SetHandle(Borrowed);
  }
  auto SavedFont = std::make_unique<TFont>();
  SavedFont->Assign(Canvas->GetFont());
  TGridFinallyKv Restore([Canvas, Borrowed, &SavedFont] {
    if (Borrowed) {
      Canvas->SetHandle(nullptr);
      ::ReleaseDC(nullptr, Borrowed);
    }
    Canvas->GetFont()->Assign(SavedFont.get());
  });
  {
    FRefittingAllRows = true;
    TGridFinallyKv Done([this] { FRefittingAllRows = false; });
    Refit(Changed);
  }
  if (Changed) Invalidate();
}

void TCustomDBGridKv::UpdateGroupedRows() {
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  const std::vector<TGridGroupDataTreeKv::TFlatEditKv>& Edits = Tree->GetFlatEdits();
  Integer Top = GetTopDataOffset();
  Integer After = Tree->GetFlatVisibleCount(), Before = After;
  for (const TGridGroupDataTreeKv::TFlatEditKv& Edit : Edits) Before -= Edit.Count;
  // The fewest rows on the way (the grid keeps one row at least).
  Integer Least = Before;
  for (Integer Rows = Before; const TGridGroupDataTreeKv::TFlatEditKv& Edit : Edits) Least = std::min(Least, Rows += Edit.Count);
  // The rows must be the flat list's as it was before the changes, and the list hold rows all the
  // way (an empty list shows one empty row); a shown detail panel sits on the current row, which
  // the changes may have moved.
  const bool Follows = FDataGrouping->IsGroupingWorks() && !GetLoading() && Tree->FlatEditsKnown() && Least > 0 &&
                       FIntMemTable && FIntMemTable->InstantReadRowCount() > 0 &&
                       GetFixedRowCount() == Top && GetRowCount() == Top + Before &&
                       !(FRowDetailPanel->GetActive() && FRowDetailPanel->GetVisible());
  if (!Follows) {
    UpdateGroupedRowCount();
    return;
  }
  // The rows that came, as runs of the list as it is now: each later change moves or cuts them.
  struct TRun {
    Integer Start, Count;
  };
  std::vector<TRun> Came;
  const bool Walked = FGroupRowHeightsWalkedRows == GetRowCount();
  TGridAxisDataKv* Axis = GetVertAxis();
  BeginBoundariesUpdate();
  {
    TGridFinallyKv End([this] { EndBoundariesUpdate(); });
    for (const TGridGroupDataTreeKv::TFlatEditKv& Edit : Edits) {
      std::vector<TRun> Moved;
      if (Edit.Count > 0) {
        for (const TRun& R : Came) {
          if (R.Start >= Edit.Index)
            Moved.push_back({R.Start + Edit.Count, R.Count});
          else if (R.Start + R.Count <= Edit.Index)
            Moved.push_back(R);
          else {
            Moved.push_back({R.Start, Edit.Index - R.Start});
            Moved.push_back({Edit.Index + Edit.Count, R.Start + R.Count - Edit.Index});
          }
        }
        Moved.push_back({Edit.Index, Edit.Count});
        Axis->InsertRolCels(Edit.Index, Edit.Count);
      } else {
        Integer From = Edit.Index, To = Edit.Index - Edit.Count;
        for (const TRun& R : Came) {
          if (Integer E = std::min(R.Start + R.Count, From); E > R.Start) Moved.push_back({R.Start, E - R.Start});
          if (Integer S = std::max(R.Start, To); S < R.Start + R.Count) Moved.push_back({S + Edit.Count, R.Start + R.Count - S});
        }
        Axis->DeleteRolCels(Edit.Index, -Edit.Count);
      }
      Came = std::move(Moved);
    }
  }
  // The new rows and the rows of the groups whose records changed take their heights; the rest
  // keep theirs.
  if (HandleAllocated())
    RefitDataRows([&](bool& Changed) {
      auto Refit = [&](Integer DataRow) {
        Integer Old = GetRowHeights(Top + DataRow);
        UpdateDataRowHeight(DataRow);
        Changed = Changed || GetRowHeights(Top + DataRow) != Old;
      };
      for (const TRun& R : Came)
        for (Integer I = R.Start; I < R.Start + R.Count; ++I) Refit(I);
      for (TGroupDataTreeNodeKv* Group : Tree->GetFlatTouched())
        if (Integer I = Tree->IndexOfVisibleNode(Group); I >= 0) Refit(I);
    });
  // A walk of every row is still as good as new.
  if (Walked && HandleAllocated()) FGroupRowHeightsWalkedRows = GetRowCount();
  Tree->ResetFlatEdits(true);
  if (HandleAllocated()) RenewBoundaries();
  Invalidate();
}

void TCustomDBGridKv::CheckCurrentCellInRange() {
  // A refit changes heights only, never the cells: the current cell stays, and the grid (with
  // every child window) is repainted once after the pass, not after each of a million rows.
  if (FRefittingAllRows) return;
  TCustomDBAxisGridKv::CheckCurrentCellInRange();
}

void TCustomDBGridKv::UpdateAllDataRowHeights() {
  if (GetLoading() || !HandleAllocated()) return;
  if (FDataGrouping->IsGroupingWorks()) GroupTreeUpdateAllDataRowHeights();
  UpdateAllGridDataRowHeights();
  UpdateGroupFooterRowHeights();
  UpdateFooterRowHeights();
}

void TCustomDBGridKv::UpdateFooterRowHeights() {
  if (!HandleAllocated()) return;
  TDBGridFooterParamsKv* Params = FFooterParams.get();
  std::vector<Integer>& Heights = Params->CalculatedRowHeights();
  Heights.assign(size_t(std::max(FFooterRowCount, 0)), 0);
  TFont* Font = GetFooterFont();
  Integer Lines = Params->GetRowLines(), Extra = Params->GetRowHeight();
  for (Integer& Height : Heights) {
    if (Lines != 0 || Extra != 0)
      Height = CalcLinesHeight(Font, Lines, Extra);
    else if (Font->GetSize() == GetFont()->GetSize())
      Height = FStdDefaultRowHeight;
    else
      Height = TextHeightWg(this, Font) + GetInterlinear();
  }
}

void TCustomDBGridKv::UpdateGroupFooterRowHeights() {
  if (!HandleAllocated()) return;
  TGridDataGroupFootersKv* Footers = FDataGrouping->GetFooters();
  for (Integer I = 0; I < Footers->GetVisibleItemsCount(); ++I)
    Footers->GetVisibleFooter(I)->SetAutoCalcHeight(GroupFooterRowHeight(Footers->GetVisibleFooter(I)));
}

void TCustomDBGridKv::FlatChanged() {
  TCustomDBAxisGridKv::FlatChanged();
  FStdDefaultRowHeight = CalcStdDefaultRowHeight();
  FColWidthsChanged = true;
  RecreateWnd();
  LayoutChanged();
  UpdateAllDataRowHeights();
}

// A row sized by hand is no longer known to be standard, nor are the grouped rows a fresh walk.
void TCustomDBGridKv::CelLenChanged(TGridAxisDataKv* Axis, Integer Index, Integer OldLen) {
  if (Axis == GetVertAxis()) {
    FDataRowHeightsStandard = false;
    FGroupRowHeightsWalkedRows = -1;
  }
  TCustomDBAxisGridKv::CelLenChanged(Axis, Index, OldLen);
}
