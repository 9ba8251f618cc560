/*
 * Shows a panel with further details under the current row of the grid, together with the sign
 * that marks it in the first column. TRowDetailPanelKv holds the settings, and
 * TRowDetailPanelControlKv is the window they are applied to. Most setters end in
 * UpdateRowDetailPanel, which copies the settings to the window, places it below the row's cells
 * and has the row's height worked out again. Dragging the sizing bar takes the same way: it
 * changes the Height setting, and the window follows. Drawing, hit testing and the content
 * rectangle share one sign width, so they have to change together.
 */
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/Themes.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/dbgrid/dbgridkv/TreeView.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// 18 at scale 1, 27 at 1.5.
Integer DBGridKvRowDetailSignWidth(Double ScaleFactor) { return Integer(RoundEvenKv(18 * ScaleFactor)); }

// ---- TRowDetailPanelKv ----------------------------------------------------------------------------

TRowDetailPanelKv::TRowDetailPanelKv(TCustomDBGridKv* AGrid)
    : FGrid(AGrid), FColor(AGrid ? AGrid->GetFixedColor() : clBtnFace) {}

TRowDetailPanelKv::~TRowDetailPanelKv() = default;

TPersistent* TRowDetailPanelKv::GetOwner() { return FGrid; }

// From another panel just Active is taken over, through its setter so that the grid lays itself
// out again.
void TRowDetailPanelKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TRowDetailPanelKv*>(Source)) {
    SetActive(S->FActive);
    return;
  }
  TPersistent::Assign(Source);
}

void TRowDetailPanelKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  TRowDetailPanelControlKv* Window = FGrid ? FGrid->GetRowDetailPanelControl() : nullptr;
  if (Value) {
    // In the designer an activated panel opens at once, but not while the grid is loading, when
    // the streamed values decide.
    if (FGrid && FGrid->GetComponentState().Contains(csDesigning) && !FGrid->GetLoading()) FVisible = true;
    if (Window) Window->SetControlStyle(Window->GetControlStyle() + TControlStyle{csAcceptsControls});
  } else {
    // Set directly and not through SetVisible, so switching the panel off raises no hide events
    // and cannot be refused.
    FVisible = false;
    if (Window) Window->SetControlStyle(Window->GetControlStyle() - TControlStyle{csAcceptsControls});
  }
  if (!FGrid) return;
  FGrid->UpdateRowDetailPanel();
  FGrid->LayoutChanged();
}

// Opens or closes the panel if the center and the grid's handler agree. Without a grid the value
// is merely stored.
void TRowDetailPanelKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  if (!FGrid) {
    FVisible = Value;
    return;
  }
  bool Allowed = true;
  if (Value) {
    TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
    // Showing starts out refused when there is no record to show details for.
    Allowed = Link->GetActive() && Link->GetDataSet() && !Link->GetDataSet()->IsEmpty();
  }
  // A grid being destroyed asks nobody, so hiding always goes through then. Otherwise the center
  // comes first and the grid's handler has the last word on Allowed.
  if (!FGrid->GetDestroying()) {
    TDBGridKvCenter* Center = FGrid->GetDBGridCenter();
    if (Value) {
      if (Center) Center->RowDetailPanelShow(FGrid, Allowed);
      if (FGrid->FOnRowDetailPanelShow) FGrid->FOnRowDetailPanelShow(FGrid, Allowed);
    } else {
      if (Center) Center->RowDetailPanelHide(FGrid, Allowed);
      if (FGrid->FOnRowDetailPanelHide) FGrid->FOnRowDetailPanelHide(FGrid, Allowed);
    }
  }
  if (!Allowed) return;
  // UpdateRowDetailPanel reads this flag, so it has to be set first.
  FVisible = Value;
  FGrid->UpdateRowDetailPanel();
  if (Value) {
    // Comes after the update, because scrolling measures the row with the panel's height already
    // in it.
    FGrid->ScrollRowDetailPanelInView();
    FGrid->Invalidate();
  } else if (!FGrid->GetDestroying()) {
    FGrid->Invalidate();
  }
  FGrid->UpdateScrollBars();
}

void TRowDetailPanelKv::Changed() {
  if (FGrid) FGrid->UpdateRowDetailPanel();
}

// 0 means that the panel reaches to the end of the data columns.
void TRowDetailPanelKv::SetWidth(Integer Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

// The minimum is applied first, so the maximum wins if the two conflict; a maximum of 0 sets no
// limit. With limits 50 and 200, 20 becomes 50 and 500 becomes 200.
void TRowDetailPanelKv::SetHeight(Integer Value) {
  if (Value < FMinHeight) Value = FMinHeight;
  if (FMaxHeight > 0 && Value > FMaxHeight) Value = FMaxHeight;
  if (FHeight == Value) return;
  FHeight = Value;
  Changed();
}

void TRowDetailPanelKv::SetMinHeight(Integer Value) {
  if (FMinHeight == Value) return;
  FMinHeight = Value;
  // Goes through SetHeight, so the maximum still holds for the raised height.
  if (FHeight < FMinHeight) SetHeight(FMinHeight);
  Changed();
}

void TRowDetailPanelKv::SetMaxHeight(Integer Value) { FMaxHeight = Value; }

void TRowDetailPanelKv::SetVertSizing(bool Value) {
  if (FVertSizing == Value) return;
  FVertSizing = Value;
  if (FMaxHeight != 0 && FMaxHeight < FHeight) SetHeight(FMaxHeight);
  Changed();
}

TWinControl* TRowDetailPanelKv::GetActiveControl() const { return FActiveControl; }

void TRowDetailPanelKv::SetActiveControl(TWinControl* Value) {
  FActiveControl = Value;
  // The control can be freed elsewhere. The notice goes to the grid, since the panel is no
  // component and cannot receive it.
  if (Value && FGrid) Value->FreeNotification(FGrid);
}

// Makes the setters that need no more than store and refresh. Name must match both the F field and
// the setter's name.
#define ROWDETAILPANEL_SETTER(T, Name)            \
  void TRowDetailPanelKv::Set##Name(T Value) {    \
    if (F##Name == Value) return;                 \
    F##Name = Value;                              \
    Changed();                                    \
  }
ROWDETAILPANEL_SETTER(TBevelEdges, BevelEdges)
ROWDETAILPANEL_SETTER(TBevelCut, BevelInner)
ROWDETAILPANEL_SETTER(TBevelCut, BevelOuter)
ROWDETAILPANEL_SETTER(TBevelKind, BevelKind)
ROWDETAILPANEL_SETTER(Integer, BevelWidth)
ROWDETAILPANEL_SETTER(TBorderStyle, BorderStyle)
ROWDETAILPANEL_SETTER(bool, ParentColor)
ROWDETAILPANEL_SETTER(Integer, SizingBarHeight)
ROWDETAILPANEL_SETTER(bool, SizingBarBeveled)
#undef ROWDETAILPANEL_SETTER

bool TRowDetailPanelKv::GetParentPopupMenu() const {
  // The value lives in the window, not here; with no window the answer is true, like the published
  // default.
  TRowDetailPanelControlKv* Window = FGrid ? FGrid->GetRowDetailPanelControl() : nullptr;
  return Window ? Window->GetParentPopupMenu() : true;
}

void TRowDetailPanelKv::SetParentPopupMenu(bool Value) {
  if (TRowDetailPanelControlKv* Window = FGrid ? FGrid->GetRowDetailPanelControl() : nullptr)
    Window->SetParentPopupMenu(Value);
}

// With ParentColor on, FColor is kept but not used, so it returns when ParentColor is turned off.
TColor TRowDetailPanelKv::GetColor() { return FParentColor && FGrid ? FGrid->GetColor() : FColor; }

// Choosing a colour ends ParentColor. Setting the same colour is therefore still a change while
// ParentColor is on.
void TRowDetailPanelKv::SetColor(TColor Value) {
  if (FColor == Value && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  Changed();
}

// The constructor starts from the grid's fixed colour, so a colour equal to it need not be saved.
bool TRowDetailPanelKv::IsColorStored() { return !FParentColor && (!FGrid || FColor != FGrid->GetFixedColor()); }

// Streaming leaves out a property that equals its declared default, so each default here has to
// match the field's starting value, or a saved form would load differently.
PUBLISHED_DEF(TRowDetailPanelKv) {
  PROP(Active).Default(false);
  PROP(Width).Default(0);
  PROP(Height).Default(120);
  PROP(ActiveControl);
  PROP(BevelEdges).Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
  PROP(BevelInner).Default(bvRaised);
  PROP(BevelOuter).Default(bvLowered);
  PROP(BevelKind).Default(bkNone);
  PROP(BevelWidth).Default(1);
  PROP(BorderStyle).Default(bsSingle);
  PROP(Color).NoDefault().Stored(&TRowDetailPanelKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ParentColor).Default(false);
  PROP(ParentPopupMenu).Default(true);
  PROP(VertSizing).Default(false);
  PROP(MinHeight).Default(1);
  PROP(MaxHeight).Default(0);
  PROP(SizingBarBeveled).Default(true);
  PROP(SizingBarHeight).Default(8);
}

// ---- TRowDetailPanelControlKv ---------------------------------------------------------------------

TRowDetailPanelControlKv::TRowDetailPanelControlKv(TComponent* AOwner)
    : TScrollingWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  // csAcceptsControls is missing on purpose: SetActive adds it while the panel is active. The size
  // below is a starting one, replaced when the panel is first placed.
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable});
  SetBounds(GetLeft(), GetTop(), 185, 41);
}

TRowDetailPanelControlKv::~TRowDetailPanelControlKv() = default;

// Null when the owner is no grid, so callers test the result.
TCustomDBGridKv* TRowDetailPanelControlKv::Grid() { return dynamic_cast<TCustomDBGridKv*>(GetOwner()); }

void TRowDetailPanelControlKv::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is a window style that CreateParams sets, so it takes effect on a new window.
  RecreateWnd();
}

void TRowDetailPanelControlKv::SetVertSizing(bool Value) {
  if (FVertSizing == Value) return;
  FVertSizing = Value;
  // The bar's room is cut out in WMNCCalcSize; a new window has its client area worked out again.
  // The same holds for the bar's height.
  RecreateWnd();
}

void TRowDetailPanelControlKv::SetSizingBarHeight(Integer Value) {
  if (FSizingBarHeight == Value) return;
  FSizingBarHeight = Value;
  RecreateWnd();
}

void TRowDetailPanelControlKv::SetSizingBarBeveled(bool Value) {
  if (FSizingBarBeveled == Value) return;
  FSizingBarBeveled = Value;
  // The bevel changes how the bar is drawn and not its size, so redrawing the frame is enough and
  // the window can stay.
  if (HandleAllocated())
    ::SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_DRAWFRAME);
}

void TRowDetailPanelControlKv::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
}

// The bar lies outside the client area, directly below it. With a client height of 100 it begins
// at y = 100; a bottom border counts as part of it.
bool TRowDetailPanelControlKv::InSizingBar(Integer ClientY) { return ClientY >= GetClientHeight(); }

// Takes off the frame above the client area: with the window's top at 300 and the client's at 301,
// window y 109 is client y 108.
Integer TRowDetailPanelControlKv::WindowToClientY(Integer WindowY) {
  if (!HandleAllocated()) return WindowY;
  RECT W{};
  ::GetWindowRect(GetHandle(), &W);
  return WindowY - (ClientToScreen(TPoint(0, 0)).Y - W.top);
}

void TRowDetailPanelControlKv::CMChildKey(TCMChildKey& Message) {
  TScrollingWinControl::CMChildKey(Message);
  // The base class goes first; a key it has handled is left alone.
  if (Message.Result != 0 || Message.CharCode != VK_UP || GetComponentState().Contains(csDesigning)) return;
  // Exactly Ctrl: Ctrl+Up leaves the panel for the grid.
  TShiftState Shift = KeyboardStateToShiftState();
  // Mouse buttons are taken out of the state, so a held button does not spoil the comparison with
  // Ctrl alone.
  Shift >> ssLeft;
  Shift >> ssRight;
  Shift >> ssMiddle;
  if (Shift != TShiftState{ssCtrl}) return;
  if (TCustomDBGridKv* G = Grid(); G && G->CanFocus()) G->SetFocus();
  // The key counts as handled even if the grid could not take the focus.
  Message.Result = 1;
}

void TRowDetailPanelControlKv::WMContextMenu(TWMContextMenu& Message) {
  // With ParentPopupMenu off the message ends here and does not reach the default handling, which
  // would pass it on to the parent.
  if (FParentPopupMenu) inherited::Dispatch(&Message);
}

void TRowDetailPanelControlKv::WMNCCalcSize(TWMNCCalcSize& Message) {
  inherited::Dispatch(&Message);
  // The inherited handling has turned the first rectangle into the client area, from which the bar
  // is now taken.
  if (!FVertSizing || !Message.CalcSize_Params) return;
  RECT& R = Message.CalcSize_Params->rgrc[0];
  // With bottom 120 and a bar of 8 the client ends at 112. A window lower than the bar gets an
  // empty client area, not a negative one.
  R.bottom = std::max<LONG>(R.top, R.bottom - FSizingBarHeight);
}

void TRowDetailPanelControlKv::WMNCHitTest(TWMNCHitTest& Message) {
  RECT W{};
  if (HandleAllocated()) ::GetWindowRect(GetHandle(), &W);
  // Kept relative to the window for WMSetCursor, whose message carries no mouse position.
  FHitTest = TPoint(Message.XPos - W.left, Message.YPos - W.top);
  inherited::Dispatch(&Message);
  // During a drag the mouse may leave the bar; FSizeArea then keeps its value, or the sizing would
  // stop.
  if (GetMouseCapture()) return;
  FSizeArea = FVertSizing && InSizingBar(ScreenToClient(TPoint(Message.XPos, Message.YPos)).Y);
  // Reported as border, the bar gets non-client mouse messages, which is how the press reaches
  // WMNCLButtonDown.
  if (FSizeArea) Message.Result = HTBORDER;
}

void TRowDetailPanelControlKv::WMNCLButtonDown(TWMMouse& Message) {
  inherited::Dispatch(&Message);
  FDownGlobPos = ScreenToClient(TPoint(Message.XPos, Message.YPos));
  // Distance of the press from the full height, so the edge does not jump. Height 120 pressed at y
  // = 115 gives -5; at y = 145 the new height is 150, as far as the mouse went.
  FYDelta = FDownGlobPos.Y - GetHeight();
  // With the capture, moves outside the window arrive in MouseMove too.
  if (FVertSizing && InSizingBar(FDownGlobPos.Y)) SetMouseCapture(true);
}

void TRowDetailPanelControlKv::WMNCLButtonUp(TWMMouse& Message) {
  DefaultHandler(&Message);
  SetMouseCapture(false);
}

void TRowDetailPanelControlKv::WMNCMouseMove(TWMMouse& Message) { DefaultHandler(&Message); }

void TRowDetailPanelControlKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TScrollingWinControl::MouseMove(Shift, X, Y);
  if (!FVertSizing || !FSizeArea || !GetMouseCapture()) return;
  TCustomDBGridKv* G = Grid();
  if (!G) return;
  // The setting is changed and not the window: SetHeight applies the limits and the grid then
  // sizes the window and the row.
  G->GetRowDetailPanel()->SetHeight(Y - FYDelta);
  if (GetComponentState().Contains(csDesigning)) G->NotifyDesignerModified(G);
}

void TRowDetailPanelControlKv::WMSetCursor(TWMSetCursor& Message) {
  // HTBORDER is also the answer for a real border, so the position is checked as well.
  if (FVertSizing && Message.HitTest == HTBORDER && InSizingBar(WindowToClientY(FHitTest.Y))) {
    ::SetCursor(Screen->GetCursors(crVSplit));
    Message.Result = 1;
    return;
  }
  inherited::Dispatch(&Message);
}

void TRowDetailPanelControlKv::CMDesignHitTest(TCMDesignHitTest& Message) {
  // A nonzero result lets the control have the mouse in the designer, so the bar can be dragged
  // there as well.
  Message.Result = FVertSizing && Message.YPos >= GetClientHeight() ? 1 : 0;
}

void TRowDetailPanelControlKv::WMNCPaint(TWMNCPaint& Message) {
  inherited::Dispatch(&Message);
  if (!FVertSizing || !HandleAllocated()) return;
  // A window DC is needed because the bar is outside the client area; its origin is the window's
  // corner. It has to be released at the end, so do not return in between.
  HDC DC = ::GetWindowDC(GetHandle());
  if (!DC) return;
  RECT W{};
  ::GetWindowRect(GetHandle(), &W);
  const TRect R(0, 0, W.right - W.left, W.bottom - W.top);
  // With height 120 and a bar of 8, Y is 111. The bevel takes 111 and 112, the fill 113 to 118,
  // and row 119 is left to the border.
  Integer Y = R.Bottom - FSizingBarHeight - 1;
  TCustomStyleServices* Style = StyleServices();
  auto Line = [&](Integer AtY, TColor Color) {
    HPEN Pen = ::CreatePen(PS_SOLID, 1, ColorToRGB(Style->GetSystemColor(Color)));
    // The old pen is selected back before the new one is deleted, as GDI objects must not be
    // deleted while selected.
    HGDIOBJ Old = ::SelectObject(DC, Pen);
    ::MoveToEx(DC, 1, AtY, nullptr);
    ::LineTo(DC, R.Right - 1, AtY);
    ::SelectObject(DC, Old);
    ::DeleteObject(Pen);
  };
  if (FSizingBarBeveled) {
    Line(Y, clBtnShadow);
    Line(Y + 1, clBtnHighlight);
    Y += 2;
  }
  RECT Fill{1, Y, R.Right - 1, R.Bottom - 1};
  HBRUSH Brush = ::CreateSolidBrush(ColorToRGB(Style->GetSystemColor(clBtnFace)));
  ::FillRect(DC, &Fill, Brush);
  ::DeleteObject(Brush);
  ::ReleaseDC(GetHandle(), DC);
}

void TRowDetailPanelControlKv::CMCtl3DChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (NewStyleControls && FBorderStyle == bsSingle) RecreateWnd();
}

// ---- The grid's side --------------------------------------------------------------------------------

Integer TCustomDBGridKv::RowDetailSignWidth() { return DBGridKvRowDetailSignWidth(Double(GetScaleFactor())); }

void TCustomDBGridKv::UpdateRowDetailPanel() {
  TRowDetailPanelControlKv* Window = FRowDetailControl;
  // Placing the window and changing row heights can lead back here; the flag stops that second
  // run.
  if (!HandleAllocated() || !Window || !FRowDetailPanel || FUpdatingRowDetailPanel) return;
  TRowDetailPanelKv* Panel = FRowDetailPanel.get();
  const bool Designing = GetComponentState().Contains(csDesigning);
  const Integer Row = GetRow();
  const Integer DataRow = Row - GetTopDataOffset();
  const bool DataRowValid = DataRow >= 0 && Row < GetRowCount();
  // One row past the visible count is accepted, for a row that is partly visible at the bottom.
  const bool Show = Panel->GetActive() && (Panel->GetVisible() || Designing) && DataRowValid && Row >= GetTopRow() &&
                    Row <= GetTopRow() + GetVisibleRowCount();
  // Nothing shown, nothing to hide and no row holding the panel's height: the cells are not even
  // measured (this runs on every data change, also from the clean-ups of a failing one).
  if (!Show && !Window->GetVisible() && FRowDetailHeightRow < 0 && !Designing) return;
  FUpdatingRowDetailPanel = true;
  TGridFinallyKv Done([this] { FUpdatingRowDetailPanel = false; });
  // While the layout is locked the window is placed, but the row heights are left alone.
  const bool Rebuilding = GetLayoutLock() > 0;
  // The first visible scrolling column, or the first data column with frozen ones.
  const Integer Col = FFrozenCols == 0 ? GetLeftCol() : FIndicatorOffset;
  if (Show) {
    TRect Cell = CellRect(Col, Row);
    // The row's rectangle may already include the panel. With top 100, cells 20 high and a panel
    // of 120 it ends at 240, while the panel has to begin at 120.
    if (!Rebuilding && GetDataLink()->GetActive()) Cell.Bottom = Cell.Top + CalcDataRowHeight(DataRow);
    Window->SetVertSizing(Panel->GetVertSizing());
    Window->SetSizingBarHeight(Panel->GetSizingBarHeight());
    Window->SetSizingBarBeveled(Panel->GetSizingBarBeveled());
    // Set before the bounds, so that SetBounds meets the new limits and not those of the last
    // update.
    Window->GetConstraints()->SetMinHeight(Panel->GetMinHeight());
    Window->GetConstraints()->SetMaxHeight(Panel->GetMaxHeight());
    // The panel starts after the tree area, the sign and the extra first column.
    const Integer Indent = GetCellTreeElmentsAreaWidth() + RowDetailSignWidth() + FExtraFirstColumnWidth;
    const Integer Top = Cell.Bottom;
    const Integer DataEnd = GetHorzAxis()->GetRolInClientBoundary();
    Integer Left, Width;
    if (!UseRightToLeftAlignment()) {
      Left = Cell.Left + Indent;
      // With Left 60, data ending at 400 and a grid line of 1, an automatic width is 339.
      Width = Panel->GetWidth() != 0 ? Panel->GetWidth() : DataEnd - Left - GetGridLineWidth();
    } else {
      const Integer Right = Cell.Right - Indent;
      Width = Panel->GetWidth() != 0 ? Panel->GetWidth() : Right - (GetClientWidth() - DataEnd) - GetGridLineWidth();
      Left = Right - Width;
    }
    const Integer Space = GetVertAxis()->GetContraStart() - Top;
    Integer Height = Panel->GetHeight();
    // A height of 0 takes all the space left, and a larger panel is cut to it: with Top 250 and
    // the contra part at 300, a height of 120 becomes 50.
    if (Height == 0 || Height > Space) Height = Space;
    Window->SetBounds(Left, Top, std::max(Width, 0), std::max(Height, 0));
    Window->SetVisible(true);
    Window->SetBevelEdges(Panel->GetBevelEdges());
    Window->SetBevelInner(Panel->GetBevelInner());
    Window->SetBevelOuter(Panel->GetBevelOuter());
    Window->SetBevelKind(Panel->GetBevelKind());
    Window->SetBevelWidth(Panel->GetBevelWidth());
    Window->SetBorderStyle(Panel->GetBorderStyle());
    Window->SetColor(Panel->GetColor());
    Window->SetParentColor(Panel->GetParentColor());
  } else {
    Window->SetVisible(false);
    // The designer shows hidden controls too, so an inactive panel is also shrunk to nothing.
    if (Designing && !Panel->GetActive()) Window->SetBounds(0, 0, 0, 0);
  }
  if (Rebuilding) return;
  // The row that held the panel's height before gives it back; the current row takes it when open.
  if (FRowDetailHeightRow >= 0 && FRowDetailHeightRow != Row) UpdateDataRowHeight(FRowDetailHeightRow - GetTopDataOffset());
  // -1 means that no row holds the panel's height; the early return at the top relies on it.
  FRowDetailHeightRow = -1;
  if (!DataRowValid) return;
  UpdateDataRowHeight(DataRow);
  if (Panel->GetActive() && Panel->GetVisible()) FRowDetailHeightRow = Row;
}

// Scrolls forward as far as needed to bring the end of the current row, panel included, into view.
// It does not scroll back.
void TCustomDBGridKv::ScrollRowDetailPanelInView() {
  const Integer Row = GetRow();
  TGridAxisDataKv* V = GetVertAxis();
  const Integer Fixed = GetFixedRowCount();
  if (Row < Fixed || Row >= GetRowCount()) return;
  CheckUpdateAxes();
  // Positions in the axis count from the first scrolling row, hence the fixed rows are taken off.
  const Int64 RowTop = V->GetRolLocCelPosArr(Row - Fixed);
  const Int64 RowBottom = RowTop + GetRowHeights(Row);
  // The scroll position that shows the row's bottom (the panel's) at the client's end.
  Int64 Y = std::max<Int64>(RowBottom - V->GetRolClientLen(), 0);
  // Without smooth scrolling the view must start at a row's edge. It is rounded up, as rounding
  // down would hide the panel's end: with rows of 20, Y = 50 becomes 60.
  if (!IsSmoothVertScroll() && Y > 0 && V->GetRolCelCount() > 0) {
    Integer Cel = 0, Offset = 0;
    V->RolCellAtPos(Y, Cel, Offset);
    if (Offset > 0 && Cel < V->GetRolCelCount() - 1) Y = V->GetRolLocCelPosArr(Cel + 1);
  }
  // The row's own top stays in view.
  if (GetTopPos() < Y) SetTopPos(std::min(RowTop, Y));
}

// Paints the sign at the left of ARect and answers the width it takes, 0 when the panel is
// inactive. ARect itself is not changed.
Integer TCustomDBGridKv::DrawRowDetailPanelSign(Integer ColumnIndex, Integer DataRow, bool, TRect& ARect,
                                                TGridDrawState AState) {
  if (!FRowDetailPanel->GetActive()) return 0;
  TCanvas* C = GetCanvas();
  const Integer Width = RowDetailSignWidth();
  TColor Back = FInternalColor;
  TAxisGridDataLinkKv* Link = GetDataLink();
  TDataSet* DS = Link->GetActive() ? Link->GetDataSet() : nullptr;
  // In a selected cell the sign takes the highlight colour, so it does not stand out as an
  // unselected patch.
  if (FStyle && DS && !DS->IsEmpty() && IsDataCellSelected(ColumnIndex, DS->GetBookmark())) {
    TGridDrawState State = AState;
    FStyle->HighlightDataCellColor(this, DataColToGridCol(ColumnIndex), GetTopDataOffset() + DataRow, ColumnIndex,
                                   DataRow, String(), State, true, Back, nullptr);
  }
  // The canvas is shared with the cell's other drawing, so the brush colour is put back at the
  // end.
  const TColor Saved = C->GetBrush()->GetColor();
  const TRect Sign(ARect.Left, ARect.Top, std::min(ARect.Left + Width, ARect.Right), ARect.Bottom);
  C->GetBrush()->SetColor(Back);
  C->FillRect(Sign);
  // There is one panel, under the current row, so the other rows show the closed sign.
  const bool Open = FRowDetailPanel->GetVisible() && IsCurrentDataRow(DataRow);
  const Double Scale = Double(GetScaleFactor());
  DrawCellTreeElement(C, Sign, Open ? 4 : 9, false, Scale, Scale, UseRightToLeftAlignment(), true,
                      GetTreeViewParams()->GetActualGlyphStyle());
  C->GetBrush()->SetColor(Saved);
  return Width;
}

bool TCustomDBGridKv::CheckRowDetailSignHit(Integer X, Integer Y) {
  const TGridCoord Cell = MouseCoord(X, Y);
  if (Cell.X < FIndicatorOffset || Cell.Y < GetTopDataOffset() || Cell.Y >= GetRowCount()) return false;
  // Group rows hold no record and therefore have no sign.
  if (TGroupDataTreeNodeKv* Node = GroupNodeOfRow(Cell.Y); Node && !GroupNodeIsRecord(Node)) return false;
  const Integer DataRow = Cell.Y - GetTopDataOffset();
  if (DataRow >= InstantReadRecordCount()) return false;
  const TRect R = CellRect(Cell.X, Cell.Y);
  // The tree area before the sign is the row's own.
  TDBGridKvInstantReadScope Read(this, DataRow);
  // Has to run inside the read scope: the tree area's width and the handler's answer are those of
  // the row under the mouse, not of the current one.
  return CellHitRowDetailSign(X - R.Left, R, ColumnOfGridCol(Cell.X));
}

bool TCustomDBGridKv::CellHitRowDetailSign(Integer X, const TRect& CellRect, TColumnKv* Column) {
  Integer Area = GetCellTreeElmentsAreaWidth();
  if (!FGridRowPanel->GetActive()) Area += FExtraFirstColumnWidth;
  bool Active = FRowDetailPanel->GetActive();
  // The handler can decide for each row whether it has a detail panel; it starts from the panel's
  // Active.
  DoEvent(FOnCheckRowHaveDetailPanel, this, Active);
  if (!Active || !Column || Column != DBGridKvFirstVisibleColumn(this)) return false;
  // Mirrored to count from the right edge: in a cell 100 wide, x = 99 becomes 0.
  if (UseRightToLeftAlignment()) X = CellRect.Width() - 1 - X;
  // The right end is excluded: with Area 16 and a sign of 18, x from 16 to 33 hits.
  return X >= Area && X < Area + RowDetailSignWidth();
}

void TCustomDBGridKv::GetCellContentRect(Integer ACol, Integer ARow, TRect& ARect) {
  TCustomDBAxisGridKv::GetCellContentRect(ACol, ARow, ARect);
  Integer AreaCol = 0, AreaRow = 0;
  const TCellAreaTypeKv Area = GetCellAreaType(ACol, ARow, AreaCol, AreaRow);
  if (Area.HorzType != hctDataKv || Area.VertType != vctDataKv) return;
  const bool RightToLeft = UseRightToLeftAlignment();
  TColumnKv* Column = AreaCol >= 0 && AreaCol < GetColumns()->GetCount() ? GetColumns()->GetColumn(AreaCol) : nullptr;
  if (Column) {
    TRect Cell = CellRect(ACol, ARow);
    const Integer L = Column->GetCellEditorLeftMargin(), R = Column->GetCellEditorRightMargin();
    // The margins belong to the text's start and end, so they change sides right to left.
    Cell.Left += RightToLeft ? R : L;
    Cell.Right -= RightToLeft ? L : R;
    ARect.Left = std::max(ARect.Left, Cell.Left);
    ARect.Right = std::min(ARect.Right, Cell.Right);
    // Margins wider than the cell give an empty rectangle, not one with a negative width.
    if (ARect.Right < ARect.Left) ARect.Right = ARect.Left;
  }
  const bool First = Column && Column == DBGridKvFirstVisibleColumn(this);
  if (First && FDataGrouping->IsGroupingWorksWithLevel() &&
      InstantReadRecordCount() > 0 && GetGridLineParams()->GetDataHorzLines())
    ARect.Bottom -= GetGridLineWidth();
  // The first column's tree area and detail sign are not content.
  auto Cut = [&](Integer Width) {
    // A cut that would use up the whole width is skipped, so a narrow column keeps some content
    // area.
    if (Width <= 0 || ARect.Width() <= Width) return;
    if (RightToLeft)
      ARect.Right -= Width;
    else
      ARect.Left += Width;
  };
  if (First && ARow == GetRow() && FIntMemTable && FIntMemTable->GetViewAsTreeList()) Cut(GetCellTreeElmentsAreaWidth());
  // The same width as in CellHitRowDetailSign, so content does not cover the place where a click
  // opens the panel.
  if (First && FRowDetailPanel->GetActive()) Cut(RowDetailSignWidth());
  // The current row is higher while the panel is open; the content keeps to the cells' own height
  // above it.
  if (FRowDetailPanel->GetVisible() && ARow == GetRow() && AreaRow >= 0)
    ARect.Bottom = std::min(ARect.Bottom, ARect.Top + CalcDataRowHeight(AreaRow));
}
