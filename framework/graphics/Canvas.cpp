/*
 * Draws through GDI on a device context whose font, pen and brush are selected only when needed. A
 * typical drawing method calls Changing, asks RequiredState for the parts it uses, makes the GDI
 * call on FHandle and ends with Changed. FState records what is selected: a changed font, pen or
 * brush clears its flag, and the next RequiredState selects the new object. A control canvas
 * borrows its DC in CreateHandle and stays in CanvasList until FreeHandle returns it, so that
 * other canvases and the free functions can reclaim DCs.
 */
#include "framework/graphics/Canvas.h"

#include <algorithm>

#include "framework/WinApi.h"
#include "framework/graphics/Bitmap.h"
#include "framework/graphics/Graphic.h"

namespace {
const TCanvasState csAllValid{csHandleValid, csFontValid, csPenValid, csBrushValid};
}

TCanvas::TCanvas() : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  FFont->SetOnChange({this, &TCanvas::FontChanged});
  FPen->SetOnChange({this, &TCanvas::PenChanged});
  FBrush->SetOnChange({this, &TCanvas::BrushChanged});
}

TCanvas::~TCanvas() {
  // Runs while the font, pen and brush still exist: stock objects replace them in the DC before
  // the members are destroyed.
  SetHandle(nullptr);
#if defined(__MINGW32__) && defined(_GLIBCXX_HAS_GTHREADS)
  // libstdc++ gives a statically initialised mutex no destructor, and winpthreads allocates it on
  // the first lock: without this every canvas that was ever locked (each painted control) leaks it.
  pthread_mutex_destroy(FLock.native_handle());
#endif
}

void TCanvas::Changed() { DoEvent(FOnChange, this); }
void TCanvas::Changing() { DoEvent(FOnChanging, this); }
void TCanvas::CreateHandle() {}

// Only what is missing gets selected: with handle and font valid, a request for handle and pen
// runs CreatePen alone. The handle comes first because the other steps select into FHandle. If no
// handle can be made, the exception leaves the font, pen and brush flags unset.
void TCanvas::RequiredState(TCanvasState ReqState) {
  TCanvasState Needed = ReqState - FState;
  if (Needed.Empty()) return;
  if (Needed.Contains(csHandleValid)) {
    CreateHandle();
    if (!FHandle) throw EInvalidOperation(L"Canvas does not allow drawing");
  }
  if (Needed.Contains(csFontValid)) CreateFont();
  if (Needed.Contains(csPenValid)) CreatePen();
  if (Needed.Contains(csBrushValid)) CreateBrush();
  FState += Needed;
}

void TCanvas::CreateFont() {
  SelectObject(FHandle, FFont->GetHandle());
  // The text colour belongs to the DC, not to the font object, so it has to be set along with the
  // font.
  SetTextColor(FHandle, ColorToRGB(FFont->GetColor()));
}

void TCanvas::CreatePen() {
  // The pen's mode is used directly as the index, so the order of the sixteen entries must match
  // the mode values.
  static const int Modes[] = {R2_BLACK,       R2_WHITE,      R2_NOP,        R2_NOT,      R2_COPYPEN,   R2_NOTCOPYPEN,
                              R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                              R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  SelectObject(FHandle, FPen->GetHandle());
  SetROP2(FHandle, Modes[FPen->GetMode()]);
}

void TCanvas::CreateBrush() {
  HBRUSH B = FBrush->GetHandle();
  UnrealizeObject(B);
  SelectObject(FHandle, B);
  // A solid brush also paints the background of text and of styled lines.
  if (FBrush->GetStyle() == bsSolid) {
    SetBkColor(FHandle, ColorToRGB(FBrush->GetColor()));
    SetBkMode(FHandle, OPAQUE);
  } else {
    // Other brush styles get the inverted colour as background: 0x0000FF gives 0xFFFF00. The mask
    // keeps the top byte zero, as a COLORREF needs.
    SetBkColor(FHandle, ~ColorToRGB(FBrush->GetColor()) & 0xFFFFFF);
    SetBkMode(FHandle, TRANSPARENT);
  }
}

void TCanvas::DeselectHandles() {
  if (!FHandle) return;
  // GDI objects must not be deleted while selected in a DC, so stock objects take their place.
  // Only flagged objects are replaced, and csHandleValid stays set because the DC itself is kept.
  if (FState.Contains(csFontValid)) SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
  if (FState.Contains(csPenValid)) SelectObject(FHandle, GetStockObject(BLACK_PEN));
  if (FState.Contains(csBrushValid)) SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
  FState -= TCanvasState{csFontValid, csPenValid, csBrushValid};
}

// A changed font, pen or brush has a new handle: the old one leaves the DC now, the new one
// is selected when next needed.
void TCanvas::FontChanged(TObject*) {
  if (FState.Contains(csFontValid)) {
    FState.Exclude(csFontValid);
    SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
  }
}

void TCanvas::PenChanged(TObject*) {
  if (FState.Contains(csPenValid)) {
    FState.Exclude(csPenValid);
    SelectObject(FHandle, GetStockObject(BLACK_PEN));
  }
}

void TCanvas::BrushChanged(TObject*) {
  if (FState.Contains(csBrushValid)) {
    FState.Exclude(csBrushValid);
    SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
  }
}

// Selects everything, since the caller may draw anything with the result. Changing is raised here
// but Changed is not, because the drawing happens after the return.
HDC TCanvas::GetHandle() {
  Changing();
  RequiredState(csAllValid);
  return FHandle;
}

void TCanvas::SetHandle(HDC Value) {
  // Setting the same handle again keeps the current selections; Refresh is the way to drop them.
  if (FHandle == Value) return;
  if (FHandle) {
    // Must come before FHandle is cleared, because both the deselection and the reading of the pen
    // position need the old DC.
    DeselectHandles();
    POINT P;
    if (GetCurrentPositionEx(FHandle, &P)) FPenPos = TPoint(P.x, P.y);
    FHandle = nullptr;
    FState.Exclude(csHandleValid);
  }
  if (Value) {
    FState.Include(csHandleValid);
    FHandle = Value;
    // Carries the pen position over, so a LineTo continues from the same point even if the DC was
    // replaced in between.
    MoveToEx(FHandle, FPenPos.X, FPenPos.Y, nullptr);
  }
}

void TCanvas::Refresh() { DeselectHandles(); }

// The mutex is recursive, so a thread may lock again as long as each Lock has its Unlock. The
// count is changed only while the mutex is held, hence the increment after locking and the
// decrement before unlocking.
void TCanvas::Lock() {
  FLock.lock();
  ++FLockCount;
}

void TCanvas::Unlock() {
  --FLockCount;
  FLock.unlock();
}

bool TCanvas::TryLock() {
  if (!FLock.try_lock()) return false;
  ++FLockCount;
  return true;
}

void TCanvas::Arc(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  Changing();
  // An arc is an open curve with no interior, so no brush is requested; Chord and Pie are closed
  // and filled, and do request it.
  RequiredState({csHandleValid, csPenValid});
  ::Arc(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Chord(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Chord(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Pie(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer X4, Integer Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Pie(FHandle, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  // The source part with Color made transparent, drawn over the brush.
  TBitmap Part;
  Part.SetSize(Source.Width(), Source.Height());
  Part.GetCanvas()->CopyRect(Rect(0, 0, Source.Width(), Source.Height()), Bitmap->GetCanvas(), Source);
  Part.SetTransparentColor(Color);
  Part.SetTransparent(true);
  // The brush goes down first so that it shows through the transparent pixels of Part. FillRect
  // and StretchDraw each raise their own Changing and Changed.
  FillRect(Dest);
  StretchDraw(Dest, &Part);
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  Changing();
  // Font and brush are requested for their colours: when a monochrome source is copied to a colour
  // DC, GDI uses the destination's text and background colours. In the opposite direction it uses
  // the source's background colour, so the source canvas needs its brush too.
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  Canvas->RequiredState({csHandleValid, csBrushValid});
  StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Canvas->FHandle, Source.Left, Source.Top,
             Source.Width(), Source.Height(), FCopyMode);
  Changed();
}

void TCanvas::Draw(Integer X, Integer Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  // Sets the two colours without selecting the font or brush, as a monochrome image takes its
  // colours from the DC.
  SetBkColor(FHandle, ColorToRGB(FBrush->GetColor()));
  SetTextColor(FHandle, ColorToRGB(FFont->GetColor()));
  // The size comes from the graphic: at X 10, a width of 32 gives a right edge of 42.
  Graphic->Draw(this, Rect(X, Y, X + Graphic->GetWidth(), Y + Graphic->GetHeight()));
  Changed();
}

void TCanvas::Draw(Integer X, Integer Y, TGraphic* Graphic, Byte Opacity) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  SetBkColor(FHandle, ColorToRGB(FBrush->GetColor()));
  SetTextColor(FHandle, ColorToRGB(FFont->GetColor()));
  Graphic->DrawTransparent(this, Rect(X, Y, X + Graphic->GetWidth(), Y + Graphic->GetHeight()), Opacity);
  Changed();
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState({csHandleValid});
  SetBkColor(FHandle, ColorToRGB(FBrush->GetColor()));
  SetTextColor(FHandle, ColorToRGB(FFont->GetColor()));
  Graphic->Draw(this, R);
  Changed();
}

// GDI draws this rectangle with XOR, so a second call with the same R removes it.
void TCanvas::DrawFocusRect(const TRect& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  RECT W = {R.Left, R.Top, R.Right, R.Bottom};
  ::DrawFocusRect(FHandle, &W);
  Changed();
}

void TCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::FillRect(const TRect& R) {
  Changing();
  // The brush is also passed directly to the GDI call, but requiring it here sets the background
  // colour and mode that a hatched brush draws with.
  RequiredState({csHandleValid, csBrushValid});
  RECT W = {R.Left, R.Top, R.Right, R.Bottom};
  ::FillRect(FHandle, &W, FBrush->GetHandle());
  Changed();
}

void TCanvas::FloodFill(Integer X, Integer Y, TColor Color, TFillStyle FillStyle) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  // With fsSurface the fill spreads over pixels that have Color; with fsBorder it spreads until it
  // meets Color.
  ExtFloodFill(FHandle, X, Y, ColorToRGB(Color), FillStyle == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  Changed();
}

// The frame is one unit wide and is drawn with the brush; the pen plays no part.
void TCanvas::FrameRect(const TRect& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  RECT W = {R.Left, R.Top, R.Right, R.Bottom};
  ::FrameRect(FHandle, &W, FBrush->GetHandle());
  Changed();
}

void TCanvas::LineTo(Integer X, Integer Y) {
  Changing();
  // A line has no interior, but CreateBrush sets the background colour and mode that decide how
  // the gaps of a dashed pen look. Polyline and PolyBezier request the brush too.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(FHandle, X, Y);
  Changed();
}

// Paints nothing, so it raises no change events. It still needs a DC and raises when none can be
// made.
void TCanvas::MoveTo(Integer X, Integer Y) {
  RequiredState({csHandleValid});
  MoveToEx(FHandle, X, Y, nullptr);
}

// The DC holds the live position; FPenPos only keeps it between one handle and the next.
TPoint TCanvas::GetPenPos() {
  RequiredState({csHandleValid});
  POINT P;
  GetCurrentPositionEx(FHandle, &P);
  return TPoint(P.x, P.y);
}

void TCanvas::Polygon(const TPoint* Points, Integer Count) {
  // With no points it returns before Changing, so listeners see no events.
  if (Count <= 0) return;
  Changing();
  // The cast below relies on TPoint having the same layout as POINT: two 32-bit integers, x then
  // y.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(FHandle, reinterpret_cast<const POINT*>(Points), Count);
  Changed();
}

void TCanvas::Polyline(const TPoint* Points, Integer Count) {
  if (Count <= 0) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(FHandle, reinterpret_cast<const POINT*>(Points), Count);
  Changed();
}

// GDI expects one starting point and three more per curve, so Count is 4 for one curve and 7 for
// two.
void TCanvas::PolyBezier(const TPoint* Points, Integer Count) {
  if (Count <= 0) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::PolyBezier(FHandle, reinterpret_cast<const POINT*>(Points), Count);
  Changed();
}

void TCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::Rectangle(FHandle, X1, Y1, X2, Y2);
  Changed();
}

// X3 and Y3 are the width and height of the ellipse that rounds the corners, not a third point.
void TCanvas::RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3) {
  Changing();
  RequiredState({csHandleValid, csBrushValid, csPenValid});
  ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

// TextWidth and TextHeight each measure through here; a caller that needs both saves a GDI call by
// using the TSize directly.
TSize TCanvas::TextExtent(const String& Text) {
  RequiredState({csHandleValid, csFontValid});
  SIZE S{0, 0};
  GetTextExtentPoint32W(FHandle, Text.c_str(), Integer(Text.size()), &S);
  return TSize(S.cx, S.cy);
}

// The reading flag alone is not enough: the window origin must also be shifted horizontally for
// the canvas to count as right to left.
TCanvasOrientation TCanvas::GetCanvasOrientation() {
  if (FTextFlags & ETO_RTLREADING) {
    RequiredState({csHandleValid});
    POINT P;
    GetWindowOrgEx(FHandle, &P);
    if (P.x != 0) return coRightToLeft;
  }
  return coLeftToRight;
}

void TCanvas::TextOut(Integer X, Integer Y, const String& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // On a right to left canvas X moves by the text width plus one: 10 with a width of 30 becomes
  // 41.
  if (GetCanvasOrientation() == coRightToLeft) X += TextWidth(Text) + 1;
  ExtTextOutW(FHandle, X, Y, FTextFlags, nullptr, Text.c_str(), UINT(Text.size()), nullptr);
  MoveTo(X + TextWidth(Text), Y);
  Changed();
}

void TCanvas::TextRect(const TRect& R, Integer X, Integer Y, const String& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT Options = ETO_CLIPPED | FTextFlags;
  // ETO_OPAQUE fills the rectangle with the DC's background colour, not with the brush pattern.
  if (FBrush->GetStyle() != bsClear) Options |= ETO_OPAQUE;
  if ((FTextFlags & ETO_RTLREADING) && GetCanvasOrientation() == coRightToLeft) X += TextWidth(Text) + 1;
  RECT W = {R.Left, R.Top, R.Right, R.Bottom};
  ExtTextOutW(FHandle, X, Y, Options, &W, Text.c_str(), UINT(Text.size()), nullptr);
  Changed();
}

void TCanvas::TextRect(TRect& R, String& Text, TTextFormat TextFormat) {
  // Indexed by TTextFormats, so both lists must keep the same order. The last entry, for
  // tfComposited, is 0 and adds no DrawText flag.
  static const UINT Formats[] = {DT_BOTTOM,      DT_CALCRECT,   DT_CENTER,        DT_EDITCONTROL,
                                 DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_EXPANDTABS,  DT_EXTERNALLEADING,
                                 DT_LEFT,        DT_MODIFYSTRING, DT_NOCLIP,       DT_NOPREFIX,
                                 DT_RIGHT,       DT_RTLREADING, DT_SINGLELINE,    DT_TOP,
                                 DT_VCENTER,     DT_WORDBREAK,  DT_HIDEPREFIX,    DT_NOFULLWIDTHCHARBREAK,
                                 DT_PREFIXONLY,  DT_TABSTOP,    DT_WORD_ELLIPSIS, 0};
  UINT Format = 0;
  for (unsigned I = 0; I < sizeof(Formats) / sizeof(Formats[0]); ++I)
    if (TextFormat.Contains(TTextFormats(I))) Format |= Formats[I];
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  RECT W = {R.Left, R.Top, R.Right, R.Bottom};
  // DT_MODIFYSTRING may append an ellipsis: room for four more characters and the terminator.
  std::vector<wchar_t> Buf(Text.begin(), Text.end());
  // A text of 3 characters gets a buffer of 8, with the added places zeroed.
  Buf.resize(Text.size() + 5, L'\0');
  DrawTextExW(FHandle, Buf.data(), Integer(Text.size()), &W, Format, nullptr);
  // Assigning from the pointer stops at the first null, which drops the unused places at the end.
  if (TextFormat.Contains(tfModifyString)) Text = Buf.data();
  R = TRect(W.left, W.top, W.right, W.bottom);
  Changed();
}

TRect TCanvas::GetClipRect() {
  RequiredState({csHandleValid});
  RECT W{};
  GetClipBox(FHandle, &W);
  return TRect(W.left, W.top, W.right, W.bottom);
}

// GDI reports a point outside the clipping region as CLR_INVALID, which arrives here as -1.
TColor TCanvas::GetPixel(Integer X, Integer Y) {
  RequiredState({csHandleValid});
  return TColor(::GetPixel(FHandle, X, Y));
}

void TCanvas::SetPixel(Integer X, Integer Y, TColor Value) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  ::SetPixel(FHandle, X, Y, ColorToRGB(Value));
  Changed();
}

// ---- TControlCanvas ---------------------------------------------------------------------------

TControlCanvasHooks ControlCanvasHooks;

namespace {
// Canvases holding a borrowed DC, oldest first; a few are kept, as window DCs are scarce.
constexpr size_t CanvasListCacheSize = 4;
// Guards CanvasList only and is not recursive. FreeHandle takes it, so it must not be held when
// FreeHandle is called.
std::mutex CanvasListLock;
std::vector<TControlCanvas*> CanvasList;
}  // namespace

// The base destructor would only detach the handle; the borrowed DC has to be released here, while
// FWindowHandle is still available.
TControlCanvas::~TControlCanvas() { FreeHandle(); }

// Reached from RequiredState when there is no handle. Each early return leaves FHandle null, which
// RequiredState turns into an exception.
void TControlCanvas::CreateHandle() {
  if (!FControl) {
    inherited::CreateHandle();
    return;
  }
  // A DC that is still borrowed, for instance after SetHandle(nullptr), is attached again instead
  // of fetching another.
  if (!FDeviceContext) {
    if (!ControlCanvasHooks.GetDeviceContext) return;
    TControlCanvas* Oldest = nullptr;
    {
      std::lock_guard<std::mutex> Guard(CanvasListLock);
      if (CanvasList.size() >= CanvasListCacheSize) Oldest = CanvasList.front();
    }
    // A canvas locked by another thread keeps its DC, so the limit of four is soft and the list
    // can grow past it.
    if (Oldest && Oldest->TryLock()) {
      Oldest->FreeHandle();
      Oldest->Unlock();
    }
    FDeviceContext = ControlCanvasHooks.GetDeviceContext(FControl, FWindowHandle);
    if (!FDeviceContext) return;
    std::lock_guard<std::mutex> Guard(CanvasListLock);
    CanvasList.push_back(this);
  }
  SetHandle(FDeviceContext);
  // Reads the direction again at each attachment, so a change in the control takes effect with the
  // next handle.
  UpdateTextFlags();
}

void TControlCanvas::FreeHandle() {
  if (!FDeviceContext) return;
  // Puts the stock objects back and saves the pen position; this has to happen before ReleaseDC,
  // while the DC is still ours.
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
  std::lock_guard<std::mutex> Guard(CanvasListLock);
  CanvasList.erase(std::remove(CanvasList.begin(), CanvasList.end(), this), CanvasList.end());
}

void TControlCanvas::SetControl(TControl* Value) {
  if (FControl == Value) return;
  // The DC belongs to the old control's window. The new control's DC is borrowed only when
  // something is next drawn.
  FreeHandle();
  FControl = Value;
}

void TControlCanvas::UpdateTextFlags() {
  if (!FControl) return;
  // Without the hook, text is treated as left to right. Only the reading bit changes; other text
  // flags are kept.
  if (ControlCanvasHooks.UseRightToLeftReading && ControlCanvasHooks.UseRightToLeftReading(FControl))
    SetTextFlags(GetTextFlags() | ETO_RTLREADING);
  else
    SetTextFlags(GetTextFlags() & ~ETO_RTLREADING);
}

void FreeDeviceContexts() {
  std::vector<TControlCanvas*> All;
  {
    std::lock_guard<std::mutex> Guard(CanvasListLock);
    // Works on a copy, because FreeHandle removes entries from CanvasList and locks the same
    // mutex. Canvases locked by another thread are skipped and keep their DCs.
    All = CanvasList;
  }
  for (auto* C : All)
    if (C->TryLock()) {
      C->FreeHandle();
      C->Unlock();
    }
}

void FreeDeviceContextsOf(HWND Window) {
  if (!Window) return;
  // The matches are collected under the list lock and freed after it is released, as FreeHandle
  // needs that lock.
  std::vector<TControlCanvas*> Of;
  {
    std::lock_guard<std::mutex> Guard(CanvasListLock);
    for (auto* C : CanvasList)
      if (C->FWindowHandle == Window) Of.push_back(C);
  }
  // Waits for a canvas in use: left alone it would draw on a DC that is no longer its window's.
  for (auto* C : Of) {
    C->Lock();
    C->FreeHandle();
    C->Unlock();
  }
}
