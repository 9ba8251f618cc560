// The data-aware edit's window, painting, height, text area and flat border (part of the unit
// DBCtrlsKv).

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/Themes.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/editors/dbctrls/PaintCanvasScopeKv.h"

namespace DBEditPaintKv {


// The smaller of the system font's and Font's text heights.
Integer SmallerFontHeight(TFont* Font) {
  // A fresh screen device context has the system font selected, so these metrics are the system
  // font's.
  HDC DC = GetDC(nullptr);
  TEXTMETRICW SysMetrics{};
  GetTextMetricsW(DC, &SysMetrics);
  ReleaseDC(nullptr, DC);
  return std::min(Integer(SysMetrics.tmHeight), FontHeight(Font));
}

bool IsSingleBorderWithout3D(TCustomDBEditKv* Edit) {
  return Edit->GetBorderStyle() == bsSingle && !Edit->GetCtl3D();
}

}  // namespace DBEditPaintKv

TRect TToolTipsWindow::CalcHintRect(Integer MaxWidth, const String& AHint, void* AData) {
  // The edit's font measures the text, so the hint shows it as the edit does.
  if (auto* Edit = static_cast<TControl*>(AData)) GetCanvas()->SetFont(Edit->GetFont());
  return inherited::CalcHintRect(MaxWidth, AHint, AData);
}

// ---- The window -------------------------------------------------------------------------------

void TCustomDBEditKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // EM_SETRECTNP, which UpdateEditRect relies on to keep text clear of the image and buttons,
  // works on multiline edit windows. A password edit stays single-line because a multiline one
  // does not mask its characters.
  if (!GetPasswordChar()) Params.Style |= ES_MULTILINE;
  // A multiline edit window wraps its lines once horizontal auto-scrolling is off.
  if (FWordWrap) Params.Style &= ~DWORD(ES_AUTOHSCROLL);
  Params.Style &= ~DWORD(ES_LEFT | ES_RIGHT | ES_CENTER);
  bool RightToLeft = UseRightToLeftAlignment();
  if (FWordWrap) {
    // The row is the reading direction, the column the alignment in the order left, right, centre.
    // Right-to-left swaps the sides: right-justified there gives ES_LEFT.
    static const DWORD Styles[2][3] = {{ES_LEFT, ES_RIGHT, ES_CENTER}, {ES_RIGHT, ES_LEFT, ES_CENTER}};
    Params.Style |= Styles[RightToLeft][GetAlignment()];
  } else {
    // Without wrapping, the window knows just the reading side. Centred and opposite-side text is
    // drawn by PaintOwnText while the edit has no focus, as OwnPainting decides.
    Params.Style |= RightToLeft ? ES_RIGHT : ES_LEFT;
  }
  Params.Style |= WS_CLIPCHILDREN;
}

void TCustomDBEditKv::CreateWnd() {
  inherited::CreateWnd();
  // The order matters: the button box and FImageWidth have to be settled before UpdateEditRect,
  // because GetEditRect subtracts both from the client area.
  UpdateHeightStyle();
  UpdateBorderActive();
  UpdateEditButtonsBox();
  UpdateEditButtonsState();
  FImageWidth = FEditImage->DrawWidth();
  RefreshEditImageIndex();
  UpdateEditRect();
  UpdateReadOnlyState();
}

void TCustomDBEditKv::CMEditImageChanged(TMessage&) {
  // The new window passes through CreateWnd, which measures the image again. Without a handle
  // there is nothing to redo, since the first CreateWnd will measure it.
  if (FHandle) RecreateWnd();
}

void TCustomDBEditKv::WMSize(TWMSize& Message) {
  inherited::Dispatch(&Message);
  // The buttons are laid out first, as the text area is what they leave free.
  UpdateEditButtonsBox();
  UpdateEditRect();
}

void TCustomDBEditKv::CMFontChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  // A form being loaded in the designer keeps its stored height; in the other cases a fixed-height
  // edit follows its new font.
  if (GetFixedHeight() && !(GetComponentState().Contains(csDesigning) && GetComponentState().Contains(csLoading)))
    AdjustHeight();
  UpdateEditRect();
  if (FEmptyDataInfo) FEmptyDataInfo->RefreshDefaultFont();
  UpdateLabelPos();
}

void TCustomDBEditKv::CMColorChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateEditButtonsState();
}

void TCustomDBEditKv::CMEnabledChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateEditButtonsState();
  Invalidate();
}

void TCustomDBEditKv::CNCtlColor(TMessage& Message) {
  inherited::Dispatch(&Message);
  // Set after the inherited handling, so that this colour is the one left in the device context,
  // which arrives in WParam.
  if (!IsEnabledWithParents()) ::SetTextColor(reinterpret_cast<HDC>(Message.WParam), ColorToRGB(GetActualFontColor()));
}

void TCustomDBEditKv::CMSysColorChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  ClearButtonsBitmapCache();
}

// Hands out a plain pointer; the edit goes on owning the link.
void TCustomDBEditKv::CMGetDataLink(TMessage& Message) { Message.Result = LRESULT(FDataLink.get()); }

void TCustomDBEditKv::ChangeScale(Integer M, Integer D, bool IsDpiChange) {
  // A placeholder font of its own is scaled here. Integer division cuts the fraction: size 9 from
  // 96 to 120 gives 9 * 120 / 96 = 11.
  if (M != D && FEmptyDataInfo && !FEmptyDataInfo->GetParentFont()) {
    TFont* Font = FEmptyDataInfo->GetFont();
    Font->SetSize(Font->GetSize() * M / D);
  }
  inherited::ChangeScale(M, D, IsDpiChange);
}

TCanvas* TCustomDBEditKv::GetEditCanvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
  }
  return FCanvas.get();
}

// ---- Height -----------------------------------------------------------------------------------

bool TCustomDBEditKv::GetFixedHeight() { return FControlStyle.Contains(csFixedHeight); }

void TCustomDBEditKv::SetAutoSize(bool Value) {
  if (Value == GetAutoSize()) return;
  TCustomMaskEdit::SetAutoSize(Value);
  UpdateHeightStyle();
}

void TCustomDBEditKv::UpdateHeightStyle() {
  // The height is fixed just when automatic size and a single border come together; otherwise the
  // flag goes and the present height stays.
  if (GetAutoSize() && GetBorderStyle() == bsSingle) {
    FControlStyle << csFixedHeight;
    AdjustHeight();
  } else {
    FControlStyle >> csFixedHeight;
  }
}

// Adds an allowance for border and spacing to the taller of text and image. With a border of 1, a
// 3D flat edit and a text height of 13, this is 8 - 2 + 13 = 19; a 16-pixel image that counts for
// the height makes it 22.
void TCustomDBEditKv::AdjustHeight() {
  Integer Border = GetSystemMetrics(SM_CYBORDER);
  Integer Allowance;
  if (NewStyleControls) {
    Allowance = Border * (GetCtl3D() ? 8 : 6);
    if (FFlat) Allowance -= 2;
  } else {
    Allowance = Border * 4 + DBEditPaintKv::SmallerFontHeight(TControl::GetFont()) / 4;
  }
  Integer Content = FontHeight(TControl::GetFont());
  if (TCustomImageList* Images = FEditImage->GetImages())
    if (FEditImage->GetUseImageHeight() && Images->GetHeight() > Content) Content = Images->GetHeight();
  SetHeight(Allowance + Content);
}

// ---- Text area --------------------------------------------------------------------------------

TRect TCustomDBEditKv::GetEditRect(const TRect& ClientRect) {
  // Buttons and image take opposite sides, and change places when the edit is both right-justified
  // and right-to-left. In a client width of 200 with 17 for buttons and 20 for the image, the text
  // runs from 20 to 183, or from 17 to 180 when swapped.
  TRect R = ClientRect;
  bool RightToLeft = GetAlignment() == taRightJustify && UseRightToLeftAlignment();
  Integer Buttons = GetEditButtonsWidth();
  Integer Image = FEditImage->GetVisible() && FEditImage->GetImages() ? FImageWidth : 0;
  if (RightToLeft) {
    R.Left += Buttons;
    R.Right -= Image;
  } else {
    R.Right -= Buttons;
    R.Left += Image;
  }
  // EM_GETMARGINS returns the left margin in the low word and the right one in the high word.
  // Margins of 1 change nothing; margins of 3 move each side in by 2.
  if (ThemesEnabledKv() && DBEditPaintKv::IsSingleBorderWithout3D(this) && FHandle) {
    DWORD Margins = DWORD(SendMessageW(FHandle, EM_GETMARGINS, 0, 0));
    R.Left += Integer(LOWORD(Margins)) - 1;
    R.Right += 1 - Integer(HIWORD(Margins));
  }
  return R;
}

void TCustomDBEditKv::UpdateEditRect() {
  if (!FHandle) return;
  TRect R = GetEditRect(GetClientRect());
  RECT W{R.Left, R.Top, R.Right, R.Bottom};
  // EM_SETRECTNP sets the area without repainting. The caret is then scrolled back into view,
  // since the smaller or moved area may have left it outside.
  SendMessageW(FHandle, EM_SETRECTNP, 0, LPARAM(&W));
  SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
}

void TCustomDBEditKv::GetTextMargins(Integer& X, Integer& Y) {
  if (NewStyleControls) {
    if (GetBorderStyle() == bsNone) Y = 0;
    else Y = GetCtl3D() ? 1 : 2;
    // The window's own formatting rectangle supplies X, so that PaintOwnText follows the inset the
    // edit window itself uses.
    RECT R{};
    if (FHandle) SendMessageW(FHandle, EM_GETRECT, 0, LPARAM(&R));
    if (GetAlignment() == taRightJustify && UseRightToLeftAlignment())
      X = GetClientRect().Width() - R.right - FImageWidth;
    else
      X = R.left - FImageWidth;
  } else {
    X = GetBorderStyle() == bsNone ? 0 : DBEditPaintKv::SmallerFontHeight(TControl::GetFont()) / 4;
    Y = X;
  }
}

TRect TCustomDBEditKv::ButtonsRect() {
  if (!FButtonsBox || FButtonsBox->GetButtonsWidth() <= 0) return TRect();
  TRect C = GetClientRect();
  Integer W = FButtonsBox->GetButtonsWidth();
  // With a client area of 200 by 21 and buttons 17 wide, this gives 183 to 200 over the full
  // height, or 182 to 199 and 1 to 20 inside a flat single border. Right-to-left mirrors the
  // latter to 1 to 18.
  TRect R = NewStyleControls && DBEditPaintKv::IsSingleBorderWithout3D(this)
                ? TRect(C.Width() - W - 1, 1, C.Width() - 1, C.Height() - 1)
                : TRect(C.Width() - W, 0, C.Width(), C.Height());
  if (UseRightToLeftAlignment()) R = TRect(C.Width() - R.Right, R.Top, C.Width() - R.Left, R.Bottom);
  return R;
}

TRect TCustomDBEditKv::ImageRect() {
  // An empty rectangle stands for no image. Otherwise the image takes the reading side, opposite
  // the buttons.
  if (!FEditImage->Showing() || FImageWidth <= 0) return TRect();
  TRect C = GetClientRect();
  return UseRightToLeftAlignment() ? TRect(C.Width() - FImageWidth, 0, C.Width(), C.Height())
                                   : TRect(0, 0, FImageWidth, C.Height());
}

// ---- Painting ---------------------------------------------------------------------------------

bool TCustomDBEditKv::OwnPainting() {
  TAlignment A = GetAlignment();
  // The window can draw the text itself if it is left-justified, focused or wrapping. Everything
  // else needs PaintOwnText, as do grid copies, which show another row's text, and an inactive
  // edit in the designer, which shows its name.
  bool Window = A == taLeftJustify || FFocused || FWordWrap;
  bool InactiveDesign = GetComponentState().Contains(csDesigning) && !FDataLink->GetActive();
  return !Window || FControlState.Contains(csPaintCopy) || InactiveDesign;
}

void TCustomDBEditKv::WMPaint(TWMPaint& Message) {
  // The flag must not outlast this message, so it is lowered on the exception path too.
  FControlState << csCustomPaint;
  try {
    inherited::Dispatch(&Message);
  } catch (...) {
    FControlState >> csCustomPaint;
    throw;
  }
  FControlState >> csCustomPaint;
}

void TCustomDBEditKv::PaintWindow(HDC DC) {
  // Called for its side effect: it creates FCanvas, which the scope on the next line needs.
  GetEditCanvas();
  TPaintCanvasScopeKv Scope(FCanvas.get(), DC);
  if (FEditImage->Showing() && FImageWidth > 0) {
    TRect R = ImageRect();
    R = TRect(R.Left + 2, R.Top + 1, R.Right - 2, R.Bottom - 1);
    DrawImageListCenteredDC(DC, R, FEditImage->GetImages(), FEditImage->GetImageIndex(), false);
  }
  if (!OwnPainting()) {
    DrawRequiredState(FCanvas.get());
    // The window's own painting, into the same device context.
    CallWindowProcW(GetDefWndProc(), FHandle, WM_PAINT, WPARAM(DC), 0);
    if (FEmptyDataInfo->Showing()) FEmptyDataInfo->PaintEmptyDataInfo();
    return;
  }
  // The text comes first because its opaque background fills the area and could wipe out the
  // required mark. The placeholder comes last, on top of both.
  PaintOwnText(FCanvas.get());
  DrawRequiredState(FCanvas.get());
  if (FEmptyDataInfo->Showing()) FEmptyDataInfo->PaintEmptyDataInfo();
}

void TCustomDBEditKv::PaintOwnText(TCanvas* Canvas) {
  Canvas->SetFont(TControl::GetFont());
  Canvas->GetFont()->SetColor(GetActualFontColor());
  TRect C = GetClientRect();
  Integer Buttons = GetEditButtonsWidth();
  bool Classic = !(NewStyleControls && GetCtl3D());
  // Without the 3D look the border is part of the client area, so it has to be drawn here.
  if (Classic && GetBorderStyle() == bsSingle) {
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(clWindowFrame));
    Canvas->FrameRect(C);
  }
  TRect R = NewStyleControls && DBEditPaintKv::IsSingleBorderWithout3D(this)
                ? TRect(FImageWidth + 1, 1, C.Width() - Buttons - 2, C.Height() - 1)
                : TRect(FImageWidth, 0, C.Width() - Buttons - 1, C.Height());
  TAlignment A = GetAlignment();
  // Right-to-left exchanges left and right; centred text stays centred.
  if (UseRightToLeftAlignment()) {
    if (A == taLeftJustify) A = taRightJustify;
    else if (A == taRightJustify) A = taLeftJustify;
  }
  if (A == taRightJustify && UseRightToLeftAlignment()) {
    // Moves the area clear of buttons on the left. With a width of 200, buttons of 17 and no
    // image, 0 to 182 shifts by 18 and becomes 18 to 200.
    Integer Shift = Buttons - FImageWidth + 1;
    R = TRect(R.Left + Shift, R.Top, R.Right + Shift, R.Bottom);
  }
  Canvas->GetBrush()->SetColor(GetActualBackColor());
  String S = GetDisplayTextForPaintCopy();
  if (GetPasswordChar()) S = String(S.size(), GetPasswordChar());
  Integer MX = 0, MY = 0;
  GetTextMargins(MX, MY);
  Integer W = Canvas->TextWidth(S);
  // With R.Right 182, a text width of 40 and a margin of 1, right-justified text starts at 141 and
  // centred text at 71.
  Integer X = A == taLeftJustify ? MX : A == taRightJustify ? R.Right - W - MX : (R.Right - W) / 2;
  RECT Clip{R.Left, R.Top, R.Right, R.Bottom};
  ExtTextOutW(Canvas->GetHandle(), X, MY, ETO_OPAQUE | ETO_CLIPPED, &Clip, S.c_str(), UINT(S.size()), nullptr);
}

// A copy reads the field's display text, since the window holds the current row's, and applies the
// character case itself. An inactive edit in the designer shows its component name.
String TCustomDBEditKv::GetDisplayTextForPaintCopy() {
  if (GetComponentState().Contains(csDesigning) && !FDataLink->GetActive()) return GetName();
  TField* Field = GetField();
  if (FControlState.Contains(csPaintCopy) && Field) {
    String S = Field->GetDisplayText();
    if (GetCharCase() == ecUpperCase) S = AnsiUpperCase(S);
    else if (GetCharCase() == ecLowerCase) S = AnsiLowerCase(S);
    return S;
  }
  return GetEditText();
}

TColor TCustomDBEditKv::GetActualBackColor() {
  if (IsCustomStyleActiveKv())
    return StyleServices()->GetStyleColor(IsEnabledWithParents() ? scEdit : scEditDisabled);
  return GetStyledSystemColor(TControl::GetColor());
}

TColor TCustomDBEditKv::GetActualFontColor() {
  if (IsCustomStyleActiveKv())
    return StyleServices()->GetStyleFontColor(IsEnabledWithParents() ? sfEditBoxTextNormal : sfEditBoxTextDisabled);
  if (!IsEnabledWithParents()) return GetStyledSystemColor(clGrayText);
  return GetStyledSystemColor(TControl::GetFont()->GetColor());
}

void TCustomDBEditKv::DrawRequiredState(TCanvas* Canvas) {
  bool Draw = false;
  if (FHighlightRequired && FDataLink->GetActive()) {
    if (DataIndepended()) {
      // A data-independent edit is marked while its value is null or its text empty. A bound one
      // is marked during edit or insert, if the field is required and null.
      Draw = VarIsNull(GetValue()) || GetText().empty();
    } else if (TField* Field = GetField()) {
      TDataSet* DataSet = Field->GetDataSet();
      Draw = DataSet && (DataSet->GetState() == dsEdit || DataSet->GetState() == dsInsert) &&
             Field->GetRequired() && Field->IsNull();
    }
  }
  // The handler runs even with highlighting off, and the answer it leaves in Draw decides.
  DoEvent(FOnCheckDrawRequiredState, this, Draw);
  if (!Draw) return;
  TRect R = GetEditRect(GetClientRect());
  Integer Y = GetClientRect().Height() - 1;
  // A dotted red line: every other pixel.
  for (Integer X = R.Left + 2; X < R.Right - 3; X += 2) Canvas->SetPixel(X, Y, TColor(255));
}

// ---- Flat border ------------------------------------------------------------------------------

void TCustomDBEditKv::UpdateBorderActive() {
  if (GetComponentState().Contains(csLoading)) return;
  bool Active = GetComponentState().Contains(csDesigning) || FFocused || FMouseAboveControl || FAlwaysShowBorder;
  if (Active == FBorderActive) return;
  FBorderActive = Active;
  // An unthemed flat 3D border is the one WMNCPaint draws, so just that case needs the frame
  // repainted. SWP_FRAMECHANGED does it without moving or sizing the window.
  if (FHandle && NewStyleControls && GetCtl3D() && GetBorderStyle() == bsSingle && FFlat && !ThemesEnabledKv())
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateEditButtonsState();
}

void TCustomDBEditKv::WMNCPaint(TMessage& Message) {
  if (!(NewStyleControls && GetCtl3D() && GetBorderStyle() == bsSingle && FFlat && !ThemesEnabledKv())) {
    inherited::Dispatch(&Message);
    return;
  }
  HDC DC = GetWindowDC(FHandle);
  RECT R;
  ::GetWindowRect(FHandle, &R);
  // A window device context has its origin at the window's corner, so the screen rectangle is
  // moved to 0, 0.
  OffsetRect(&R, -R.left, -R.top);
  HBRUSH Face = GetSysColorBrush(COLOR_BTNFACE);
  // Active and inactive borders both take two one-pixel rings, so the text does not shift when the
  // mouse enters or leaves.
  if (FBorderActive) DrawEdge(DC, &R, BDR_SUNKENOUTER, BF_RECT);
  else FrameRect(DC, &R, Face);
  InflateRect(&R, -1, -1);
  FrameRect(DC, &R, Face);
  ReleaseDC(FHandle, DC);
}

void TCustomDBEditKv::CMMouseEnter(TCMMouseEnter& Message) {
  inherited::Dispatch(&Message);
  FMouseAboveControl = true;
  UpdateBorderActive();
}

void TCustomDBEditKv::CMMouseLeave(TCMMouseLeave& Message) {
  inherited::Dispatch(&Message);
  FMouseAboveControl = false;
  UpdateBorderActive();
}

// ---- Tooltips ---------------------------------------------------------------------------------

void TCustomDBEditKv::CMHintShow(TCMHintShow& Message) {
  TCanvas* Canvas = GetEditCanvas();
  TRect Area = GetEditRect(GetClientRect());
  String S = GetEditText();
  bool Fits = true;
  if (FTooltips && !S.empty() && FHandle) {
    HDC DC = GetDC(FHandle);
    {
      // The inner block ends before ReleaseDC, so the canvas lets go of the device context while
      // it is still valid.
      TPaintCanvasScopeKv Scope(FCanvas.get(), DC);
      Canvas->SetFont(TControl::GetFont());
      TRect Measure(0, 0, std::max(Area.Width(), 1), 0);
      TTextFormat Format{FWordWrap ? tfWordBreak : tfSingleLine};
      Canvas->TextRect(Measure, S, Format + TTextFormat{tfCalcRect});
      // Two pixels are kept spare: in an area 100 wide, a text of 98 fits and one of 99 brings up
      // the tooltip.
      Fits = Measure.Width() <= Area.Width() - 2 && Measure.Height() <= Area.Height();
    }
    ReleaseDC(FHandle, DC);
  }
  // A cut-off text gets its tooltip even when FShowHint is off.
  if (FTooltips && !Fits) {
    THintInfo* Info = Message.HintInfo;
    Info->HintStr = S;
    Info->HintWindowClass = TToolTipsWindow::StaticClass();
    Info->HintData = this;
    Info->HintPos = ClientToScreen(TPoint(0, GetClientRect().Height()));
    return;
  }
  if (!FShowHint) {
    // A nonzero result tells the application to show no hint.
    Message.Result = 1;
    return;
  }
  inherited::Dispatch(&Message);
}
