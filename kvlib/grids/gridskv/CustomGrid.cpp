// The grid's structure: construction, counts and positions, settings, the base bodies of its
// simple virtual operations, window messages, focus and streaming of the cell extents.

#include "kvlib/grids/gridskv/CustomGrid.h"
#include "kvlib/grids/gridskv/GridFinally.h"

#include <algorithm>

#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "framework/classes/Reader.h"
#include "framework/classes/Writer.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "kvlib/grids/gridskv/InplaceEdit.h"

namespace {

// Value kept within Low .. High; Low wins when the range is empty.
Integer CustomGridClamp(Integer Value, Integer Low, Integer High) { return std::max(Low, std::min(Value, High)); }

// Editing is on here, but row select, range select, tabs, thumb tracking and the always-shown
// editor are not, so a descendant or form has to ask for those.
const TGridOptionsKv CustomGridDefaultOptions{
    goFixedVertLineKv, goFixedHorzLineKv, goVertLineKv,  goHorzLineKv,   goDrawFocusSelectedKv,     goRowSizingKv,
    goColSizingKv,     goRowMovingKv,     goColMovingKv, goEditingKv,    goContraVertBoundaryLineKv, goContraHorzBoundaryLineKv};

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

TCustomGridKv::TCustomGridKv(TComponent* AOwner) : TCustomControlKv(AOwner) {
  // The layout waits until the grid is whole, so that the settings objects and panels it makes on
  // first use come from a descendant's factories.
  BeginBoundariesUpdate();
  // csOpaque promises that painting covers the whole client area, which fits WMEraseBkgnd refusing
  // to erase anything.
  FControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csGestures, csNeedsBorderPaint};
  if (!NewStyleControls) FControlStyle << csFramed;
  // Null selects the shared default style and also enters the grid on that style's notice list,
  // which the destructor undoes.
  SetDrawStyle(nullptr);
  // Both axes must exist before any count, width or position is touched, because the inline
  // getters and setters go straight through these pointers without a test.
  FHorzAxis = std::make_unique<TGridAxisDataKv>(this);
  FVertAxis = std::make_unique<TGridAxisDataKv>(this);
  FScrollBarSize = GetSystemMetrics(SM_CYHSCROLL);
  FHorzAxis->SetDefaultCelLen(50);
  FVertAxis->SetDefaultCelLen(20);
  FCanEditModify = true;
  // Assigned directly and not through SetOptions, which would go on to show or hide the editor and
  // invalidate a half-built grid.
  FOptions = CustomGridDefaultOptions;
  FDesignOptionsBoost = TGridOptionsKv{goRowSizingKv, goColSizingKv, goColMovingKv};
  FGridLineWidth = 1;
  FFixedColor = clBtnFace;
  FBorderStyle = bsSingle;
  FEditorMode = false;
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  FFixedLineColor = clBlack;
  FOutBoundaryData = std::make_unique<TGridOutBoundaryDataKv>(this);
  // A coordinate pair of -1, -1 means no cell; 0, 0 would name the real top left cell.
  FMouseDownCell = MakeGridCoord(-1, -1);
  // The timer gets no owner component, so the unique_ptr alone frees it.
  FGridTimer = std::make_unique<TTimer>(nullptr);
  FGridTimer->SetEnabled(false);
  FGridTimer->SetOnTimer({this, &TCustomGridKv::GridTimerTick});
  FHotTrackCell = MakeGridCoord(-1, -1);
  FHotTrackInCellPos = TPoint(-1, -1);
  FSizeGripPostion = sgpBottomRight;
  FHorzAxis->SetRolCelCount(5);
  FVertAxis->SetRolCelCount(5);
  FHorzAxis->SetFixedCelCount(1);
  FVertAxis->SetFixedCelCount(1);
  // Multiplies counts by default lengths, so it must follow the calls that set both. Six columns
  // at the default 50 would make the control 300 pixels wide, with nothing added for the border.
  SetBounds(FLeft, FTop, GetColCount() * GetDefaultColWidth(), GetRowCount() * GetDefaultRowHeight());
  GetTouch()->SetInteractiveGestures(TInteractiveGestures{igPan, igPressAndTap});
  GetTouch()->SetInteractiveGestureOptions(TTouchManager::AllGestureOptions());
  FSelectionDrawParams = std::make_unique<TGridSelectionDrawParamsKv>(this);
  // This only lowers the counter and lays nothing out. The layout comes from a later
  // UpdateBoundaries call, such as those in CreateWnd, Loaded and Resize.
  EndBoundariesUpdate();
}

TCustomGridKv::~TCustomGridKv() {
  // The panels and the editor go while the grid is whole.
  Teardown();
  // The style is shared and not owned, so the grid takes itself off the notice list and does not
  // delete it. Left on the list, it would be notified after its destruction.
  if (FDrawStyle) FDrawStyle->RemoveChangeNotification(this);
  FDrawStyle = nullptr;
}

// ---- Parts made on first use ------------------------------------------------------------------

TGridLineColorsKv* TCustomGridKv::GetGridLineColors() {
  // The unique_ptr takes ownership of what the factory returns, so an override must hand over a
  // new heap object that nothing else frees. The same holds for the scroll bar, background and
  // hot-track getters that follow.
  if (!FGridLineColors) FGridLineColors.reset(CreateGridLineColors());
  return FGridLineColors.get();
}

TGridScrollBarKv* TCustomGridKv::GetHorzScrollBar() {
  if (!FHorzScrollBar) FHorzScrollBar.reset(CreateScrollBar(sbHorizontal));
  return FHorzScrollBar.get();
}

TGridScrollBarKv* TCustomGridKv::GetVertScrollBar() {
  if (!FVertScrollBar) FVertScrollBar.reset(CreateScrollBar(sbVertical));
  return FVertScrollBar.get();
}

TGridBackgroundDataKv* TCustomGridKv::GetBackgroundData() {
  if (!FBackgroundData) FBackgroundData.reset(CreateBackgroundData());
  return FBackgroundData.get();
}

TGridHotTrackSpotKv* TCustomGridKv::GetNewHotTrackSpot() {
  if (!FNewHotTrackSpot) FNewHotTrackSpot.reset(CreateHotTrackSpot());
  return FNewHotTrackSpot.get();
}

TGridHotTrackSpotKv* TCustomGridKv::GetOldHotTrackSpot() {
  if (!FOldHotTrackSpot) FOldHotTrackSpot.reset(CreateHotTrackSpot());
  return FOldHotTrackSpot.get();
}

namespace {

// A panel parented to the grid, hidden, of no size, not taking the grid's background.
template <class T>
T* CustomGridPreparePanel(TCustomGridKv* Grid, T* Panel, const wchar_t* Name) {
  // The extra size grip passes a null name and stays unnamed.
  if (Name) Panel->SetName(Name);
  Panel->SetVisible(false);
  Panel->SetParentBackground(false);
  Panel->SetBounds(0, 0, 0, 0);
  // The parent comes last, so the panel is already hidden and without size when it joins the
  // grid's window.
  Panel->SetParent(Grid);
  return Panel;
}

}  // namespace

TGridScrollBarPanelControlKv* TCustomGridKv::GetHorzScrollBarPanelControl() {
  // No panel is made once destruction has begun, so the result can be null then and callers must
  // allow for it. The other panel getters follow the same rule.
  if (!FHorzScrollBarPanelControl && !GetComponentState().Contains(csDestroying))
    FHorzScrollBarPanelControl =
        CustomGridPreparePanel(this, CreateHorzScrollBarPanel(), L"HorzScrollBarPanelControl");
  return FHorzScrollBarPanelControl;
}

TGridScrollBarPanelControlKv* TCustomGridKv::GetVertScrollBarPanelControl() {
  if (!FVertScrollBarPanelControl && !GetComponentState().Contains(csDestroying))
    FVertScrollBarPanelControl =
        CustomGridPreparePanel(this, CreateVertScrollBarPanel(), L"VertScrollBarPanelControl");
  return FVertScrollBarPanelControl;
}

TSizeGripPanelKv* TCustomGridKv::GetCornerScrollBarPanelControl() {
  if (!FCornerScrollBarPanelControl && !GetComponentState().Contains(csDestroying))
    FCornerScrollBarPanelControl = CustomGridPreparePanel(this, CreateCornerPanel(), L"CornerScrollBarPanelControl");
  return FCornerScrollBarPanelControl;
}

TSizeGripPanelKv* TCustomGridKv::GetExtraSizeGripControl() {
  if (!FExtraSizeGripControl && !GetComponentState().Contains(csDestroying)) {
    // Made directly and not by CreateCornerPanel, so a descendant that overrides that factory does
    // not change this grip.
    FExtraSizeGripControl = CustomGridPreparePanel(this, new TSizeGripPanelKv(this), nullptr);
    FExtraSizeGripControl->SetGripActiveStatus(gasNeverKv);
  }
  return FExtraSizeGripControl;
}

// ---- Virtual operations with the structure's base bodies --------------------------------------

bool TCustomGridKv::CanEditAcceptKey(Char) { return true; }
bool TCustomGridKv::CanEditModify() { return FCanEditModify; }

// Every condition has to hold at once. goAlwaysShowEditorKv replaces only the focus test at the
// end: editor mode, goEditingKv and an existing window are still required, and row select still
// rules the editor out.
bool TCustomGridKv::CanEditShow() {
  return FOptions.Contains(goEditingKv) && !FOptions.Contains(goRowSelectKv) && FEditorMode &&
         !GetComponentState().Contains(csDesigning) && HandleAllocated() &&
         (FOptions.Contains(goAlwaysShowEditorKv) || IsActiveControl());
}

// Refuses control characters such as Backspace (8), Enter (13) and Escape (27); the space (32) is
// the first one accepted.
bool TCustomGridKv::CanEditAcceptChar(Char Key) { return Key >= 32; }
bool TCustomGridKv::CanGridAcceptKey(Word, TShiftState) { return true; }
bool TCustomGridKv::CanHotTrackCell(Integer, Integer) { return false; }
bool TCustomGridKv::BeginColumnDrag(Integer&, Integer&, const TPoint&) { return true; }
bool TCustomGridKv::BeginRowDrag(Integer&, Integer&, const TPoint&) { return true; }

bool TCustomGridKv::AllowMouseDblClick(const TGridCoord&, TMouseButton, TShiftState, const TPoint&, const TPoint&) {
  return true;
}

// While a column or row is being sized or moved the answer is no, and so it is for points left of
// or above the client area, which a captured mouse can report as negative coordinates.
bool TCustomGridKv::CanProcessMouseMessage(TWMMouse& Message) {
  return (FGridState == gsNormalKv || FGridState == gsSelectingKv) && Message.XPos >= 0 && Message.YPos >= 0;
}

bool TCustomGridKv::CheckColumnDrag(Integer&, Integer&, const TPoint&) { return true; }

// Lines in either the fixed or the other cells are enough. GetHorzLineWidth and GetVertLineWidth
// therefore give a width for the whole grid, not for one particular cell.
bool TCustomGridKv::HasGridLines(bool Horz) {
  return Horz ? FOptions.Contains(goFixedHorzLineKv) || FOptions.Contains(goHorzLineKv)
              : FOptions.Contains(goFixedVertLineKv) || FOptions.Contains(goVertLineKv);
}

bool TCustomGridKv::CheckRowDrag(Integer&, Integer&, const TPoint&) { return true; }

// During an operation the running state is the answer wherever the point lies, so the sizing
// cursor stays while the mouse strays off the border. Otherwise CalcSizingState tests the point,
// and the index and positions it finds are dropped, so asking starts no sizing.
TGridStateKv TCustomGridKv::SizingStateAt(Integer X, Integer Y) {
  if (FGridState != gsNormalKv) return FGridState;
  TGridStateKv State = gsNormalKv;
  Integer Index = -1, Pos = 0, Ofs = 0;
  CalcSizingState(X, Y, State, Index, Pos, Ofs);
  return State;
}

// The answer is true whether or not the focus was moved; at design time the focus is left alone.
bool TCustomGridKv::TakeFocus() {
  if (CanFocus() && !GetComponentState().Contains(csDesigning)) SetFocus();
  return true;
}

TGridBackgroundDataKv* TCustomGridKv::CreateBackgroundData() { return new TGridBackgroundDataKv(this); }

TInplaceEdit* TCustomGridKv::CreateEditor() { return new TInplaceEdit(this); }

TGridLineColorsKv* TCustomGridKv::CreateGridLineColors() { return new TGridLineColorsKv(this); }

TGridScrollBarPanelControlKv* TCustomGridKv::CreateHorzScrollBarPanel() {
  return new TGridScrollBarPanelControlKv(this, sbHorizontal);
}

TGridHotTrackSpotKv* TCustomGridKv::CreateHotTrackSpot() { return new TGridHotTrackSpotKv(); }

TGridScrollBarKv* TCustomGridKv::CreateScrollBar(TScrollBarKind AKind) { return new TGridScrollBarKv(this, AKind); }

TSizeGripPanelKv* TCustomGridKv::CreateCornerPanel() { return new TSizeGripPanelKv(this); }

TGridScrollBarPanelControlKv* TCustomGridKv::CreateVertScrollBarPanel() {
  return new TGridScrollBarPanelControlKv(this, sbVertical);
}

bool TCustomGridKv::GetDefaultDrawFocusFrame() { return FDrawStyle ? FDrawStyle->GetDrawFocusFrame() : true; }

// Taking the column out shifts the later ones one place left. Dragging column 2 to a drop place
// before column 5 gives 4, which is where it then stands. When FMovePosRightSite is set, or the
// move goes left, the destination is kept.
bool TCustomGridKv::EndColumnDrag(Integer& Origin, Integer& Destination, const TPoint&) {
  if (Origin < Destination && !FMovePosRightSite) --Destination;
  return true;
}

bool TCustomGridKv::EndRowDrag(Integer&, Integer&, const TPoint&) { return true; }
bool TCustomGridKv::AllowFixedColSizing() { return false; }
bool TCustomGridKv::AllowFixedRowSizing() { return false; }
bool TCustomGridKv::FullRepaintOnScroll() { return IsBackgroundShowing(); }

// Moving and selecting states also end in crDefault, which WMSetCursor takes as a sign to leave
// the cursor to the inherited handling.
TCursor TCustomGridKv::GetHitTestCursor(const TPoint& Pos) {
  switch (SizingStateAt(Pos.X, Pos.Y)) {
    case gsRowSizingKv: return crVSplit;
    case gsColSizingKv: return crHSplit;
    default: return crDefault;
  }
}

TGridSelectionDrawStyleKv TCustomGridKv::GetDefaultSelectionStyle() {
  return FDrawStyle ? FDrawStyle->GetActualSelectionStyle() : gsdsClassicKv;
}

Integer TCustomGridKv::GetEditLimit() { return 0; }
String TCustomGridKv::GetEditMask(Integer, Integer) { return String(); }
Integer TCustomGridKv::GetEditOption() { return 0; }
String TCustomGridKv::GetEditText(Integer, Integer) { return String(); }
bool TCustomGridKv::IsTabStopCol(Integer) { return true; }
bool TCustomGridKv::IsBackgroundShowing() { return GetBackgroundData()->Showing(); }

// Climbs from the focused window through its parents, so focus in the editor or in a panel counts
// as the grid's own. With no focused window the loop does not run and the answer is false.
bool TCustomGridKv::ContainsFocus() {
  if (!HandleAllocated()) return false;
  for (HWND Wnd = ::GetFocus(); Wnd; Wnd = ::GetParent(Wnd))
    if (Wnd == FHandle) return true;
  return false;
}

Integer TCustomGridKv::GetHorzLineWidth() { return HasGridLines(true) ? FGridLineWidth : 0; }

// Only the column and row are compared, so moving the mouse inside one cell gives equal spots. A
// descendant whose spots hold more has to override this as well as CreateHotTrackSpot.
bool TCustomGridKv::HotTrackSpotsEqual(TGridHotTrackSpotKv* A, TGridHotTrackSpotKv* B) {
  return A->GetCol() == B->GetCol() && A->GetRow() == B->GetRow();
}

bool TCustomGridKv::HasRangeSelection() { return FAnchorCell != FCurCell; }
bool TCustomGridKv::IsSmoothHorzScroll() { return GetHorzScrollBar()->GetSmoothStep(); }
bool TCustomGridKv::IsSmoothVertScroll() { return GetVertScrollBar()->GetSmoothStep(); }
bool TCustomGridKv::CanSelectCell(Integer, Integer) { return true; }
bool TCustomGridKv::IsSizingHitTest(Integer X, Integer Y) { return SizingStateAt(X, Y) != gsNormalKv; }
Integer TCustomGridKv::GetVertLineWidth() { return HasGridLines(false) ? FGridLineWidth : 0; }

// An axis that is not the horizontal one is taken to be the vertical one.
void TCustomGridKv::CelMoved(TGridAxisDataKv* Axis, Integer FromIndex, Integer ToIndex) {
  Invalidate();
  if (Axis == FHorzAxis.get())
    ColMoved(FromIndex, ToIndex);
  else
    RowMoved(FromIndex, ToIndex);
}

void TCustomGridKv::CheckCurrentCellInRange() {
  Invalidate();
  // Frozen cells are part of the fixed count but can be current, so the lower limit is the first
  // frozen cell. With 3 fixed columns, 2 of them frozen, and 10 in all, the range is 1 to 9. When
  // there are no cells to choose from, the lower limit wins and may equal the count.
  FCurCell.X = CustomGridClamp(FCurCell.X, GetFixedColCount() - GetFrozenColCount(), GetColCount() - 1);
  FCurCell.Y = CustomGridClamp(FCurCell.Y, GetFixedRowCount() - GetFrozenRowCount(), GetRowCount() - 1);
  // The anchor follows the current cell, so a range selection collapses to one cell here.
  FAnchorCell = FCurCell;
}

void TCustomGridKv::CelLenChanged(TGridAxisDataKv* Axis, Integer Index, Integer) {
  // Fixed cells and those past the regular count shape the borders of the rolling area, so a new
  // length there needs a new layout at once. A rolling cell does not move those borders.
  if (Index < Axis->GetFixedCelCount() || Index >= Axis->GetCelCount()) UpdateBoundaries();
  if (Axis == FHorzAxis.get())
    ColWidthsChanged();
  else
    RowHeightsChanged();
}

void TCustomGridKv::CheckUpdateAxes() {
  FHorzAxis->CheckUpdateRolCelPosArr();
  FVertAxis->CheckUpdateRolCelPosArr();
}

void TCustomGridKv::ColWidthsChanged() {
  // The editor is placed from cell positions, so it is left alone while either axis still has
  // stale ones.
  if (!FHorzAxis->GetRolLocCelPosArrObsolete() && !FVertAxis->GetRolLocCelPosArrObsolete()) UpdateEdit();
}

void TCustomGridKv::CurrentCellMoved(const TGridCoord&) {}

// Moves the column to the last place and then shortens the count by one, so its width leaves with
// it and the others keep theirs. With six columns, deleting column 2 moves it to 5 and sets the
// count to 5.
void TCustomGridKv::DeleteColumn(Integer ACol) {
  MoveColumn(ACol, GetColCount() - 1);
  SetColCount(GetColCount() - 1);
}

void TCustomGridKv::DeleteRow(Integer ARow) {
  LockPaint();
  TGridFinallyKv Unlock([this] { UnlockPaint(); });
  // The axis counts rolling cells from 0, after the fixed ones: with one fixed row, grid row 5 is
  // rolling cell 4. ARow must therefore not be a fixed row.
  FVertAxis->DeleteRolCel(ARow - GetFixedRowCount());
}

void TCustomGridKv::ClampCellCoord(Integer& ACol, Integer& ARow) {
  // The full counts let cells past the regular count through, unlike CheckCurrentCellInRange. A
  // count of 0 gives 0, not -1, because the clamp prefers its lower limit.
  ACol = CustomGridClamp(ACol, 0, GetFullColCount() - 1);
  ARow = CustomGridClamp(ARow, 0, GetFullRowCount() - 1);
}

void TCustomGridKv::FlatChanged() {}

void TCustomGridKv::SetColWidth(Integer Index, Integer Value) { SetColWidths(Index, Value); }
void TCustomGridKv::SetRowHeight(Integer Index, Integer Value) { SetRowHeights(Index, Value); }

void TCustomGridKv::InvalidateHotTrackCell(TGridHotTrackSpotKv* Spot) {
  // A spot may name no cell (-1), or one that has dropped out of the grid since the counts shrank.
  if (Spot->GetCol() >= 0 && Spot->GetCol() < GetFullColCount() && Spot->GetRow() >= 0 &&
      Spot->GetRow() < GetFullRowCount())
    InvalidateCell(Spot->GetCol(), Spot->GetRow());
}

void TCustomGridKv::OutBoundaryChanged() { UpdateBoundaries(); }
void TCustomGridKv::RolPositionsUpdated() { UpdateBoundaries(); }

void TCustomGridKv::RowHeightsChanged() {
  if (!FHorzAxis->GetRolLocCelPosArrObsolete() && !FVertAxis->GetRolLocCelPosArrObsolete()) UpdateEdit();
}

void TCustomGridKv::RowMoved(Integer, Integer) {}
void TCustomGridKv::ScrollBarLayoutChanged() {}
void TCustomGridKv::ScrollBarSizeChanged(TGridScrollBarKv*) { UpdateBoundaries(); }

// The old range is repainted to lose its highlight and the new one to gain it. GetSelection reads
// the current cell and the anchor, so both must already hold their new values when this is called.
void TCustomGridKv::SelectionChanged(const TGridRect& OldSelection) {
  InvalidateGridRect(OldSelection);
  InvalidateGridRect(GetSelection());
}

void TCustomGridKv::SetEditText(Integer, Integer, const String&) {}

void TCustomGridKv::CheckCoord(TGridCoord& Coord) {
  if (Coord.X < 0 || Coord.X >= GetFullColCount() || Coord.Y < 0 || Coord.Y >= GetFullRowCount())
    Coord = MakeGridCoord(-1, -1);
}

void TCustomGridKv::DrawStyleChanged() { Invalidate(); }
void TCustomGridKv::DoScrolled() {}

void TCustomGridKv::UpdateFixedLineColor() {
  FFixedLineColor = FFlat ? GetStyledSystemColor(TColor(0x808080)) : clBlack;
}

void TCustomGridKv::DefaultCellMouseClick(const TGridCoord&, TMouseButton, TShiftState, const TRect&, const TPoint&,
                                          const TPoint&) {}
void TCustomGridKv::DefaultCellMouseDown(const TGridCoord&, TMouseButton, TShiftState, const TRect&, const TPoint&,
                                         const TPoint&) {}

// ---- Counts and positions ---------------------------------------------------------------------

void TCustomGridKv::SetColCount(Integer Value) { FHorzAxis->SetRolCelCount(Value - GetFixedColCount()); }
void TCustomGridKv::SetRowCount(Integer Value) { FVertAxis->SetRolCelCount(Value - GetFixedRowCount()); }

void TCustomGridKv::SetLeftPos(Int64 ALeftPos) { FHorzAxis->SetRolStartVisPos(FHorzAxis->CheckRolStartVisPos(ALeftPos)); }
void TCustomGridKv::SetTopPos(Int64 ATopPos) { FVertAxis->SetRolStartVisPos(FVertAxis->CheckRolStartVisPos(ATopPos)); }

void TCustomGridKv::SetLeftCol(Integer ACol) {
  // Turns the grid index into a rolling one and limits it. With 1 fixed and 10 rolling columns,
  // asking for column 0 gives -1 and then 0, the scroll origin, while asking for 20 gives 9.
  Integer Cel = CustomGridClamp(ACol - GetFixedColCount(), 0, GetRolColCount() - 1);
  SetLeftPos(FHorzAxis->GetRolLocCelPosArr(Cel));
}

void TCustomGridKv::SetTopRow(Integer ARow) {
  Integer Cel = CustomGridClamp(ARow - GetFixedRowCount(), 0, GetRolRowCount() - 1);
  SetTopPos(FVertAxis->GetRolLocCelPosArr(Cel));
}

void TCustomGridKv::SetCol(Integer ACol) {
  if (ACol != FCurCell.X) FocusCell(ACol, FCurCell.Y, true);
}

void TCustomGridKv::SetRow(Integer ARow) {
  if (ARow != FCurCell.Y) FocusCell(FCurCell.X, ARow, true);
}

// Both ends are rolling indexes and inclusive: a first visible cell 4 and a last full one 9 make
// 6. A cell cut off at the far edge is not counted.
Integer TCustomGridKv::GetVisibleColCount() {
  return FHorzAxis->GetRolLastFullVisCel() - FHorzAxis->GetRolStartVisCel() + 1;
}

Integer TCustomGridKv::GetVisibleRowCount() {
  return FVertAxis->GetRolLastFullVisCel() - FVertAxis->GetRolStartVisCel() + 1;
}

// Adds the fixed count to turn the axis's rolling index into a grid index.
Integer TCustomGridKv::GetLastFullVisibleCol() { return GetFixedColCount() + FHorzAxis->GetRolLastFullVisCel(); }
Integer TCustomGridKv::GetLastFullVisibleRow() { return GetFixedRowCount() + FVertAxis->GetRolLastFullVisCel(); }

// The axis that did not scroll reports its present position as the old one, so AxisScrolled sees a
// change in one direction only. The scrolled axis must already hold its new position.
void TCustomGridKv::DoAxisScrolled(TGridAxisDataKv* Axis, Int64 OldPos) {
  AxisScrolled(Axis == FHorzAxis.get() ? OldPos : GetLeftPos(), Axis == FVertAxis.get() ? OldPos : GetTopPos());
}

// ---- Settings ---------------------------------------------------------------------------------

void TCustomGridKv::SetOptions(TGridOptionsKv Value) {
  // Done before the comparison, so that assigning row select together with the always-shown editor
  // a second time is seen as no change.
  if (Value.Contains(goRowSelectKv)) Value >> goAlwaysShowEditorKv;
  if (Value == FOptions) return;
  FOptions = Value;
  // When editor mode is already on, the editor is left as it is.
  if (!FEditorMode) {
    if (FOptions.Contains(goAlwaysShowEditorKv))
      ShowEditor();
    else
      HideEditor();
  }
  // Sets the current cell again in place, now under the new options, scrolling sideways if needed
  // but not up or down. MoveCurrentCell raises when that cell lies outside the counts.
  if (FOptions.Contains(goRowSelectKv)) MoveCurrentCell(FCurCell.X, FCurCell.Y, true, false);
  // Without a window there is nothing to lay out yet; CreateWnd does it later.
  if (HandleAllocated()) UpdateBoundaries();
  Invalidate();
}

void TCustomGridKv::SetEditorMode(bool Value) {
  if (Value) {
    ShowEditor();
    // ShowEditor may leave no editor behind, hence the test.
    if (FInplaceEdit) FInplaceEdit->Deselect();
  } else {
    HideEditor();
  }
}

void TCustomGridKv::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is a window style chosen in CreateParams, so it takes effect only on a new window.
  RecreateWndHandle();
}

void TCustomGridKv::SetFixedColor(TColor Value) {
  if (FFixedColor == Value) return;
  FFixedColor = Value;
  Invalidate();
}

void TCustomGridKv::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  // Reads FFlat, so it must follow the assignment, and it precedes FlatChanged so that an override
  // finds the new line colour.
  UpdateFixedLineColor();
  FlatChanged();
  Invalidate();
}

void TCustomGridKv::SetSizeGripAlwaysShow(bool Value) {
  if (FSizeGripAlwaysShow == Value) return;
  FSizeGripAlwaysShow = Value;
  UpdateScrollBarPanels();
}

void TCustomGridKv::SetSizeGripPostion(TSizeGripPosition Value) {
  if (FSizeGripPostion == Value) return;
  FSizeGripPostion = Value;
  UpdateScrollBarPanels();
}

void TCustomGridKv::SetDrawStyle(TGridDrawStyleKv* Value) {
  // Resolved before the comparison, so assigning null while the default style is in use changes
  // nothing.
  if (!Value) Value = GetDefaultGridDrawStyle();
  if (Value == FDrawStyle) return;
  // The old style must let go of the grid before the pointer is replaced, or it would keep
  // notifying a grid that no longer uses it.
  if (FDrawStyle) FDrawStyle->RemoveChangeNotification(this);
  FDrawStyle = Value;
  if (FDrawStyle) FDrawStyle->AddChangeNotification(this);
  Invalidate();
}

// ---- Window -----------------------------------------------------------------------------------

void TCustomGridKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // WS_CLIPCHILDREN keeps the grid's painting off its panels and editor.
  Params.Style |= WS_TABSTOP | WS_CLIPCHILDREN;
  // Assigned, not added, so inherited class styles such as a full redraw on every size change are
  // dropped. CS_DBLCLKS must stay, as Windows sends double-click messages only to classes that
  // have it.
  Params.WindowClass.style = CS_DBLCLKS;
  if (FBorderStyle == bsSingle) {
    if (NewStyleControls && GetCtl3D()) {
      // The sunken client edge replaces the plain border; with both, the grid would have two
      // frames.
      Params.Style &= ~DWORD(WS_BORDER);
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    } else {
      Params.Style |= WS_BORDER;
    }
  }
}

void TCustomGridKv::CreateWnd() {
  inherited::CreateWnd();
  // The client area now has the window's size less its border.
  UpdateBoundaries();
}

void TCustomGridKv::GetChildren(TGetChildProc Proc, TComponent* Root) {
  inherited::GetChildren(
      [this, Proc](TComponent* Child) {
        // Compares the fields and does not call the getters, which would create the panels merely
        // because someone listed the children.
        if (Child != FHorzScrollBarPanelControl && Child != FVertScrollBarPanelControl &&
            Child != FCornerScrollBarPanelControl && Child != FExtraSizeGripControl && Child != FInplaceEdit)
          Proc(Child);
      },
      Root);
}

void TCustomGridKv::Loaded() {
  inherited::Loaded();
  UpdateBoundaries();
}

void TCustomGridKv::Resize() {
  FPaintBufferStore.Free();
  inherited::Resize();
  UpdateBoundaries();
}

// A result of 1 tells Windows that the background is done, which avoids a flash before the cells
// are painted.
void TCustomGridKv::WMEraseBkgnd(TWMEraseBkgnd& Message) { Message.Result = 1; }

void TCustomGridKv::WMNCHitTest(TWMNCHitTest& Message) {
  DefaultHandler(&Message);
  // WM_SETCURSOR carries no mouse position, so the point is kept here, in client coordinates, for
  // WMSetCursor, which Windows sends after the hit test.
  FHitTest = ScreenToClient(TPoint(Message.XPos, Message.YPos));
}

void TCustomGridKv::WMSetCursor(TWMSetCursor& Message) {
  // Child windows pass this message up to their parent. Testing the window keeps the sizing cursor
  // from appearing over the editor or the panels.
  if (HandleAllocated() && Message.CursorWnd == FHandle) {
    TCursor Cursor = GetHitTestCursor(FHitTest);
    if (Cursor != crDefault) {
      ::SetCursor(Screen->GetCursors(Cursor));
      Message.Result = 1;
      return;
    }
  }
  inherited::Dispatch(&Message);
}

namespace {

// The editor's frame or the edit inside it.
bool CustomGridIsEditorWindow(TInplaceEdit* Editor, HWND Wnd) {
  // The window handle is null when the focus comes from or goes to another application.
  if (!Editor || !Editor->HandleAllocated() || !Wnd) return false;
  return Wnd == Editor->GetHandle() || ::IsChild(Editor->GetHandle(), Wnd);
}

}  // namespace

void TCustomGridKv::WMSetFocus(TWMSetFocus& Message) {
  FFocused = true;
  inherited::Dispatch(&Message);
  // InternalSetFocus is moving the focus within the grid, so neither a repaint nor an editor
  // update is wanted.
  if (FInternalFocusResetting) return;
  // Focus returning from the grid's own editor changes nothing in the grid's look.
  if (CustomGridIsEditorWindow(FInplaceEdit, Message.FocusedWnd)) return;
  Invalidate();
  UpdateEdit();
}

void TCustomGridKv::WMKillFocus(TWMKillFocus& Message) {
  FFocused = false;
  inherited::Dispatch(&Message);
  Invalidate();
  if (FInternalFocusResetting || !FInplaceEdit) return;
  // The editor is hidden only when the focus goes somewhere else. Hiding it on the way into the
  // editor would close it as soon as it was entered.
  if (!CustomGridIsEditorWindow(FInplaceEdit, Message.FocusedWnd)) HideEdit();
}

void TCustomGridKv::CMDesignHitTest(TCMDesignHitTest& Message) {
  // A result of 1 hands the mouse to the grid at design time, so cell borders can be dragged in
  // the form designer; elsewhere the designer keeps the mouse.
  Message.Result = IsSizingHitTest(Message.XPos, Message.YPos) ? 1 : 0;
}

void TCustomGridKv::CMCtl3DChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  // CreateParams picks the border from the 3D setting, so the window must be made again.
  RecreateWndHandle();
}

void TCustomGridKv::CMFontChanged(TMessage& Message) {
  if (FInplaceEdit) FInplaceEdit->SetFont(GetFont());
  inherited::Dispatch(&Message);
}

void TCustomGridKv::CMStyleChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateInternalColors();
}

// Compares with the values the constructor sets, so the two places must change together; otherwise
// a form would skip storing a value that differs from the real default.
bool TCustomGridKv::IsTouchPropertyStored(TTouchProperty AProperty) {
  if (AProperty == tpInteractiveGestures)
    return GetTouch()->GetInteractiveGestures() != TInteractiveGestures{igPan, igPressAndTap};
  return GetTouch()->GetInteractiveGestureOptions() != TTouchManager::AllGestureOptions();
}

// ---- Focus ------------------------------------------------------------------------------------

bool TCustomGridKv::IsActiveControl() {
  if (TCustomForm* Form = GetParentForm(this)) return Form->GetActiveControl() == this;
  return ContainsFocus();
}

void TCustomGridKv::InternalSetFocus(TWinControl* Control) {
  // Restores the earlier value and does not simply clear the flag, so nested calls keep it set
  // until the outermost one ends. The focus messages arrive during SetFocus, while the flag is up.
  TGridFinallyKv Restore([this, Old = FInternalFocusResetting] { FInternalFocusResetting = Old; });
  FInternalFocusResetting = true;
  Control->SetFocus();
}

// ---- Cell extents in form streams -------------------------------------------------------------

void TCustomGridKv::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // With the flag off the two names are not defined at all, so the lists are neither written nor
  // read.
  if (!FSaveCellExtents) return;
  auto* Ancestor = dynamic_cast<TCustomGridKv*>(Filer->GetAncestor());
  // In an inherited form the widths are stored only when they differ from the ancestor's. The cast
  // gives null when there is no ancestor grid, and then they are stored.
  bool StoreCols = !Ancestor || !AxisLensEqual(Ancestor->FHorzAxis.get(), FHorzAxis.get());
  bool StoreRows = !Ancestor || !AxisLensEqual(Ancestor->FVertAxis.get(), FVertAxis.get());
  Filer->DefineProperty(L"ColWidths", {this, &TCustomGridKv::ReadColWidths}, {this, &TCustomGridKv::WriteColWidths},
                        StoreCols);
  Filer->DefineProperty(L"RowHeights", {this, &TCustomGridKv::ReadRowHeights},
                        {this, &TCustomGridKv::WriteRowHeights}, StoreRows);
}

void TCustomGridKv::ReadAxisLens(TReader* Reader, TGridAxisDataKv* Axis, const wchar_t* Name) {
  // The whole list is read and checked before any length changes.
  std::vector<Integer> Lens;
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) {
    Integer Len = Reader->ReadInteger();
    // The size so far is the index of the value just read: with 6 columns, the seventh value
    // raises. The cell count must therefore be in place before the list is read.
    if (Integer(Lens.size()) >= Axis->GetCelCount())
      throw EReadError(Format(L"%s: more values than the grid has cells", {String(Name)}));
    if (Len < 0) throw EReadError(Format(L"%s: a length can't be less then 0", {String(Name)}));
    Lens.push_back(Len);
  }
  Reader->ReadListEnd();
  // Index 0 is the first fixed cell. A shorter list is accepted, and the cells after its end keep
  // their lengths.
  for (size_t I = 0; I < Lens.size(); ++I) Axis->SetCelLens(Integer(I), Lens[I]);
}

void TCustomGridKv::WriteAxisLens(TWriter* Writer, TGridAxisDataKv* Axis) {
  Writer->WriteListBegin();
  // Writes the fixed and rolling cells up to the same count that ReadAxisLens accepts, so a
  // written list can be read back into a grid of equal size.
  for (Integer I = 0; I < Axis->GetCelCount(); ++I) Writer->WriteInteger(Axis->GetCelLens(I));
  Writer->WriteListEnd();
}

void TCustomGridKv::ReadColWidths(TReader* Reader) { ReadAxisLens(Reader, FHorzAxis.get(), L"ColWidths"); }
void TCustomGridKv::WriteColWidths(TWriter* Writer) { WriteAxisLens(Writer, FHorzAxis.get()); }
void TCustomGridKv::ReadRowHeights(TReader* Reader) { ReadAxisLens(Reader, FVertAxis.get(), L"RowHeights"); }
void TCustomGridKv::WriteRowHeights(TWriter* Writer) { WriteAxisLens(Writer, FVertAxis.get()); }
