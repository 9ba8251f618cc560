/*
 * Implements the helper windows around a grid: scroll bar panels, a size grip, and the floating
 * windows shown while something is dragged. A scroll bar reports to its panel, which passes the
 * scroll to the owning grid; the grid answers through SetParams, and only that moves the thumb.
 * The size grip looks up the window it sits in and resizes it from values stored at mouse down.
 * The drag windows are shown with StartShow and moved with MoveToFor, and one drag box and one
 * move line are shared by the whole program.
 */
#include "kvlib/grids/GridToolCtrlsKv.h"

#include <algorithm>
#include <vector>

#include "framework/Forms.h"
#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/GridsKv.h"

// ---- TControlScrollBarKv ----------------------------------------------------------------------

TGridScrollBarPanelControlKv* TControlScrollBarKv::Panel() const {
  // Null while the bar has no parent or one of another kind, so each handler checks the result and
  // then falls back on the normal behaviour.
  return dynamic_cast<TGridScrollBarPanelControlKv*>(GetParent());
}

void TControlScrollBarKv::WMButtonDown(TWMMouse& Message) {
  TGridScrollBarPanelControlKv* P = Panel();
  // The grid gets to take the focus first. If that is refused the press ends here, and the bar
  // neither scrolls nor starts a drag.
  if (P && !P->ScrollBarTakeFocus(this)) return;
  inherited::Dispatch(&Message);
}

// A click on the bar scrolls without activating the window it is in.
void TControlScrollBarKv::WMMouseActivate(TMessage& Message) { Message.Result = MA_NOACTIVATE; }

void TControlScrollBarKv::WMCancelMode(TWMCancelMode& Message) {
  // Disabling the bar sends one; a drag in progress must survive it.
  if (TGridScrollBarPanelControlKv* P = Panel(); P && P->GetIgnoreCancelMode()) return;
  inherited::Dispatch(&Message);
}

void TControlScrollBarKv::SBMSetScrollInfo(TMessage& Message) {
  // Each of the panel's steps would draw the bar at once (several milliseconds under Wine).
  if (TGridScrollBarPanelControlKv* P = Panel(); P && Message.WParam && P->TakeBarRedraw()) Message.WParam = FALSE;
  inherited::Dispatch(&Message);
}

// Lets the bar receive the mouse in the form designer, so the grid can be scrolled there too.
void TControlScrollBarKv::CMDesignHitTest(TCMDesignHitTest& Message) { Message.Result = 1; }

// ---- TGridScrollBarPanelControlKv -------------------------------------------------------------

TGridScrollBarPanelControlKv::TGridScrollBarPanelControlKv(TComponent* AOwner, TScrollBarKind AKind)
    : TCustomPanel(AOwner), FKind(AKind) {
  FControlStyle >> csAcceptsControls;
  FControlStyle >> csSetCaption;
  SetShowCaption(false);
  FScrollBar = new TControlScrollBarKv(this);
  FScrollBar->SetKind(AKind);
  FScrollBar->SetOnScroll({this, &TGridScrollBarPanelControlKv::BarScroll});
  FScrollBar->SetCtl3D(false);
  FScrollBar->SetParentCtl3D(false);
  FScrollBar->SetTabStop(false);
  FScrollBar->SetDoubleBuffered(false);
  // The parent is set last, so the properties above are in place before the bar can have a window.
  FScrollBar->SetParent(this);
  SetBevelOuter(bvNone);
  SetBevelInner(bvNone);
  SetDoubleBuffered(true);
}

// The grid is the panel's owner, not necessarily its parent. With any other owner this is null,
// and the callers go on without a grid.
TCustomGridKv* TGridScrollBarPanelControlKv::Grid() const { return dynamic_cast<TCustomGridKv*>(const_cast<TGridScrollBarPanelControlKv*>(this)->GetOwner()); }

void TGridScrollBarPanelControlKv::SetKeepMaxSizeInDefault(bool Value) {
  if (FKeepMaxSizeInDefault == Value) return;
  FKeepMaxSizeInDefault = Value;
  Realign();
}

void TGridScrollBarPanelControlKv::BarScroll(TObject*, TScrollCode ScrollCode, Integer& ScrollPos) {
  TCustomGridKv* G = Grid();
  // In a right-to-left grid the bar runs the other way, so the position is mirrored before the
  // grid sees it: with a maximum of 100, position 30 becomes 70.
  if (FKind == sbHorizontal && G && G->UseRightToLeftAlignment()) ScrollPos = FScrollBar->GetMax() - ScrollPos;
  // The grid may call SetParams from within this call, which is why the bar's position is read
  // again only afterwards.
  if (G) G->DoScroll(FKind, Integer(ScrollCode), ScrollPos, true);
  // The thumb moves only when the grid sets new parameters.
  ScrollPos = FScrollBar->GetPosition();
}

void TGridScrollBarPanelControlKv::SetParams(Integer APosition, Integer AMin, Integer AMax, Integer APageSize) {
  // There is nothing to scroll when the range is empty or the page exceeds its length. From 0 to
  // 99, a page of 100 disables the bar, while a page of 99 still leaves one step.
  bool Disable = AMin >= std::max(AMax, AMin) || APageSize > std::max(AMax, AMin) - AMin;
  // Every change redraws the bar, and the grid sets its parameters after every scroll. The bar
  // keeps its page within its range and its position within what the page leaves, so those are
  // the values compared: a page wider than the range would otherwise redraw it every time.
  Integer Max = std::max(AMax, AMin);
  // For a range of 0 to 99, a page of 150 is compared as 100. With a page of 10 the last position
  // is 99 - 9 = 90, so a requested 95 is compared as 90.
  Integer Page = std::clamp(APageSize, 0, Max - AMin + 1);
  Integer Position = std::clamp(APosition, AMin, std::max(AMin, Max - std::max(Page - 1, 0)));
  if (FScrollBar->GetEnabled() == !Disable && FScrollBar->GetPosition() == Position && FScrollBar->GetMin() == AMin &&
      FScrollBar->GetMax() == Max && FScrollBar->GetPageSize() == Page)
    return;
  // The bar is drawn once, when every value is set, and with the next messages.
  FSettingParams = true;
  FBarRedrawOwed = false;
  // Works from its destructor so that the flags are reset and an owed redraw is requested even if
  // one of the setters below throws.
  struct TRedrawOnce {
    TGridScrollBarPanelControlKv* Panel;
    ~TRedrawOnce() {
      Panel->FSettingParams = false;
      if (Panel->FBarRedrawOwed && Panel->FScrollBar->HandleAllocated())
        ::InvalidateRect(Panel->FScrollBar->GetHandle(), nullptr, TRUE);
      Panel->FBarRedrawOwed = false;
    }
  } Redraw{this};
  FScrollBar->SetEnabled(true);
  // A page left from the previous range could exceed the new maximum, say 50 against 20, so it is
  // cleared before the range changes and set anew after it.
  if (AMax < FScrollBar->GetPageSize()) FScrollBar->SetPageSize(0);
  if (AMax < AMin) AMax = AMin;
  FScrollBar->SetParams(APosition, AMin, AMax);
  FScrollBar->SetPageSize(APageSize);
  if (Disable) {
    // Raised only around the disabling, so that WMCancelMode drops the message this causes but
    // still handles all others. The reset object lowers it again also on an exception.
    FIgnoreCancelMode = true;
    struct TReset {
      bool& Flag;
      ~TReset() { Flag = false; }
    } Reset{FIgnoreCancelMode};
    FScrollBar->SetEnabled(false);
  }
}

void TGridScrollBarPanelControlKv::GetParams(Integer& APosition, Integer& AMin, Integer& AMax,
                                             Integer& APageSize) const {
  APosition = FScrollBar->GetPosition();
  AMin = FScrollBar->GetMin();
  AMax = FScrollBar->GetMax();
  APageSize = FScrollBar->GetPageSize();
}

bool TGridScrollBarPanelControlKv::ScrollBarTakeFocus(TControlScrollBarKv*) {
  TCustomGridKv* G = Grid();
  // Without a grid nobody can object, and the press goes ahead.
  return G ? G->TakeFocus() : true;
}

void TGridScrollBarPanelControlKv::Resize() {
  inherited::Resize();
  if (!HandleAllocated()) return;
  TCustomGridKv* G = Grid();
  // The bar is no thicker than the grid asks for and sits at the right or bottom edge of the
  // panel. In a vertical panel 20 wide with a bar size of 17, it starts at 3 and the strip to its
  // left stays free.
  Integer W = GetWidth(), H = GetHeight();
  if (FKind == sbVertical) {
    if (G) W = std::min(W, G->GetVertScrollBar()->ActualScrollBarBoxSize());
    FScrollBar->SetBounds(GetWidth() - W, GetHeight() - H, W, H);
  } else {
    if (G) H = std::min(H, G->GetHorzScrollBar()->ActualScrollBarBoxSize());
    FScrollBar->SetBounds(GetWidth() - W, GetHeight() - H, W, H);
  }
}

Integer TGridScrollBarPanelControlKv::MaxSizeForExtraPanel() {
  return GetWidth() - 2 * GetSystemMetrics(SM_CYHSCROLL);
}

void TGridScrollBarPanelControlKv::Invalidate() {
  inherited::Invalidate();
  // The controls inside have windows or drawing of their own, so each one is told separately.
  for (Integer I = 0; I < GetControlCount(); ++I) GetControl(I)->Invalidate();
}

void TGridScrollBarPanelControlKv::InvalidateForGrid() {
  // Leaves out the bar, which is redrawn through SetParams when its values change, and the
  // controls that are not visible.
  for (Integer I = 0; I < GetControlCount(); ++I)
    if (TControl* C = GetControl(I); C != FScrollBar && C->GetVisible()) C->Invalidate();
}

void TGridScrollBarPanelControlKv::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // A layout that runs out of space can arrive at a negative size; it is taken as 0.
  inherited::SetBounds(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
}

// ---- TSizeGripPanelKv -------------------------------------------------------------------------

TSizeGripPanelKv::TSizeGripPanelKv(TComponent* AOwner) : TCustomPanel(AOwner) {
  FControlStyle >> csAcceptsControls;
  SetBevelOuter(bvNone);
  SetBevelInner(bvNone);
  SetShowCaption(false);
  FPosition = sgpBottomRight;
  // An X of -1 means that no sizing is in progress; MouseMove checks for it.
  FMouseMousePos = TPoint(-1, -1);
  SetParentBackground(false);
}

void TSizeGripPanelKv::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  inherited::SetBounds(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
}

void TSizeGripPanelKv::SetTriangleWindow(bool Value) {
  if (FTriangleWindow == Value) return;
  FTriangleWindow = Value;
  UpdateRegion();
}

void TSizeGripPanelKv::SetGripActiveStatus(TGripActiveStatusKv Value) {
  if (FGripActiveStatus == Value) return;
  FGripActiveStatus = Value;
  UpdateCursor();
  Invalidate();
}

void TSizeGripPanelKv::SetPosition(TSizeGripPosition Value) {
  if (FPosition == Value) return;
  FPosition = Value;
  UpdateRegion();
  Invalidate();
}

// Climbs from the panel to the first parent that is a window of its own: one without a parent
// window, one on the desktop, one that is not a child window, or an MDI child. Parents without a
// handle are passed over. The result is null when there is none or when it cannot be sized at
// present.
TWinControl* TSizeGripPanelKv::GetSizingWindow() {
  HWND Desktop = ::GetDesktopWindow();
  TWinControl* Found = nullptr;
  for (TWinControl* C = GetParent(); C; C = C->GetParent()) {
    if (!C->HandleAllocated()) continue;
    HWND W = C->GetHandle();
    LONG Style = ::GetWindowLongW(W, GWL_STYLE);
    LONG ExStyle = ::GetWindowLongW(W, GWL_EXSTYLE);
    HWND ParentWnd = ::GetParent(W);
    if (!ParentWnd || ParentWnd == Desktop || !(Style & WS_CHILD) || (ExStyle & WS_EX_MDICHILD)) {
      Found = C;
      break;
    }
  }
  if (!Found || !Found->HandleAllocated()) return Found;
  // A minimized or maximized window must not be resized by dragging, so it counts as no window at
  // all.
  WINDOWPLACEMENT Placement{};
  Placement.length = sizeof(Placement);
  if (::GetWindowPlacement(Found->GetHandle(), &Placement) &&
      (Placement.showCmd == SW_SHOWMINIMIZED || Placement.showCmd == SW_SHOWMAXIMIZED ||
       ::IsZoomed(Found->GetHandle()) || ::IsIconic(Found->GetHandle())))
    return nullptr;
  return Found;
}

bool TSizeGripPanelKv::IsGripActive() {
  // The two fixed settings decide without looking at the window; only the remaining one examines
  // the surroundings.
  switch (FGripActiveStatus) {
    case gasNeverKv: return false;
    case gasAlwaysKv: return true;
    default: break;
  }
  TWinControl* Win = GetSizingWindow();
  if (!Win || !HandleAllocated() || !Win->HandleAllocated()) return false;
  // Without a sizing border the window is not meant to be resized by the user.
  if (!(::GetWindowLongW(Win->GetHandle(), GWL_STYLE) & WS_THICKFRAME)) return false;
  bool Left = UseRightToLeftAlignment();
  TPoint Mine = ClientToScreen(TPoint(Left ? 0 : GetWidth(), GetHeight()));
  TRect R = Win->GetClientRect();
  TPoint Theirs = Win->ClientToScreen(TPoint(Left ? R.Left : R.Right, R.Bottom));
  // Both corners are in screen coordinates and may differ by up to 3 pixels each way. Against a
  // corner at (800, 600), a grip ending at (797, 600) is active and one ending at (796, 600) is
  // not.
  return std::abs(Mine.X - Theirs.X) < 4 && std::abs(Mine.Y - Theirs.Y) < 4;
}

void TSizeGripPanelKv::UpdateCursor() {
  if (IsGripActive())
    SetCursor(FPosition == sgpTopLeft || FPosition == sgpBottomRight ? crSizeNWSE : crSizeNESW);
  else
    SetCursor(crDefault);
}

// Cuts the window down to the triangle at its own corner, or gives it back its full rectangle. For
// a 16 by 16 grip at the bottom right the points are (0, 16), (16, 16) and (16, 0), which leaves
// the upper left half to whatever lies beneath.
void TSizeGripPanelKv::UpdateRegion() {
  if (!HandleAllocated()) return;
  if (FTriangleWindow) {
    const Integer W = GetWidth(), H = GetHeight();
    std::vector<TPoint> Points;
    switch (FPosition) {
      case sgpBottomRight: Points = {{0, H}, {W, H}, {W, 0}}; break;
      case sgpBottomLeft: Points = {{W, H}, {0, H}, {0, 0}}; break;
      case sgpTopLeft: Points = {{W - 1, 0}, {0, 0}, {0, H - 1}}; break;
      case sgpTopRight: Points = {{W, H - 1}, {W, 0}, {1, 0}}; break;
    }
    // The window owns the region from here on.
    ::SetWindowRgn(FHandle, WinCreatePolygonRgn(Points, WINDING), TRUE);
  } else {
    ::SetWindowRgn(FHandle, nullptr, TRUE);
  }
  UpdateCursor();
}

void TSizeGripPanelKv::CreateWnd() {
  inherited::CreateWnd();
  // A region belongs to one window handle, so it has to be set again whenever the window is
  // recreated.
  UpdateRegion();
}

void TSizeGripPanelKv::Resize() {
  inherited::Resize();
  UpdateCursor();
}

// Reports the background as erased, because Paint fills the whole client area itself; erasing
// first would only flicker.
void TSizeGripPanelKv::WMEraseBkgnd(TWMEraseBkgnd& Message) { Message.Result = 1; }

void TSizeGripPanelKv::WMWindowPosChanged(TWMWindowPosChanged& Message) {
  inherited::Dispatch(&Message);
  // A move can bring the grip to the window's corner or away from it, and with that change whether
  // it is active.
  UpdateCursor();
}

void TSizeGripPanelKv::Paint() {
  TCanvas* C = GetCanvas();
  TRect R = GetClientRect();
  C->GetBrush()->SetColor(GetStyledSystemColor(clBtnFace));
  C->FillRect(R);
  // An inactive grip is just a plain filled square.
  if (!IsGripActive()) return;
  if (ThemesEnabledKv()) {
    TThemedScrollBar Element = tsSizeBoxRightAlign;
    switch (FPosition) {
      case sgpBottomLeft: Element = tsSizeBoxLeftAlign; break;
      case sgpTopRight: Element = tsSizeBoxTopRightAlign; break;
      case sgpTopLeft: Element = tsSizeBoxTopLeftAlign; break;
      default: break;
    }
    StyleServices()->DrawElement(C->GetHandle(), StyleServices()->GetElementDetails(Element), R);
    return;
  }
  UINT State = (FPosition == sgpTopLeft || FPosition == sgpBottomLeft) ? DFCS_SCROLLSIZEGRIPRIGHT : DFCS_SCROLLSIZEGRIP;
  // The system has ready-made grips for the bottom corners only, so those are finished here. For
  // the top corners the copy below uses a negative height starting at the last row, which puts row
  // 0 of the bitmap at the bottom.
  if (FPosition == sgpBottomRight || FPosition == sgpBottomLeft) {
    RECT WR{R.Left, R.Top, R.Right, R.Bottom};
    ::DrawFrameControl(C->GetHandle(), &WR, DFC_SCROLL, State);
    return;
  }
  // The top corners: the bottom grip drawn aside and copied upside down.
  TBitmap Bmp;
  Bmp.SetWidth(R.Width());
  Bmp.SetHeight(R.Height());
  Bmp.GetCanvas()->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
  Bmp.GetCanvas()->FillRect(TRect(0, 0, R.Width(), R.Height()));
  RECT BR{0, 0, R.Width(), R.Height()};
  ::DrawFrameControl(Bmp.GetCanvas()->GetHandle(), &BR, DFC_SCROLL, State);
  ::StretchBlt(C->GetHandle(), 0, R.Height() - 1, R.Width(), -R.Height(), Bmp.GetCanvas()->GetHandle(), 0, 0,
               R.Width(), R.Height(), SRCCOPY);
}

void TSizeGripPanelKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // Sizing starts only with the mouse captured, so that the moves and the release arrive here even
  // when the pointer leaves the small panel.
  if (!GetMouseCapture() || !IsGripActive()) return;
  TWinControl* Win = GetSizingWindow();
  if (!Win) return;
  FInitFormSize = TSize(Win->GetWidth(), Win->GetHeight());
  FInitFormPos = TPoint(Win->GetLeft(), Win->GetTop());
  // Kept in screen coordinates, because the panel itself travels with the window while it is being
  // sized.
  FMouseMousePos = ClientToScreen(TPoint(X, Y));
}

void TSizeGripPanelKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseMove(Shift, X, Y);
  if (!GetMouseCapture() || FMouseMousePos.X == -1) return;
  TWinControl* Win = GetSizingWindow();
  if (!Win) return;
  TPoint P = ClientToScreen(TPoint(X, Y));
  if (P == FMouseMousePos) return;
  // The distance is measured from the starting point and applied to the starting size, not to the
  // size after the previous move, so steps do not add up errors.
  Integer DX = P.X - FMouseMousePos.X, DY = P.Y - FMouseMousePos.Y;
  Integer W = FInitFormSize.cx, H = FInitFormSize.cy, L = FInitFormPos.X, T = FInitFormPos.Y;
  bool Left = FPosition == sgpTopLeft || FPosition == sgpBottomLeft;
  bool Top = FPosition == sgpTopLeft || FPosition == sgpTopRight;
  // With a left grip, a window at 100 with width 400 dragged by -30 becomes 430 wide and moves to
  // 100 + 400 - 430 = 70, so its right edge stays at 500. The top works the same way.
  Integer NewW = Left ? W - DX : W + DX;
  Integer NewH = Top ? H - DY : H + DY;
  // The edges away from the grip stay where they were.
  Integer NewL = Left ? L + W - NewW : L;
  Integer NewT = Top ? T + H - NewH : T;
  Win->SetBounds(NewL, NewT, NewW, NewH);
  // Repaints at once, so the contents keep up with the mouse during the drag.
  Win->Update();
}

void TSizeGripPanelKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FMouseMousePos = TPoint(-1, -1);
  inherited::MouseUp(Button, Shift, X, Y);
}

// ---- TGridDragWinKv ---------------------------------------------------------------------------

TGridDragWinKv::TGridDragWinKv(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(cl3DDkShadow);
  SetVisible(false);
  // Hangs the window on the application's own window instead of on a form, as it floats over
  // whatever is being dragged.
  if (Application && Application->GetHandle()) SetParentWindow(Application->GetHandle());
}

void TGridDragWinKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Replaces the inherited style altogether: a bare popup without border or caption, free to lie
  // anywhere on the screen.
  Params.Style = WS_POPUP;
  Params.WindowClass.style |= CS_SAVEBITS;
  if (NewStyleControls) Params.ExStyle |= WS_EX_TOOLWINDOW;
  if (UseRightToLeftReading()) Params.ExStyle |= WS_EX_RTLREADING;
  if (UseRightToLeftAlignment()) Params.ExStyle |= WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR;
  // Layered for transparency, and never activated, so the focus stays where the drag began.
  Params.ExStyle |= WS_EX_LAYERED | WS_EX_NOACTIVATE;
}

void TGridDragWinKv::CreateWnd() {
  inherited::CreateWnd();
  // The layered attributes belong to the handle and are lost when the window is recreated.
  ApplyLayeredAttributes();
}

void TGridDragWinKv::ApplyLayeredAttributes() {
  if (GetComponentState().Contains(csDesigning) || !HandleAllocated()) return;
  LONG ExStyle = ::GetWindowLongW(FHandle, GWL_EXSTYLE);
  // Fully opaque and without a colour key, the window needs no layering. The style is removed and
  // everything redrawn, since the contents have to be painted afresh after that change.
  if (FAlphaBlendValue == 255 && FTransparentColorValue == clNone) {
    ::SetWindowLongW(FHandle, GWL_EXSTYLE, ExStyle & ~WS_EX_LAYERED);
    ::RedrawWindow(FHandle, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    return;
  }
  ::SetWindowLongW(FHandle, GWL_EXSTYLE, ExStyle | WS_EX_LAYERED);
  DWORD Flags = 0;
  // Each flag is set only for the feature in use: a blend value of 128 without a colour key gives
  // LWA_ALPHA alone, and Key is then ignored.
  if (FAlphaBlendValue != 255) Flags |= LWA_ALPHA;
  if (FTransparentColorValue != clNone) Flags |= LWA_COLORKEY;
  COLORREF Key = FTransparentColorValue != clNone ? COLORREF(ColorToRGB(FTransparentColorValue)) : 0;
  ::SetLayeredWindowAttributes(FHandle, Key, FAlphaBlendValue, Flags);
}

void TGridDragWinKv::SetAlphaBlendValue(Byte Value) {
  if (FAlphaBlendValue == Value) return;
  FAlphaBlendValue = Value;
  ApplyLayeredAttributes();
}

void TGridDragWinKv::SetTransparentColorValue(TColor Value) {
  if (FTransparentColorValue == Value) return;
  FTransparentColorValue = Value;
  ApplyLayeredAttributes();
}

void TGridDragWinKv::WMMouseActivate(TMessage& Message) { Message.Result = MA_NOACTIVATE; }

// StartShow is the only way in, because it sets the place and size first and shows the window
// without activating it.
void TGridDragWinKv::Show() { throw Exception(L"Show is not supported. Use StartShow"); }

void TGridDragWinKv::StartShow(const TPoint& Pos, Integer AWidth, Integer AHeight) {
  // Bounds come before visibility, so the window does not flash up at its former place. The
  // SetWindowPos call then changes only the stacking order and leaves these bounds alone.
  SetBounds(Pos.X, Pos.Y, AWidth, AHeight);
  SetVisible(true);
  ::SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void TGridDragWinKv::StartShow(const TPoint& Pos, Integer AHeight) { StartShow(Pos, GetWidth(), AHeight); }

void TGridDragWinKv::MoveToFor(const TPoint& NewPos) { SetBounds(NewPos.X, NewPos.Y, GetWidth(), GetHeight()); }

void TGridDragWinKv::MoveToFor(const TPoint& NewPos, Integer NewWidth, Integer NewHeight) {
  SetBounds(NewPos.X, NewPos.Y, NewWidth, NewHeight);
}

// Shrinks the window to nothing but leaves it visible. MoveToFor with a width and height brings it
// back; the overload with only a position would keep the zero size.
void TGridDragWinKv::TemporaryHide() { SetBounds(GetLeft(), GetTop(), 0, 0); }

void TGridDragBoxKv::Paint() {
  GetCanvas()->GetBrush()->SetColor(TColor(0x808080));
  GetCanvas()->FillRect(GetClientRect());
}

// ---- TGridDragFormKv --------------------------------------------------------------------------

TGridDragFormKv::TGridDragFormKv(TComponent* AOwner) : TPopupInactiveFormKv(AOwner) {}

void TGridDragFormKv::SetAlphaBlendValue(Byte Value) {
  TPopupInactiveFormKv::SetAlphaBlendValue(Value);
  // A blend value has no effect unless blending is on. Setting 255 does not switch it off again.
  if (Value != 255) SetAlphaBlend(true);
}

void TGridDragFormKv::StartShow(const TPoint& Pos, Integer AWidth, Integer AHeight) {
  SetBounds(Pos.X, Pos.Y, AWidth, AHeight);
  Show();
}

void TGridDragFormKv::StartShow(const TPoint& Pos, Integer AHeight) { StartShow(Pos, GetWidth(), AHeight); }

void TGridDragFormKv::MoveToFor(const TPoint& NewPos) { SetBounds(NewPos.X, NewPos.Y, GetWidth(), GetHeight()); }

void TGridDragFormKv::MoveToFor(const TPoint& NewPos, Integer NewWidth, Integer NewHeight) {
  SetBounds(NewPos.X, NewPos.Y, NewWidth, NewHeight);
}

// ---- TGridMoveLineKv --------------------------------------------------------------------------

TGridMoveLineKv::TGridMoveLineKv(TComponent* AOwner) : TGridDragFormKv(AOwner) {
  // White serves as both background and transparent colour, so only the line and its arrowheads
  // can be seen.
  SetColor(clWhite);
  SetBounds(GetLeft(), GetTop(), 7, 7);
  SetAlphaBlendValue(255);
  SetTransparentColorValue(clWhite);
  SetTransparentColor(true);
  SetDropShadow(false);
}

void TGridMoveLineKv::StartShow(const TPoint& Pos, bool AIsVert, Integer Size, TWinControl*) {
  FIsVert = AIsVert;
  // The window is 7 pixels thick, so 3 to the left puts its middle column on Pos.X, and the extra
  // 8 in length make room for the arrowheads. A vertical line of 200 at (100, 50) gets a window at
  // (97, 46), 7 wide and 208 high.
  TPoint At(Pos.X - 3, Pos.Y - 4);
  if (AIsVert)
    TGridDragFormKv::StartShow(At, 7, Size + 8);
  else
    TGridDragFormKv::StartShow(At, Size + 8, 7);
  Invalidate();
}

// Uses the same offset as StartShow, or the line would jump at the first move.
void TGridMoveLineKv::MoveToFor(const TPoint& NewPos) { TGridDragFormKv::MoveToFor(TPoint(NewPos.X - 3, NewPos.Y - 4)); }

void TGridMoveLineKv::Paint() {
  TCanvas* C = GetCanvas();
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(GetClientRect());
  C->GetPen()->SetColor(FLineColor);
  C->GetPen()->SetWidth(1);
  const Integer W = GetClientWidth(), H = GetClientHeight();
  // The figure is described once, for the vertical line; for a horizontal one the coordinates of
  // each point are exchanged.
  auto Seg = [&](Integer X1, Integer Y1, Integer X2, Integer Y2) {
    if (!FIsVert) {
      std::swap(X1, Y1);
      std::swap(X2, Y2);
    }
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
  };
  const Integer L = FIsVert ? H : W;
  // Arrowheads pointing inwards at both ends, the line between them.
  for (Integer I = 0; I < 4; ++I) Seg(I, I, 7 - I, I);
  // LineTo leaves out its end point, so this shaft covers 4 to L - 5 and the next call adds the
  // single pixel at L - 4 that forms the tip.
  Seg(3, 4, 3, L - 4);
  Seg(3, L - 4, 4, L - 4);
  // Widens towards the end, mirroring the first arrowhead: 3 pixels at L - 3, 5 at L - 2 and 7 at
  // L - 1.
  for (Integer I = 1; I < 4; ++I) Seg(3 - I, L - 4 + I, 4 + I, L - 4 + I);
}

// ---- Shared instances -------------------------------------------------------------------------

namespace {

TComponentRef<TGridDragBoxKv>& GridToolCtrlsDragBox() {
  // Local to the function, so the reference is set up at its first use and does not depend on the
  // order in which global objects start.
  static TComponentRef<TGridDragBoxKv> Box;
  return Box;
}

TComponentRef<TGridMoveLineKv>& GridToolCtrlsMoveLine() {
  static TComponentRef<TGridMoveLineKv> Line;
  return Line;
}

}  // namespace

TGridDragBoxKv* GetGridDragBox() {
  auto& Box = GridToolCtrlsDragBox();
  // Made at the first request and shared from then on, with Application as its owner; callers show
  // and hide it but must not delete it.
  if (!Box) {
    Box = new TGridDragBoxKv(Application);
    Box->SetTransparentColorValue(clNone);
  }
  return Box;
}

TGridMoveLineKv* GetGridMoveLine() {
  auto& Line = GridToolCtrlsMoveLine();
  // Created only when the reference is empty, so all grids move the same line and its last
  // position and direction carry over until the next StartShow.
  if (!Line) Line = TComponent::Create<TGridMoveLineKv>(Application);
  return Line;
}
