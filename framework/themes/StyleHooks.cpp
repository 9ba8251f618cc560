/*
 * Paints controls in the look of the current style by stepping in front of their window messages.
 * HandleMessage offers a message to the hook's WndProc, which paints by itself, lets
 * CallDefaultProc run the control's own handling and then draws over it, or returns false to leave
 * the message to the control. Paint covers client areas and PaintNC frames and scroll bars, with
 * colours and elements taken from StyleServices and the control's StyleElements deciding which of
 * them apply. Default handling can destroy the hook, so code that touches members after it first
 * checks a token taken before the call.
 */
#include "framework/themes/StyleHooks.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/themes/CommonStyleHooks.h"
#include "framework/themes/StylePaint.h"

namespace {
// The window's rectangle and its client rectangle, both relative to the window's top-left.
void WindowRects(HWND Wnd, RECT& Window, RECT& Client) {
  // Client starts at 0,0 in its own coordinates, so both corners are mapped to the screen and then
  // moved back by the window's origin. A window at 100,50 whose client begins at screen 108,81
  // gets a Client that starts at 8,31.
  RECT W;
  GetWindowRect(Wnd, &W);
  ::GetClientRect(Wnd, &Client);
  MapWindowPoints(Wnd, nullptr, reinterpret_cast<POINT*>(&Client), 2);
  OffsetRect(&Client, -W.left, -W.top);
  Window = RECT{0, 0, W.right - W.left, W.bottom - W.top};
}

// Text in the control's font, with the font selected for the call only.
void DrawControlText(HDC DC, TWinControl* Control, const String& Text, RECT R, UINT Flags, TColor Color) {
  // The old font, mode and colour go back at the end, so the caller's DC is unchanged and the
  // control's font does not stay selected in it.
  HGDIOBJ OldFont = SelectObject(DC, Control->GetFont()->GetHandle());
  Integer OldMode = SetBkMode(DC, TRANSPARENT);
  COLORREF OldColor = ::SetTextColor(DC, ColorToRGB(Color));
  DrawTextW(DC, Text.c_str(), Integer(Text.size()), &R, UINT(Control->DrawTextBiDiModeFlags(LongInt(Flags))));
  ::SetTextColor(DC, OldColor);
  SetBkMode(DC, OldMode);
  SelectObject(DC, OldFont);
}

Integer TextHeightOf(HDC DC, TWinControl* Control) {
  HGDIOBJ OldFont = SelectObject(DC, Control->GetFont()->GetHandle());
  // The metrics are those of the selected font, hence the selection first. TM starts zeroed, so a
  // failed call yields a height of 0.
  TEXTMETRICW TM{};
  GetTextMetricsW(DC, &TM);
  SelectObject(DC, OldFont);
  return TM.tmHeight;
}

// 0 normal, 1 hot, 2 pressed, 3 disabled (also inside a disabled parent): the order of every
// element family's states.
Integer ButtonState(TWinControl* Control, HWND Wnd, bool MouseIn) {
  // The order of the tests is the precedence: disabled wins over pressed, and pressed over hot.
  // Callers use the result as an index into tables of four.
  if (!Control->IsEnabledWithParents()) return 3;
  if (SendMessageW(Wnd, BM_GETSTATE, 0, 0) & BST_PUSHED) return 2;
  return MouseIn ? 1 : 0;
}
}  // namespace

// ---- TStyleHook -------------------------------------------------------------------------------

TStyleHook::TStyleHook(TWinControl* AControl) : FControl(AControl), FAlive(std::make_shared<bool>(true)) {}

// Calls still running on this hook hold copies of FAlive; the shared flag outlives the object and
// tells them not to touch its members again.
TStyleHook::~TStyleHook() {
  *FAlive = false;
  if (FBrush) DeleteObject(FBrush);
}

bool TStyleHook::HandleMessage(TMessage& Message) {
  // A message that CallDefaultProc is passing on is recognised by its address and declined,
  // otherwise the hook would take it again and never reach the default. A control with no style
  // elements is left entirely alone.
  if (&Message == FDefaulted || FControl->GetStyleElements().Empty()) return false;
  // FBusy counts the WndProc calls in progress: a message sent while another is handled raises it
  // to 2, and it falls back to 0 as they return or throw.
  ++FBusy;
  // A local copy, since FAlive itself is gone once the hook is destroyed inside WndProc.
  auto Token = FAlive;
  bool Handled;
  try {
    Handled = WndProc(Message);
  } catch (...) {
    if (*Token) --FBusy;
    throw;
  }
  if (*Token) --FBusy;
  return Handled;
}

// Only notes whether the mouse is inside and returns false, so the control still sees the message.
// Derived hooks call this before they repaint, as their Paint reads FMouseInControl.
bool TStyleHook::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      FMouseInControl = Message.Msg == CM_MOUSEENTER;
      break;
  }
  return false;
}

void TStyleHook::CallDefaultProc(TMessage& Message) {
  // Defaults can nest: while message A is passed on, the control may send B, which is passed on as
  // well. Restoring Saved makes A the exempt message again when B is done.
  TMessage* Saved = FDefaulted;
  auto Token = FAlive;
  FDefaulted = &Message;
  try {
    // The qualified call runs TWinControl's own WndProc and not an override in the control's
    // class.
    FControl->TWinControl::WndProc(Message);
  } catch (...) {
    if (*Token) FDefaulted = Saved;
    throw;
  }
  if (*Token) FDefaulted = Saved;
}

// GetHandle is asked only when a window exists; callers that may run without one, such as
// PaintNow, test for null.
HWND TStyleHook::Handle() const { return FControl->HandleAllocated() ? FControl->GetHandle() : nullptr; }

bool TStyleHook::StyleClient() const { return FControl->GetStyleElements().Contains(seClient); }
bool TStyleHook::StyleFont() const { return FControl->GetStyleElements().Contains(seFont); }
bool TStyleHook::StyleBorder() const { return FControl->GetStyleElements().Contains(seBorder); }

// With seClient the control's colour is translated through the style's system colours; without it
// the colour is used as set.
TColor TStyleHook::ClientColor() const {
  return StyleClient() ? StyleServices()->GetSystemColor(FControl->GetColor()) : FControl->GetColor();
}

TColor TStyleHook::FontColor(TStyleFont Font) const {
  return StyleFont() ? StyleServices()->GetStyleFontColor(Font) : FControl->GetFont()->GetColor();
}

// Controls without a window get no WM_PAINT from the system, so the parent has to draw them.
// Windowed children paint themselves and are skipped. Hooks call this last, because their Paint
// fills the whole client area first.
void TStyleHook::PaintChildren(HDC DC) {
  for (Integer I = 0; I < FControl->GetControlCount(); ++I) {
    TControl* C = FControl->GetControl(I);
    if (dynamic_cast<TWinControl*>(C) || !C->GetVisible()) continue;
    RECT R{C->GetLeft(), C->GetTop(), C->GetLeft() + C->GetWidth(), C->GetTop() + C->GetHeight()};
    if (!RectVisible(DC, &R)) continue;
    Integer Saved = SaveDC(DC);
    // The origin moves first, so the clip rectangle and the child's drawing are both in the
    // child's coordinates. For a child at 20,10 of size 50 by 30 the clip 0,0,50,30 covers 20,10
    // to 70,40 of the parent. RestoreDC undoes both.
    MoveWindowOrg(DC, C->GetLeft(), C->GetTop());
    IntersectClipRect(DC, 0, 0, C->GetWidth(), C->GetHeight());
    C->Perform(WM_PAINT, WPARAM(DC));
    RestoreDC(DC, Saved);
  }
}

// One brush is kept and replaced when the colour changes. The hook owns it: callers must not
// delete it, and a handle got earlier is invalid after a call with another colour.
HBRUSH TStyleHook::Brush(TColor Color) {
  if (!FBrush || FBrushColor != Color) {
    if (FBrush) DeleteObject(FBrush);
    FBrush = CreateSolidBrush(ColorToRGB(Color));
    FBrushColor = Color;
  }
  return FBrush;
}

void TStyleHook::HandlePaint(TMessage& Message) {
  // A DC in WParam belongs to the sender, as with WM_PRINTCLIENT, and is painted on directly.
  // Without one this is an ordinary paint, where BeginPaint also validates the update region;
  // EndPaint has to follow even when Paint throws.
  HDC DC = reinterpret_cast<HDC>(Message.WParam);
  if (DC) {
    Paint(DC);
  } else {
    PAINTSTRUCT PS;
    DC = BeginPaint(Handle(), &PS);
    try {
      Paint(DC);
    } catch (...) {
      EndPaint(Handle(), &PS);
      throw;
    }
    EndPaint(Handle(), &PS);
  }
  Message.Result = 0;
}

// Draws at once over the whole client area, outside WM_PAINT, to cover what default handling has
// just drawn. It does nothing while the window is missing or hidden.
void TStyleHook::PaintNow() {
  HWND Wnd = Handle();
  if (!Wnd || !IsWindowVisible(Wnd)) return;
  HDC DC = GetDC(Wnd);
  if (!DC) return;
  try {
    Paint(DC);
  } catch (...) {
    ReleaseDC(Wnd, DC);
    throw;
  }
  ReleaseDC(Wnd, DC);
}

// ---- TFormStyleHook ---------------------------------------------------------------------------

bool TFormStyleHook::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: {
      // Without a DC there is nothing to fill, and the message goes on to the base. Result 1 tells
      // the system that the background is done.
      if (!StyleClient() || !Message.WParam) break;
      RECT R;
      ::GetClientRect(Handle(), &R);
      StyleFillRect(reinterpret_cast<HDC>(Message.WParam), R, ClientColor());
      Message.Result = 1;
      return true;
    }
    case WM_NCPAINT: {
      if (!StyleBorder()) break;
      auto Token = AliveToken();
      CallDefaultProc(Message);  // the menu bar and anything else the frame holds
      // The default handling may have destroyed the form and this hook with it; true is returned
      // without touching a member.
      if (!Alive(Token)) return true;
      if (HDC DC = GetWindowDC(Handle())) {
        PaintNC(DC);
        ReleaseDC(Handle(), DC);
      }
      return true;
    }
    // The default would draw the system's caption, so it is not called. The new state is stored
    // before the repaint that shows it. A WParam of 1 asks for the whole frame, and Result 1 lets
    // the activation change proceed, which 0 would refuse on deactivation.
    case WM_NCACTIVATE:
      if (!StyleBorder()) break;
      FActive = Message.WParam != 0;
      SendMessageW(Handle(), WM_NCPAINT, 1, 0);
      Message.Result = 1;
      return true;
    case WM_SETTEXT: {
      if (!StyleBorder()) break;
      auto Token = AliveToken();
      // The default stores the new text, which PaintNC then reads back with GetWindowTextW, so the
      // repaint has to come after it.
      CallDefaultProc(Message);
      if (Alive(Token)) SendMessageW(Handle(), WM_NCPAINT, 1, 0);
      return true;
    }
    case WM_PRINT:
      if (!StyleBorder() || !(Message.LParam & PRF_NONCLIENT)) break;
      // The DC's origin is the window's top-left here, which is what PaintNC expects. The client
      // part needs its own origin and clip, set up below.
      PaintNC(reinterpret_cast<HDC>(Message.WParam));
      {
        // The client part, in the client's own coordinates.
        RECT W, C;
        WindowRects(Handle(), W, C);
        HDC DC = reinterpret_cast<HDC>(Message.WParam);
        Integer Saved = SaveDC(DC);
        MoveWindowOrg(DC, C.left, C.top);
        IntersectClipRect(DC, 0, 0, C.right - C.left, C.bottom - C.top);
        TMessage Client = Message;
        // The copy asks for everything but the frame; with the bit left in, the default could draw
        // the system's frame over the styled one.
        Client.LParam &= ~LPARAM(PRF_NONCLIENT);
        auto Token = AliveToken();
        CallDefaultProc(Client);
        if (Alive(Token)) RestoreDC(DC, Saved);
      }
      return true;
  }
  return TStyleHook::WndProc(Message);
}

namespace {
// The menu bar beyond its entries, down to the client area. Wine fills it with the system's menu
// colour whatever background the menu was given; the entries draw themselves.
void PaintMenuBarBackground(HWND Wnd, HDC DC, const RECT& Client) {
  HMENU Menu = GetMenu(Wnd);
  MENUBARINFO Bar{};
  Bar.cbSize = sizeof(Bar);
  // Both a menu and a bar the system can measure are needed; otherwise there is nothing to fill.
  if (!Menu || !GetMenuBarInfo(Wnd, OBJID_MENU, 0, &Bar)) return;
  RECT Screen;
  GetWindowRect(Wnd, &Screen);
  RECT R = Bar.rcBar;
  OffsetRect(&R, -Screen.left, -Screen.top);
  // Extends the fill down to the client area, so that no line in the system's colour stays between
  // the bar and the client.
  R.bottom = std::max<LONG>(R.bottom, Client.top);
  Integer Saved = SaveDC(DC);
  for (Integer I = 0, N = GetMenuItemCount(Menu); I < N; ++I) {
    RECT Item;
    if (!GetMenuItemRect(Wnd, Menu, UINT(I), &Item)) continue;
    OffsetRect(&Item, -Screen.left, -Screen.top);
    // Each entry is cut out of the clip, in window coordinates like R, so the fill below reaches
    // only the space around the entries.
    ExcludeClipRect(DC, Item.left, Item.top, Item.right, Item.bottom);
  }
  TCustomStyleServices* S = StyleServices();
  TColor Back;
  if (!S->GetElementColor(S->GetElementDetails(tmMenuBarBackgroundActive), ecFillColor, Back))
    Back = S->GetSystemColor(clMenuBar);
  StyleFillRect(DC, R, Back);
  RestoreDC(DC, Saved);
}
}  // namespace

void TFormStyleHook::PaintNC(HDC DC) {
  HWND Wnd = Handle();
  LONG Style = GetWindowLongW(Wnd, GWL_STYLE);
  RECT W, C;
  WindowRects(Wnd, W, C);
  // Equal rectangles mean the window has no frame at all.
  if (EqualRect(&W, &C)) return;
  Integer Saved = SaveDC(DC);
  // With the client cut out, the elements below can be given generous rectangles without painting
  // over the form's contents.
  ExcludeClipRect(DC, C.left, C.top, C.right, C.bottom);
  // Child windows have no menu bar, and GetMenu gives no meaningful answer for them, hence the
  // WS_CHILD tests here and below.
  if ((Style & WS_CHILD) == 0) PaintMenuBarBackground(Wnd, DC, C);
  TCustomStyleServices* S = StyleServices();
  // A disabled form, for instance one behind a modal dialog, is drawn inactive even if it was last
  // told it is active.
  bool Active = FActive && IsWindowEnabled(Wnd);
  // The frame: sides and bottom, then the caption across the top.
  Integer Border = std::max<Integer>(C.left - W.left, 0);
  Integer CaptionBottom = C.top;
  if (HMENU Menu = GetMenu(Wnd); Menu && (Style & WS_CHILD) == 0) {
    // The menu bar stays as drawn; the caption ends above it.
    CaptionBottom -= GetSystemMetrics(SM_CYMENU);
  }
  // The sides run the full height and the caption is drawn later, so it covers their upper ends.
  S->DrawElement(DC, S->GetElementDetails(Active ? twFrameLeftActive : twFrameLeftInactive),
                 TRect(0, 0, C.left, W.bottom));
  S->DrawElement(DC, S->GetElementDetails(Active ? twFrameRightActive : twFrameRightInactive),
                 TRect(C.right, 0, W.right, W.bottom));
  S->DrawElement(DC, S->GetElementDetails(Active ? twFrameBottomActive : twFrameBottomInactive),
                 TRect(0, C.bottom, W.right, W.bottom));
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so both must be present; a plain
  // border alone is no caption.
  if ((Style & WS_CAPTION) == WS_CAPTION && CaptionBottom > Border) {
    TRect Caption(0, 0, W.right, CaptionBottom);
    S->DrawElement(DC, S->GetElementDetails(Active ? twCaptionActive : twCaptionInactive), Caption);
    Integer BH = GetSystemMetrics(SM_CYSIZE) - 4, BW = GetSystemMetrics(SM_CXSIZE) - 2;
    // Centres the buttons between the border and the caption's bottom. With Border 4,
    // CaptionBottom 30 and BH 18, Top is 4 + 8 / 2 = 8 and the button ends at 26.
    Integer Top = Border + (CaptionBottom - Border - BH) / 2;
    // Right is the edge of the next button and moves left as each is drawn. With W.right 400,
    // Border 4 and BW 34, close takes 360 to 394, maximise 324 to 358 and minimise 290 to 324; the
    // title then ends at 286.
    Integer Right = W.right - Border - 2;
    if (Style & WS_SYSMENU) {
      S->DrawElement(DC, S->GetElementDetails(twCloseButtonNormal), TRect(Right - BW, Top, Right, Top + BH));
      Right -= BW + 2;
      // If the form has either box, both are drawn, and the one it lacks is shown disabled.
      if (Style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
        S->DrawElement(DC, S->GetElementDetails((Style & WS_MAXIMIZEBOX) ? twMaxButtonNormal : twMaxButtonDisabled),
                       TRect(Right - BW, Top, Right, Top + BH));
        Right -= BW;
        S->DrawElement(DC, S->GetElementDetails((Style & WS_MINIMIZEBOX) ? twMinButtonNormal : twMinButtonDisabled),
                       TRect(Right - BW, Top, Right, Top + BH));
        Right -= BW;
      }
    }
    NONCLIENTMETRICSW NCM{};
    NCM.cbSize = sizeof(NCM);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(NCM), &NCM, 0);
    // This font is created for each paint and belongs to this code. It must leave the DC before
    // DeleteObject, as a font still selected is not properly deleted.
    HFONT Font = CreateFontIndirectW(&NCM.lfCaptionFont);
    HGDIOBJ OldFont = SelectObject(DC, Font);
    wchar_t Text[512];
    Integer Len = GetWindowTextW(Wnd, Text, 512);
    RECT TR{Border + 6, Border, Right - 4, CaptionBottom};
    TRect TextRect = StyleRect(TR);
    S->DrawText(DC, S->GetElementDetails(Active ? twCaptionActive : twCaptionInactive), String(Text, size_t(Len)),
                TextRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX,
                S->GetStyleFontColor(Active ? sfCaptionTextNormal : sfCaptionTextInactive));
    SelectObject(DC, OldFont);
    DeleteObject(Font);
  }
  RestoreDC(DC, Saved);
}

// ---- TButtonStyleHook -------------------------------------------------------------------------

bool TButtonStyleHook::RepaintsAfter(Cardinal Msg) const {
  // After these messages the button's state or text may differ, or the system may have drawn the
  // button itself. WndProc runs the default for them and paints over the result at once.
  switch (Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_KEYDOWN: case WM_KEYUP:
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_ENABLE: case WM_SETTEXT: case WM_CAPTURECHANGED:
    case WM_UPDATEUISTATE: case BM_SETSTATE: case BM_SETCHECK: case BM_SETSTYLE: case BM_CLICK:
      return true;
    case WM_MOUSEMOVE:
      // While the button holds the capture, moving in and out of it changes the pushed look; other
      // moves need no repaint.
      return GetCapture() == Handle();
    default:
      return false;
  }
}

bool TButtonStyleHook::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      HandlePaint(Message);
      return true;
    case WM_ERASEBKGND:
      // Paint covers the whole client area, so erasing first would only flicker.
      Message.Result = 1;
      return true;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      // The base stores the mouse state before the repaint is requested. False lets the control
      // handle the message too.
      TStyleHook::WndProc(Message);
      FControl->Invalidate();  // the hot look
      return false;
    default:
      if (RepaintsAfter(Message.Msg)) {
        auto Token = AliveToken();
        CallDefaultProc(Message);
        if (Alive(Token)) PaintNow();
        return true;
      }
  }
  return TStyleHook::WndProc(Message);
}

void TButtonStyleHook::Paint(HDC DC) {
  HWND Wnd = Handle();
  TCustomStyleServices* S = StyleServices();
  RECT R;
  ::GetClientRect(Wnd, &R);
  Integer State = ButtonState(FControl, Wnd, FMouseInControl);
  bool Focused = GetFocus() == Wnd;
  // The low four bits of the style hold the button's type, so the type is compared as a value and
  // not tested as a flag.
  bool Default = (GetWindowLongW(Wnd, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
  static const TThemedButton States[] = {tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDisabled};
  TThemedButton E = States[State];
  // The defaulted look replaces only the normal one; hot, pressed and disabled take precedence
  // over focus.
  if (State == 0 && (Focused || Default)) E = tbPushButtonDefaulted;
  TThemedElementDetails D = S->GetElementDetails(E);
  if (StyleClient() || StyleBorder()) {
    // The parent's colour goes under the element first, to show where the element leaves pixels
    // free, such as outside rounded corners.
    StyleFillRect(DC, R, S->GetSystemColor(FControl->GetParent() ? FControl->GetParent()->GetColor() : clBtnFace));
    S->DrawElement(DC, D, StyleRect(R));
  } else {
    DrawFrameControl(DC, &R, DFC_BUTTON, DFCS_BUTTONPUSH | (State == 2 ? DFCS_PUSHED : 0));
  }
  TColor Text;
  static const TStyleFont Fonts[] = {sfButtonTextNormal, sfButtonTextHot, sfButtonTextPressed, sfButtonTextDisabled};
  // The control's own font colour applies when fonts are not styled. Otherwise the element's text
  // colour comes first, and the style font for State is used when the element has none. A
  // defaulted button has State 0 and so takes the normal font.
  if (!StyleFont()) Text = FControl->GetFont()->GetColor();
  else if (!S->GetElementColor(D, ecTextColor, Text)) Text = S->GetStyleFontColor(Fonts[State]);
  RECT T = R;
  // A pressed button's caption moves one pixel right and down.
  if (State == 2) OffsetRect(&T, 1, 1);
  DrawControlText(DC, FControl, FControl->GetText(), T, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Text);
  if (Focused && !(SendMessageW(Wnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)) {
    RECT F = R;
    InflateRect(&F, -3, -3);
    ::SetTextColor(DC, ColorToRGB(clBlack));
    // DrawFocusRect combines its pattern with the pixels by XOR; black on white set it up the same
    // way whatever colours the DC held before.
    SetBkColor(DC, ColorToRGB(clWhite));
    DrawFocusRect(DC, &F);
  }
}

// ---- TCheckBoxStyleHook -----------------------------------------------------------------------

void TCheckBoxStyleHook::Paint(HDC DC) {
  HWND Wnd = Handle();
  TCustomStyleServices* S = StyleServices();
  RECT R;
  ::GetClientRect(Wnd, &R);
  StyleFillRect(DC, R, ClientColor());
  Integer State = ButtonState(FControl, Wnd, FMouseInControl);
  LRESULT Check = SendMessageW(Wnd, BM_GETCHECK, 0, 0);
  // The parts are laid out in runs of four states: unchecked, checked, mixed.
  Integer Run = Check == BST_CHECKED ? 1 : Check == BST_INDETERMINATE && !IsRadio() ? 2 : 0;
  // Run picks the group of four and State the member in it: a checked box under the mouse is 1 * 4
  // + 1 = 5 places after UncheckedNormal. A radio button never reaches the mixed run.
  TThemedElementDetails D = IsRadio() ? S->GetElementDetails(TThemedButton(tbRadioButtonUncheckedNormal + Run * 4 + State))
                                      : S->GetElementDetails(TThemedButton(tbCheckBoxUncheckedNormal + Run * 4 + State));
  bool BoxRight;
  // BoxRight says that the box stands right of the text, since left-justified text leaves its
  // right side free. For a radio button right-to-left reading swaps this: left-justified gives a
  // box on the right normally and on the left when mirrored.
  if (auto* CB = dynamic_cast<TCustomCheckBox*>(FControl)) BoxRight = CB->GetControlsAlignment() == taLeftJustify;
  else if (auto* RB = dynamic_cast<TRadioButton*>(FControl))
    BoxRight = (RB->GetAlignment() == taLeftJustify) != RB->UseRightToLeftAlignment();
  else BoxRight = FControl->UseRightToLeftAlignment();
  Integer Box = 13;
  // Centres the box: a client 17 high gives Top 2, and the box covers 2 to 15.
  Integer Top = (R.bottom - R.top - Box) / 2;
  RECT B = BoxRight ? RECT{R.right - Box, Top, R.right, Top + Box} : RECT{R.left, Top, R.left + Box, Top + Box};
  S->DrawElement(DC, D, StyleRect(B));
  // The text gets the rest of the width, four pixels away from the box.
  RECT T = BoxRight ? RECT{R.left, R.top, B.left - 4, R.bottom} : RECT{B.right + 4, R.top, R.right, R.bottom};
  static const TStyleFont CheckFonts[] = {sfCheckBoxTextNormal, sfCheckBoxTextHot, sfCheckBoxTextPressed,
                                          sfCheckBoxTextDisabled};
  static const TStyleFont RadioFonts[] = {sfRadioButtonTextNormal, sfRadioButtonTextHot, sfRadioButtonTextPressed,
                                          sfRadioButtonTextDisabled};
  TColor Text = FontColor(IsRadio() ? RadioFonts[State] : CheckFonts[State]);
  // FontColor returns the control's own colour here, which would not show that the control is
  // disabled.
  if (!StyleFont() && State == 3) Text = clGrayText;
  bool Wrap = false;
  if (auto* BC = dynamic_cast<TButtonControl*>(FControl)) Wrap = BC->GetWordWrap();
  UINT Flags = Wrap ? DT_WORDBREAK | DT_VCENTER : DT_SINGLELINE | DT_VCENTER;
  String Caption = FControl->GetText();
  DrawControlText(DC, FControl, Caption, T, Flags, Text);
  if (GetFocus() == Wnd && !Caption.empty() && !(SendMessageW(Wnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)) {
    RECT M = T;
    HGDIOBJ OldFont = SelectObject(DC, FControl->GetFont()->GetHandle());
    // DT_CALCRECT draws nothing but shrinks M to the size of the text, so the focus rectangle
    // surrounds the caption and not the whole text area. It needs the control's font selected to
    // measure correctly.
    DrawTextW(DC, Caption.c_str(), Integer(Caption.size()), &M, Flags | DT_CALCRECT);
    SelectObject(DC, OldFont);
    Integer H = M.bottom - M.top;
    // The measured rectangle starts at the top and is centred by hand. In a client 17 high, text
    // 13 high gives 2 to 15, then 1 to 16 after the widening.
    M.top = (R.bottom - R.top - H) / 2;
    M.bottom = M.top + H;
    InflateRect(&M, 1, 1);
    ::SetTextColor(DC, ColorToRGB(clBlack));
    SetBkColor(DC, ColorToRGB(clWhite));
    DrawFocusRect(DC, &M);
  }
}

// ---- TGroupBoxStyleHook -----------------------------------------------------------------------

bool TGroupBoxStyleHook::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      HandlePaint(Message);
      return true;
    case WM_ERASEBKGND:
      // With no DC only the filling is skipped; the erase still counts as done, because Paint
      // fills the background again.
      if (Message.WParam) {
        RECT R;
        ::GetClientRect(Handle(), &R);
        StyleFillRect(reinterpret_cast<HDC>(Message.WParam), R, ClientColor());
      }
      Message.Result = 1;
      return true;
  }
  return TStyleHook::WndProc(Message);
}

void TGroupBoxStyleHook::Paint(HDC DC) {
  TCustomStyleServices* S = StyleServices();
  RECT R;
  ::GetClientRect(Handle(), &R);
  StyleFillRect(DC, R, ClientColor());
  Integer H = TextHeightOf(DC, FControl);
  bool Enabled = FControl->IsEnabledWithParents();
  // The frame starts at half the text height so its upper line runs through the middle of the
  // caption: with H 16 it lies at 8. H is measured even for an empty caption, so the frame keeps
  // its place.
  RECT F{0, H / 2, R.right, R.bottom};
  if (StyleBorder()) S->DrawElement(DC, S->GetElementDetails(Enabled ? tbGroupBoxNormal : tbGroupBoxDisabled), StyleRect(F));
  else ::DrawEdge(DC, &F, EDGE_ETCHED, BF_RECT);
  String Text = FControl->GetText();
  if (!Text.empty()) {
    RECT T{0, 0, 0, H};
    HGDIOBJ OldFont = SelectObject(DC, FControl->GetFont()->GetHandle());
    // Measures the caption: T starts with no width and its right edge moves out to fit the text.
    DrawTextW(DC, Text.c_str(), Integer(Text.size()), &T, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(DC, OldFont);
    Integer W = T.right - T.left;
    // The caption keeps eight pixels from its side. Mirrored, in a client 200 wide, a caption of
    // 50 lies from 142 to 192.
    if (FControl->UseRightToLeftAlignment()) OffsetRect(&T, R.right - 8 - W, 0);
    else OffsetRect(&T, 8, 0);
    RECT Gap = T;
    InflateRect(&Gap, 2, 0);
    // Wipes the frame line behind the caption and two pixels to each side. This has to come after
    // the frame and before the text.
    StyleFillRect(DC, Gap, ClientColor());
    DrawControlText(DC, FControl, Text, T, DT_SINGLELINE,
                    FontColor(Enabled ? sfGroupBoxTextNormal : sfGroupBoxTextDisabled));
  }
  PaintChildren(DC);
}

// ---- TPanelStyleHook --------------------------------------------------------------------------

bool TPanelStyleHook::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      HandlePaint(Message);
      return true;
    case WM_ERASEBKGND:
      Message.Result = 1;
      return true;
  }
  return TStyleHook::WndProc(Message);
}

void TPanelStyleHook::Paint(HDC DC) {
  auto* P = dynamic_cast<TCustomPanel*>(FControl);
  TCustomStyleServices* S = StyleServices();
  RECT R;
  ::GetClientRect(Handle(), &R);
  StyleFillRect(DC, R, ClientColor());
  // Bevels, border width and caption settings come from TCustomPanel; another control gets the
  // background only.
  if (!P) return;
  TRect B = StyleRect(R);
  // Draws the bevel as rings one pixel wide and shrinks B, which it captures by reference, after
  // each. The outer bevel, the border width and the inner bevel must therefore follow in this
  // order, and the caption uses what remains. With an outer bevel of 1 and a border of 2, a 100 by
  // 40 panel leaves 3,3 to 97,37 for the inner bevel.
  auto Bevel = [&](TBevelCut Cut) {
    if (Cut == bvNone) return;
    TColor Light = S->GetSystemColor(clBtnHighlight), Dark = S->GetSystemColor(clBtnShadow);
    if (!StyleBorder()) {
      Light = clBtnHighlight;
      Dark = clBtnShadow;
    }
    for (Integer I = 0; I < P->GetBevelWidth(); ++I) {
      // A lowered bevel is dark at the top and left, a raised one at the bottom and right. The
      // lower right edges are drawn last and so own the corners both share.
      TColor TL = Cut == bvLowered ? Dark : Light, BR = Cut == bvLowered ? Light : Dark;
      StyleFillRect(DC, RECT{B.Left, B.Top, B.Right, B.Top + 1}, TL);
      StyleFillRect(DC, RECT{B.Left, B.Top, B.Left + 1, B.Bottom}, TL);
      StyleFillRect(DC, RECT{B.Left, B.Bottom - 1, B.Right, B.Bottom}, BR);
      StyleFillRect(DC, RECT{B.Right - 1, B.Top, B.Right, B.Bottom}, BR);
      B = TRect(B.Left + 1, B.Top + 1, B.Right - 1, B.Bottom - 1);
    }
  };
  Bevel(P->GetBevelOuter());
  Integer BW = P->GetBorderWidth();
  B = TRect(B.Left + BW, B.Top + BW, B.Right - BW, B.Bottom - BW);
  Bevel(P->GetBevelInner());
  String Text = FControl->GetText();
  if (P->GetShowCaption() && !Text.empty()) {
    // Indexed by the alignment values, so the order of these tables must match that of the
    // enumerations.
    static const UINT Horz[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    static const UINT Vert[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
    TAlignment A = P->GetAlignment();
    // Right-to-left reading swaps left and right; centred text stays.
    if (FControl->UseRightToLeftAlignment() && A != taCenter) A = A == taLeftJustify ? taRightJustify : taLeftJustify;
    DrawControlText(DC, FControl, Text, RECT{B.Left, B.Top, B.Right, B.Bottom},
                    DT_EXPANDTABS | DT_SINGLELINE | Horz[A] | Vert[P->GetVerticalAlignment()],
                    FontColor(FControl->IsEnabledWithParents() ? sfPanelTextNormal : sfPanelTextDisabled));
  }
  PaintChildren(DC);
}

// ---- TScrollingStyleHook ----------------------------------------------------------------------

void DrawStyledScrollBar(HDC DC, const TRect& R, bool Vertical, Integer ThumbTop, Integer ThumbBottom, bool Enabled) {
  TCustomStyleServices* S = StyleServices();
  // In each arrow's run of states the disabled one lies three places after the normal one.
  Integer Dis = Enabled ? 0 : 3;
  // The arrows' size as the system lays the bar out: the system metric, or half of a bar too short
  // for two. SCROLLBARINFO's dxyLineButton is not used, since Wine answers the thumb's size there.
  Integer Length = Vertical ? R.Height() : R.Width();
  // A bar 20 long with a metric of 17 gets two arrows of 10, so they meet and never overlap.
  Integer Arrow = std::min<Integer>(GetSystemMetrics(Vertical ? SM_CYVSCROLL : SM_CXHSCROLL), Length / 2);
  // The thumb between the arrows, which always keep their squares.
  ThumbTop = std::max(ThumbTop, Arrow);
  // Thumb positions count from the bar's start. In a bar of 200 with arrows of 17, a thumb from 10
  // to 190 is cut to 17 to 183.
  ThumbBottom = std::min(ThumbBottom, Length - Arrow);
  // A disabled bar shows no thumb, and neither does one with no room left; positions of 0 and 0
  // also end up here as no thumb.
  bool Thumb = Enabled && ThumbBottom > ThumbTop;
  if (Vertical) {
    // The track fills the whole bar first; the thumb and the arrows are laid over it.
    S->DrawElement(DC, S->GetElementDetails(tsUpperTrackVertNormal), R);
    if (Thumb)
      S->DrawElement(DC, S->GetElementDetails(tsThumbBtnVertNormal),
                     TRect(R.Left, R.Top + ThumbTop, R.Right, R.Top + ThumbBottom));
    S->DrawElement(DC, S->GetElementDetails(TThemedScrollBar(tsArrowBtnUpNormal + Dis)),
                   TRect(R.Left, R.Top, R.Right, R.Top + Arrow));
    S->DrawElement(DC, S->GetElementDetails(TThemedScrollBar(tsArrowBtnDownNormal + Dis)),
                   TRect(R.Left, R.Bottom - Arrow, R.Right, R.Bottom));
  } else {
    S->DrawElement(DC, S->GetElementDetails(tsUpperTrackHorzNormal), R);
    if (Thumb)
      S->DrawElement(DC, S->GetElementDetails(tsThumbBtnHorzNormal),
                     TRect(R.Left + ThumbTop, R.Top, R.Left + ThumbBottom, R.Bottom));
    S->DrawElement(DC, S->GetElementDetails(TThemedScrollBar(tsArrowBtnLeftNormal + Dis)),
                   TRect(R.Left, R.Top, R.Left + Arrow, R.Bottom));
    S->DrawElement(DC, S->GetElementDetails(TThemedScrollBar(tsArrowBtnRightNormal + Dis)),
                   TRect(R.Right - Arrow, R.Top, R.Right, R.Bottom));
  }
}

bool TScrollingStyleHook::ScrollBarsChangeAfter(Cardinal Msg) const {
  // After these messages WndProc lets the default run and then paints the frame again, since the
  // bars may have moved or been drawn by the system. A message absent here leaves the system's
  // bars visible if its handling draws them.
  switch (Msg) {
    case WM_VSCROLL: case WM_HSCROLL: case WM_MOUSEWHEEL: case WM_KEYDOWN: case WM_CHAR: case WM_SETTEXT:
    case WM_SIZE: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_LBUTTONUP: case WM_ENABLE:
    case WM_SETFOCUS: case WM_KILLFOCUS: case EM_REPLACESEL: case EM_LINESCROLL: case EM_SCROLL:
    case EM_SCROLLCARET: case EM_SETSEL: case WM_PASTE: case WM_CUT: case WM_CLEAR: case WM_UNDO:
    // The system may draw its scroll bars again in these too.
    case WM_PAINT: case WM_NCMOUSEMOVE: case WM_NCMOUSELEAVE: case WM_WINDOWPOSCHANGED: case WM_SHOWWINDOW:
    case WM_SETFONT: case WM_STYLECHANGED: case WM_TIMER: case WM_MOUSEMOVE: case WM_LBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

bool TScrollingStyleHook::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NCPAINT) {
    if (!StyleBorder()) return TStyleHook::WndProc(Message);
    auto Token = AliveToken();
    // The system draws its own frame first and RepaintNC covers it; the other way round the
    // system's look would win.
    CallDefaultProc(Message);
    if (Alive(Token)) RepaintNC();
    return true;
  }
  if (Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE) {
    // The base records the mouse state first, because the border painted next may depend on it.
    // False passes the message on to the control.
    TStyleHook::WndProc(Message);
    if (StyleBorder()) RepaintNC();  // the frame's hot look
    return false;
  }
  if (StyleBorder() && ScrollBarsChangeAfter(Message.Msg)) {
    auto Token = AliveToken();
    CallDefaultProc(Message);
    if (Alive(Token)) RepaintNC();
    return true;
  }
  return TStyleHook::WndProc(Message);
}

void TScrollingStyleHook::RepaintNC() {
  HWND Wnd = Handle();
  if (!Wnd || !IsWindowVisible(Wnd)) return;
  // A window DC has its origin at the window's corner and reaches the frame, unlike the one from
  // GetDC.
  if (HDC DC = GetWindowDC(Wnd)) {
    PaintNC(DC);
    ReleaseDC(Wnd, DC);
  }
}

void TScrollingStyleHook::PaintNC(HDC DC) {
  HWND Wnd = Handle();
  RECT W, C;
  WindowRects(Wnd, W, C);
  if (EqualRect(&W, &C)) return;
  RECT WS;
  GetWindowRect(Wnd, &WS);
  Integer Saved = SaveDC(DC);
  // Borders and bars are drawn with the client area cut out, so the contents stay untouched.
  ExcludeClipRect(DC, C.left, C.top, C.right, C.bottom);
  PaintBorder(DC, StyleRect(W));
  LONG Style = GetWindowLongW(Wnd, GWL_STYLE);
  bool Enabled = IsWindowEnabled(Wnd);
  RECT Corner{};
  bool HasV = false, HasH = false;
  for (LONG Id : {LONG(OBJID_VSCROLL), LONG(OBJID_HSCROLL)}) {
    if (!(Style & (Id == LONG(OBJID_VSCROLL) ? WS_VSCROLL : WS_HSCROLL))) continue;
    // The first member is the structure's size, which GetScrollBarInfo requires; the rest starts
    // at zero.
    SCROLLBARINFO SBI{sizeof(SBI)};
    // The style bit alone does not prove that a bar is showing, so its reported state is checked
    // too; rgstate[0] describes the bar as a whole.
    if (!GetScrollBarInfo(Wnd, Id, &SBI) || (SBI.rgstate[0] & STATE_SYSTEM_INVISIBLE)) continue;
    RECT R = SBI.rcScrollBar;
    // The bar's rectangle comes in screen coordinates and is moved to the window's. The thumb
    // positions count from the bar's own start and need no change.
    OffsetRect(&R, -WS.left, -WS.top);
    bool Vertical = Id == LONG(OBJID_VSCROLL);
    (Vertical ? HasV : HasH) = true;
    // The corner takes its width from the vertical bar and its height from the horizontal one.
    // Bars at 383 to 400 across and 283 to 300 down meet in 383,283 to 400,300.
    if (Vertical) Corner.left = R.left, Corner.right = R.right;
    else Corner.top = R.top, Corner.bottom = R.bottom;
    DrawStyledScrollBar(DC, StyleRect(R), Vertical, SBI.xyThumbTop, SBI.xyThumbBottom,
                        Enabled && !(SBI.rgstate[0] & STATE_SYSTEM_UNAVAILABLE));
  }
  // With one bar alone half of Corner is still zero, and there is no corner to fill.
  if (HasV && HasH) StyleFillRect(DC, Corner, StyleServices()->GetStyleColor(scWindow));
  RestoreDC(DC, Saved);
}

void TScrollingStyleHook::PaintBorder(HDC DC, const TRect& WindowRect) {
  HWND Wnd = Handle();
  LONG Ex = GetWindowLongW(Wnd, GWL_EXSTYLE), Style = GetWindowLongW(Wnd, GWL_STYLE);
  RECT R{WindowRect.Left, WindowRect.Top, WindowRect.Right, WindowRect.Bottom};
  TColor Border = StyleServices()->GetStyleColor(scBorder);
  // A client edge is painted as two rings: the border's colour outside and the client colour
  // inside, so the inner one merges with the contents. A plain border has just one ring.
  if (Ex & WS_EX_CLIENTEDGE) {
    StyleFrameRect(DC, R, Border);
    InflateRect(&R, -1, -1);
    StyleFrameRect(DC, R, ClientColor());
  } else if (Style & WS_BORDER) {
    StyleFrameRect(DC, R, Border);
  }
}

// ---- TEditStyleHook ---------------------------------------------------------------------------

TColor TEditStyleHook::SurfaceColor() const {
  TCustomStyleServices* S = StyleServices();
  // Disabled comes first, so even a control with a colour of its own gets the style's disabled
  // surface.
  if (!FControl->IsEnabledWithParents()) return S->GetStyleColor(scEditDisabled);
  // A colour of the control's own (not a system colour) stays, as it was chosen for the text.
  TColor C = FControl->GetColor();
  return (Cardinal(C) & 0xFF000000u) == Cardinal(clSystemColor) ? S->GetStyleColor(scEdit) : C;
}

TColor TEditStyleHook::TextColor() const {
  return FontColor(FControl->IsEnabledWithParents() ? sfEditBoxTextNormal : sfEditBoxTextDisabled);
}

bool TEditStyleHook::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    // Asked before an edit paints its text. Disabled and read-only edits ask with the static
    // message, so it needs the same answer.
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
    case CN_CTLCOLORLISTBOX: {
      auto Token = AliveToken();
      CallDefaultProc(Message);  // the control's own answer, for what the style leaves alone
      if (!Alive(Token)) return true;
      HDC DC = reinterpret_cast<HDC>(Message.WParam);
      if (StyleFont()) ::SetTextColor(DC, ColorToRGB(TextColor()));
      if (StyleClient()) {
        TColor C = SurfaceColor();
        SetBkColor(DC, ColorToRGB(C));
        // The system uses this brush after the call returns, so it comes from the hook's cache and
        // is not created and deleted here.
        Message.Result = LRESULT(Brush(C));
      }
      return true;
    }
  }
  return TScrollingStyleHook::WndProc(Message);
}

void TEditStyleHook::PaintBorder(HDC DC, const TRect& WindowRect) {
  HWND Wnd = Handle();
  LONG Ex = GetWindowLongW(Wnd, GWL_EXSTYLE), Style = GetWindowLongW(Wnd, GWL_STYLE);
  TCustomStyleServices* S = StyleServices();
  // The first condition that holds decides: disabled, then focused, then under the mouse. An
  // element without a border colour falls back to the style's general one.
  TThemedEdit E = !FControl->IsEnabledWithParents() ? teEditBorderNoScrollDisabled
                  : GetFocus() == Wnd   ? teEditBorderNoScrollFocused
                  : FMouseInControl     ? teEditBorderNoScrollHot
                                        : teEditBorderNoScrollNormal;
  TColor Border;
  if (!S->GetElementColor(S->GetElementDetails(E), ecBorderColor, Border)) Border = S->GetStyleColor(scBorder);
  RECT R{WindowRect.Left, WindowRect.Top, WindowRect.Right, WindowRect.Bottom};
  if (Ex & WS_EX_CLIENTEDGE) {
    StyleFrameRect(DC, R, Border);
    InflateRect(&R, -1, -1);
    // The inner ring takes the colour of the text surface, so it looks like part of the edit and
    // not like a second border.
    StyleFrameRect(DC, R, StyleClient() ? SurfaceColor() : FControl->GetColor());
  } else if (Style & WS_BORDER) {
    StyleFrameRect(DC, R, Border);
  }
}

// ---- TListBoxStyleHook, TComboBoxStyleHook ----------------------------------------------------

bool TListBoxStyleHook::ScrollBarsChangeAfter(Cardinal Msg) const {
  switch (Msg) {
    // Changes to the items, the selection or the top index can move the thumb; all other messages
    // follow the edit's list.
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_DELETESTRING: case LB_RESETCONTENT: case LB_SETTOPINDEX:
    case LB_SETCURSEL: case LB_SETSEL: case LB_SETCOUNT: case WM_LBUTTONDOWN:
      return true;
    default:
      return TEditStyleHook::ScrollBarsChangeAfter(Msg);
  }
}

TColor TListBoxStyleHook::SurfaceColor() const {
  TCustomStyleServices* S = StyleServices();
  // The same rule as for edits, with the list box colours: disabled first, then the style's colour
  // for system colours, else the control's own.
  if (!FControl->IsEnabledWithParents()) return S->GetStyleColor(scListBoxDisabled);
  TColor C = FControl->GetColor();
  return (Cardinal(C) & 0xFF000000u) == Cardinal(clSystemColor) ? S->GetStyleColor(scListBox) : C;
}

TColor TListBoxStyleHook::TextColor() const {
  return FontColor(FControl->IsEnabledWithParents() ? sfListItemTextNormal : sfListItemTextDisabled);
}

TColor TComboBoxStyleHook::SurfaceColor() const {
  TCustomStyleServices* S = StyleServices();
  // Again the edit's rule, with the colours for combo boxes.
  if (!FControl->IsEnabledWithParents()) return S->GetStyleColor(scComboBoxDisabled);
  TColor C = FControl->GetColor();
  return (Cardinal(C) & 0xFF000000u) == Cardinal(clSystemColor) ? S->GetStyleColor(scComboBox) : C;
}

TColor TComboBoxStyleHook::TextColor() const {
  return FontColor(FControl->IsEnabledWithParents() ? sfComboBoxItemNormal : sfComboBoxItemDisabled);
}

// ---- TScrollBoxStyleHook ----------------------------------------------------------------------

bool TScrollBoxStyleHook::WndProc(TMessage& Message) {
  // All three conditions are needed to fill here; otherwise the message goes on to the scrolling
  // hook, which also handles the frame.
  if (Message.Msg == WM_ERASEBKGND && StyleClient() && Message.WParam) {
    RECT R;
    ::GetClientRect(Handle(), &R);
    StyleFillRect(reinterpret_cast<HDC>(Message.WParam), R, ClientColor());
    Message.Result = 1;
    return true;
  }
  return TScrollingStyleHook::WndProc(Message);
}

// ---- TScrollBarStyleHook ----------------------------------------------------------------------

bool TScrollBarStyleHook::RepaintsAfter(Cardinal Msg) const {
  switch (Msg) {
    // These move the thumb or change the arrows without a paint message having to follow, so they
    // are repainted at once like a button's state changes.
    case SBM_SETPOS: case SBM_SETRANGE: case SBM_SETRANGEREDRAW: case SBM_SETSCROLLINFO: case SBM_ENABLE_ARROWS:
      return true;
    default:
      return TButtonStyleHook::RepaintsAfter(Msg);
  }
}

void TScrollBarStyleHook::Paint(HDC DC) {
  HWND Wnd = Handle();
  RECT R;
  ::GetClientRect(Wnd, &R);
  SCROLLBARINFO SBI{sizeof(SBI)};
  bool Vertical = GetWindowLongW(Wnd, GWL_STYLE) & SBS_VERT;
  // OBJID_CLIENT asks about a control that is itself a scroll bar. If the query fails, both
  // positions are set to 0 and the bar is drawn without a thumb.
  if (!GetScrollBarInfo(Wnd, OBJID_CLIENT, &SBI)) SBI.xyThumbTop = SBI.xyThumbBottom = 0;
  DrawStyledScrollBar(DC, StyleRect(R), Vertical, SBI.xyThumbTop, SBI.xyThumbBottom,
                      IsWindowEnabled(Wnd) && !(SBI.rgstate[0] & STATE_SYSTEM_UNAVAILABLE));
}

// ---- THintStyleHook ---------------------------------------------------------------------------

bool THintStyleHook::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      HandlePaint(Message);
      return true;
    case WM_ERASEBKGND:
      Message.Result = 1;
      return true;
    case WM_NCPAINT: {
      // The default is not called here: the outline below is the entire frame. If the border is
      // not styled, the message goes to the base, which leaves it to the control.
      if (!StyleBorder()) break;
      TCustomStyleServices* S = StyleServices();
      TColor Border;
      if (!S->GetElementColor(S->GetElementDetails(thHintNormal), ecBorderColor, Border))
        Border = S->GetStyleColor(scBorder);
      if (HDC DC = GetWindowDC(Handle())) {
        RECT W, C;
        WindowRects(Handle(), W, C);
        // The DC covers the whole window, so W, which starts at 0,0, is the outline; C is not used
        // for it.
        StyleFrameRect(DC, W, Border);
        ReleaseDC(Handle(), DC);
      }
      Message.Result = 0;
      return true;
    }
  }
  return TStyleHook::WndProc(Message);
}

void THintStyleHook::Paint(HDC DC) {
  TCustomStyleServices* S = StyleServices();
  RECT R;
  ::GetClientRect(Handle(), &R);
  TThemedElementDetails D = S->GetElementDetails(thHintNormal);
  if (StyleClient()) S->DrawElement(DC, D, StyleRect(R));
  else StyleFillRect(DC, R, FControl->GetColor());
  TColor Text;
  // The element's colour is asked for only when fonts are styled. FontColor settles both other
  // cases: the style's window text, or the control's own colour when fonts are not styled.
  if (!StyleFont() || !S->GetElementColor(D, ecTextColor, Text)) Text = FontColor(sfWindowTextNormal);
  RECT T{2, 1, R.right - 2, R.bottom - 1};
  // Long hints wrap inside the inset rectangle, and an ampersand is shown as it is and not taken
  // as an underline mark.
  DrawControlText(DC, FControl, FControl->GetText(), T,
                  DT_LEFT | DT_NOPREFIX | DT_WORDBREAK, Text);
}

// ---- Registration -----------------------------------------------------------------------------

void RegisterStandardStyleHooks(TStyleEngine* Engine) {
  Engine->RegisterStyleHook(TCustomForm::StaticClass(), TFormStyleHook::StaticClass());
  Engine->RegisterStyleHook(TButton::StaticClass(), TButtonStyleHook::StaticClass());
  Engine->RegisterStyleHook(TCustomCheckBox::StaticClass(), TCheckBoxStyleHook::StaticClass());
  Engine->RegisterStyleHook(TRadioButton::StaticClass(), TRadioButtonStyleHook::StaticClass());
  Engine->RegisterStyleHook(TGroupBox::StaticClass(), TGroupBoxStyleHook::StaticClass());
  // Radio groups share the group box hook, which works through FControl alone and never casts to
  // TGroupBox.
  Engine->RegisterStyleHook(TCustomRadioGroup::StaticClass(), TGroupBoxStyleHook::StaticClass());
  Engine->RegisterStyleHook(TPanel::StaticClass(), TPanelStyleHook::StaticClass());
  Engine->RegisterStyleHook(TCustomEdit::StaticClass(), TEditStyleHook::StaticClass());
  Engine->RegisterStyleHook(TCustomMemo::StaticClass(), TMemoStyleHook::StaticClass());
  Engine->RegisterStyleHook(TCustomListBox::StaticClass(), TListBoxStyleHook::StaticClass());
  Engine->RegisterStyleHook(TCustomComboBox::StaticClass(), TComboBoxStyleHook::StaticClass());
  Engine->RegisterStyleHook(TScrollBar::StaticClass(), TScrollBarStyleHook::StaticClass());
  Engine->RegisterStyleHook(TScrollBox::StaticClass(), TScrollBoxStyleHook::StaticClass());
  Engine->RegisterStyleHook(THintWindow::StaticClass(), THintStyleHook::StaticClass());
  // The hooks for the common controls are added to the same engine by their own function.
  RegisterCommonControlStyleHooks(Engine);
}
