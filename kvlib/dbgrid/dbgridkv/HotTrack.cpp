// The data grid's hover states with their exact repaints, and the small overrides that keep the
// painting current when the selection, the focus or the editing state changes.

#include "kvlib/dbgrid/dbgridkv/HotTrack.h"

#include <algorithm>

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

Integer DBGridKvIndicatorHotButton(Integer X, Integer CellRight, Integer BoxWidth, bool GlyphShown) {
  Integer Right = CellRight - (GlyphShown ? 11 : 0);
  return BoxWidth > 0 && X >= Right - BoxWidth && X < Right ? 1 : -1;
}

bool TCustomDBGridKv::CanHotTrackCell(Integer ACol, Integer ARow) {
  return !(FOptionsKv.Contains(dghHotTrack) && (ACol < 0 || ARow < 0));
}

Integer TCustomDBGridKv::GetCellButtonAt(Integer ACol, Integer ARow, TColumnKv* Column, Integer X, Integer Y) {
  if (!Column || ACol < FIndicatorOffset || ARow < 0) return -1;
  TRect R = CellRect(ACol, ARow, true);
  const TSize Size{R.Width(), R.Height()};
  const TPoint P(X, Y);
  Integer AreaCol = 0, AreaRow = 0;
  const TCellAreaTypeKv Area = GetCellAreaType(ACol, ARow, AreaCol, AreaRow);
  if (Area.VertType == vctTitleKv) {
    TRect Button, TitleRect = R;
    return CheckTitleFilterButtonHit(MakeGridCoord(ACol, ARow), TPoint(R.Left + X, R.Top + Y), Button, Column,
                                     TitleRect)
               ? 0
               : -1;
  }
  if (Area.VertType == vctSubTitleKv) {
    // The filter row's edit button: the right part, as high as the filter's button but not higher
    // than the cell.
    Integer W = FInplaceEditorButtonWidth;
    Integer H = std::min(FSTFilter->GetInplaceEditorButtonHeight(), Size.cy);
    return PointInRectKv(TRect(Size.cx - W, 0, Size.cx, H), P) ? 0 : -1;
  }
  return -1;
}

void TCustomDBGridKv::UpdateHotTrack(Integer X, Integer Y) {
  // 1. While something is tracked or the grid is locked, only the axis grid follows the mouse.
  if (FGridState != gsNormalKv || FDBGridKvState != dgsNormal || FTracking || GetUpdateLock() > 0) {
    TCustomDBAxisGridKv::UpdateHotTrack(X, Y);
    return;
  }
  // 2-4. The hot cell, the in-cell place box and the text bound under the mouse.
  const TGridCoord Old = FHotTrackCell;
  const TGridCoord Cell = MouseCoord(X, Y);
  const bool RowPanel = FGridRowPanel->GetActive() && !GetComponentState().Contains(csDesigning);
  if (RowPanel && Cell.X >= FIndicatorOffset && Cell.Y >= 0) {
    UpdateRowPanelHotTrack(X, Y, Cell);
  } else {
    // The base grids know a panel's hot cell only by its grid column.
    if (RowPanel && FHotTrackCell.X > FIndicatorOffset) FHotTrackCell.X = FIndicatorOffset;
    TCustomDBAxisGridKv::UpdateHotTrack(X, Y);
  }
  const TGridCoord New = FHotTrackCell;
  const bool Changed = Old != New;
  const bool Inside = GetClientRect().Contains(TPoint(X, Y));
  // 5, 6. The hot button of the cell: a filter button, or the indicator's check box. A changed hot
  // cell repaints anyway; an unchanged one repaints when its button changes.
  Integer Button = -1;
  if (Inside && Cell.X >= 0 && Cell.Y >= 0) {
    TRect R = CellRect(Cell.X, Cell.Y, true);
    if (TColumnKv* Column = ColumnOfGridCol(Cell.X))
      Button = GetCellButtonAt(Cell.X, Cell.Y, Column, X - R.Left, Y - R.Top);
    else if (Cell.X < FIndicatorOffset && Cell.Y >= GetTopDataOffset() &&
             FIndicatorOptions.Contains(gioShowRowselCheckboxesKv))
      Button = DBGridKvIndicatorHotButton(X, R.Right, FRowselCheckboxesWidth,
                                          FIndicatorOptions.Contains(gioShowRowIndicatorKv));
  }
  // 7. Outside the client area nothing is hot.
  if (Button != FHotTrackEditButton) {
    FHotTrackEditButton = Button;
    if (!Changed && Cell.X >= 0 && Cell.Y >= 0 && Inside) InvalidateCell(Cell.X, Cell.Y);
  }
  // 8. Whole hot rows.
  if (FOptionsKv.Contains(dghHotTrack) && (FOptionsKv.Contains(dghRowHighlight) || FOptions.Contains(dgRowSelect))) {
    auto InIndicator = [this](const TGridCoord& C) { return C.X >= 0 && C.X < FIndicatorOffset; };
    if (Old.Y != New.Y || InIndicator(Old) != InIndicator(New)) {
      if (Old.Y >= 0 && Old.Y < GetFullRowCount()) InvalidateRow(Old.Y);
      if (New.Y >= 0 && New.Y < GetFullRowCount()) InvalidateRow(New.Y);
    }
  }
  // 10. Title filter buttons that show while the mouse is over the title row.
  if (FOptions.Contains(dgTitles) && FSTFilter->GetFilterButtonDrawTime() == fbdtWhenRowHotKv) {
    const Integer Titles = GetTitleRowCount();
    const bool WasIn = Old.Y >= 0 && Old.Y < Titles, IsIn = New.Y >= 0 && New.Y < Titles;
    if (WasIn != IsIn) {
      InvalidateTitle();
      FMouseInTrackRowRect = IsIn && New.X >= FIndicatorOffset;
    }
  }
}

void TCustomDBGridKv::UpdateRowPanelHotTrack(Integer X, Integer Y, const TGridCoord& Cell) {
  Integer AreaCol = 0, AreaRow = 0;
  const bool DataRow = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow).VertType == vctDataKv;
  TRect ColumnCell;
  TColumnKv* Column = RowPanelColumnAtPoint(X, Y, Cell.Y, !DataRow, &ColumnCell);
  // The hot cell names the panel's column after the indicator; between the columns none is hot.
  const TGridCoord New = MakeGridCoord(Column ? FIndicatorOffset + Column->GetIndex() : -1, Cell.Y);
  if (New != FHotTrackCell) {
    const TGridCoord Old = FHotTrackCell;
    FHotTrackCell = New;
    if (Old.X >= 0 && Old.Y >= 0 && Old.Y < GetFullRowCount())
      InvalidateCell(std::min<Integer>(Old.X, FIndicatorOffset), Old.Y);
    InvalidateCell(FIndicatorOffset, Cell.Y);
    UpdateCellTextBoundsAtPos(TPoint(New.X, New.Y));
    return;
  }
  if (!Column) return;
  // The text bounds lie in the column's own box, after the detail panel's sign where it shows.
  Integer Sign = 0;
  if (TInCellPlaceBoxKv* Box = DataRow ? GetCellPlaceBox(Cell.X, Cell.Y) : nullptr;
      Box && Column->GetIndex() < Box->GetChildCount() && !UseRightToLeftAlignment())
    Sign = Box->GetChildItem(Column->GetIndex())->GetAreaRect().Left - Column->GetRowPlacement().DataCellLeft;
  const Integer OldIndex = FMousePointInCellTextBoundIndex;
  FMousePointInCellTextBoundIndex = GetCellTextBoundIndexAt(TPoint(X - ColumnCell.Left - Sign, Y - ColumnCell.Top));
  if (OldIndex != FMousePointInCellTextBoundIndex) InvalidateCell(FIndicatorOffset, Cell.Y);
}

void TCustomDBGridKv::UpdateCellTextBoundsAtPos(const TPoint& Cell) {
  FMouseCellTextBounds.clear();
  FHotTrackAxisBar = nullptr;
  if (!GetDataLink()->GetActive()) return;
  const TGridRect Box = DataBox();
  // A panel's hot cell names its column after the indicator; the grid has one column for them all.
  const bool RowPanel = FGridRowPanel->GetActive();
  const Integer GridCol = RowPanel ? std::min<Integer>(Cell.X, FIndicatorOffset) : Cell.X;
  if (GridCol < Box.Left || GridCol > Box.Right || Cell.Y < Box.Top || Cell.Y > Box.Bottom) return;
  TColumnKv* Column = nullptr;
  if (!RowPanel)
    Column = ColumnOfGridCol(Cell.X);
  else if (Cell.X - FIndicatorOffset < GetColumns()->GetCount())
    Column = GetColumns()->GetColumn(Cell.X - FIndicatorOffset);
  const Integer DataRow = Cell.Y - GetTopDataOffset();
  if (!Column || DataRow >= DataRowCount()) return;
  FHotTrackAxisBar = Column;
  TDBGridKvInstantReadScope Scope(this, DataRow);
  GetCellParamsAt(GridCol, Cell.Y, Column);
}

void TCustomDBGridKv::GetCellParamsAt(Integer ACol, Integer ARow, TAxisBarKv* AxisBar) {
  // In the panel the column's text lies in the column's own box, not in the whole panel cell.
  if (FGridRowPanel->GetActive())
    if (TInCellPlaceBoxKv* Box = GetCellPlaceBox(ACol, ARow); Box && AxisBar->GetIndex() < Box->GetChildCount()) {
      const TRect Area = Box->GetChildItem(AxisBar->GetIndex())->GetAreaRect();
      FillCellTextBounds(TSize{Area.Width(), Area.Height()}, AxisBar);
      return;
    }
  TCustomDBAxisGridKv::GetCellParamsAt(ACol, ARow, AxisBar);
}

void TCustomDBGridKv::EditingChanged() {
  TCustomDBAxisGridKv::EditingChanged();
  // A record about to change: its groups' footers will move by its difference alone.
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  if (FIntMemTable && DataSet && DataSet->GetState() == dsEdit && FDataGrouping && FDataGrouping->IsGroupingWorks())
    FDataGrouping->GetGroupDataTree()->RememberRecordValues(FIntMemTable->GetInstantReadCurRow());
  // The indicator's glyph follows the dataset's edit state.
  if (FOptions.Contains(dgIndicator) && FSelRow >= 0 && HandleAllocated()) InvalidateCell(0, FSelRow);
}

void TCustomDBGridKv::UpdateSelectionActive() {
  const TDBGridKvSelectionType Kind = FSelection->GetSelectionType();
  if (Kind != gstNon) {
    // The selection's cells are found by the rows' bookmarks, which need an open dataset.
    if (Kind == gstAll || FDataGrouping->IsGroupingWorks() || !GetDataLink()->GetActive())
      Invalidate();
    else
      InvalidateGridRect(FSelection->SelectionToGridRect());
  }
  InvalidateRow(GetRow());
  // Edit buttons shown only while the grid is active appear or disappear everywhere.
  TEditButtonsShowOptionsKv Shown = FEditButtonsShowOptions;
  Shown >> sebShowOnlyWhenDataEditingKv;
  if (Shown == TEditButtonsShowOptionsKv{sebShowOnlyWhenGridActiveKv}) Invalidate();
  FSelectionActive = IsFocusWithin();
}

void TCustomDBGridKv::SelectionChanged() {
  if (GetDestroying()) return;
  for (TGridScrollBarPanelControlKv* Panel : {GetHorzScrollBarPanelControl(), GetVertScrollBarPanelControl()})
    if (auto* Listener = dynamic_cast<IDBGridKvScrollBarPanelListenerKv*>(Panel); Listener && Panel->GetVisible())
      Listener->GridSelectionChanged();
  if (FOnSelectionChanged) FOnSelectionChanged(this);
  // Group rows show the selection of their records.
  if (FSelection->GetSelectionType() == gstRecordBookmarks && FDataGrouping->IsGroupingWorks()) Invalidate();
}
