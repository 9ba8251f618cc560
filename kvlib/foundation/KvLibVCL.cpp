/*
 * Puts a thin layer over Win32 and the framework for the family's controls: scaling, text drawing
 * and measuring, stream memory, cursors, rectangles, comparisons and messages. Most functions
 * stand alone. The shared state is the screen canvas with its device context and the alpha-fill
 * bitmap, which are made on first use and released by FreeKvLibVCLShared. Functions that hand a
 * canvas's context to GDI for text or polylines first call RequiredState, so that the canvas's
 * current font, brush or pen is really selected.
 */
#include "kvlib/foundation/KvLibVCL.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cstring>

#include "framework/DB.h"
#include "framework/Graphics.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/Windows.h"
#include "framework/forms/Application.h"
#include "framework/forms/Screen.h"
#include "framework/sysutils/OSVersion.h"

namespace {

// Reaches the protected client-rectangle adjustment through a member pointer.
struct TWinControlAccess : TWinControl {
  using TWinControl::AdjustClientRect;
};

// The screen's device context and the canvas over it, and the bitmap alpha fills go through.
HDC ScreenDC = nullptr;
// Keep these above KvLibVCLUnit: objects of one file are destroyed in reverse order, so the unit's
// destructor still finds both pointers alive.
std::unique_ptr<TCanvas> ScreenCanvas;
std::unique_ptr<TBitmap> AlphaFillBitmap;

// The unit releases its shared objects at exit. (The framework's controls start with the new-style
// look on, which the family's controls draw for.)
struct TKvLibVCLUnit {
  ~TKvLibVCLUnit() { FreeKvLibVCLShared(); }
} KvLibVCLUnit;

// Left, right, centre, each with tab expansion and no prefix processing.
constexpr UINT AlignmentFlags[3] = {DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX, DT_RIGHT | DT_EXPANDTABS | DT_NOPREFIX,
                                    DT_CENTER | DT_EXPANDTABS | DT_NOPREFIX};

}  // namespace

// ---- Base classes -----------------------------------------------------------------------------

TCustomControlKv::TCustomControlKv(TComponent* AOwner) : TCustomControl(AOwner) { FScaleFactor = 1.0f; }

void TCustomControlKv::RecreateWndHandle() { RecreateWnd(); }

// The qualified call goes straight to TWinControl's scaling and bypasses any override in this
// class or its descendants.
void TCustomControlKv::BaseChangeScale(Integer M, Integer D, bool IsDpiChange) {
  TWinControl::ChangeScale(M, D, IsDpiChange);
}

// Clears here because virtual calls still reach this class's Realloc; during the base destructor
// they no longer would.
TMemoryStreamKv::~TMemoryStreamKv() { Clear(); }

void TMemoryStreamKv::SetHalfMemoryDelta(Integer Value) {
  // Realloc divides by twice this value, so zero must never get in.
  if (Value <= 0) throw EStreamError(L"Invalid memory delta " + IntToStr(Value));
  FHalfMemoryDelta = Value;
}

// NewCapacity is both request and answer: it returns rounded up to the step. FBlockSize is the
// size really allocated and may exceed the reported capacity, so many capacity changes need no
// reallocation.
void* TMemoryStreamKv::Realloc(NativeInt& NewCapacity) {
  // Any positive step, not only powers of two.
  const NativeInt Step = 2 * NativeInt(FHalfMemoryDelta);
  // With a half delta of 4096 the step is 8192, and a request for 10000 becomes 16384. A request
  // equal to the stream's size stays exact.
  if (NewCapacity > 0 && NewCapacity != FSize) NewCapacity = (NewCapacity + Step - 1) / Step * Step;
  if (NewCapacity == GetCapacity()) return FMemory;
  if (NewCapacity == 0) {
    std::free(FBlock);
    FBlock = nullptr;
    FBlockSize = 0;
    return nullptr;
  }
  // The block grows by half again at least, and shrinks only when less than half is used.
  NativeInt BlockSize = FBlockSize;
  // For example, growing from a block of 81920 to a capacity of 90112 allocates 122880, which also
  // serves later growth up to that size. The block is cut down only when the capacity falls below
  // 61440.
  if (NewCapacity > FBlockSize)
    BlockSize = std::max(NewCapacity, FBlockSize + FBlockSize / 2);
  else if (NewCapacity < FBlockSize / 2)
    BlockSize = NewCapacity;
  if (BlockSize != FBlockSize) {
    // The result goes into P first: when realloc fails, the old block is still valid and FBlock
    // must keep pointing to it.
    void* P = std::realloc(FBlock, size_t(BlockSize));
    if (!P) throw EStreamError(L"Out of memory while expanding memory stream");
    FBlock = P;
    FBlockSize = BlockSize;
  }
  return FBlock;
}

// The object travels inside a wrapper interface that RefObjectFromVariant knows how to open.
void RefObjectToVariant(TObject* AObject, Variant& V) {
  V = Variant(IPtr<IInterface>(new TInterfacedObjectWrapper(AObject)));
}

TObject* RefObjectFromVariant(const Variant& V) {
  IPtr<IInterface> Intf = V.AsInterface();
  auto* Ref = dynamic_cast<IObjectRefInterface*>(Intf.Get());
  // A null interface, or one that is not such a wrapper, ends here as an invalid cast.
  if (!Ref) RaiseInvalidCast();
  return Ref->GetRefObject();
}

// ---- DPI and drawing --------------------------------------------------------------------------

Integer GetMonitorPixelsPerInch(HWND Wnd) {
  Integer ScreenPPI = Screen ? Screen->GetPixelsPerInch() : 96;
  // Version 6.3 is Windows 8.1, the first with a DPI per monitor; older systems use the screen's
  // value.
  if (!CheckWin32Version(6, 3)) return ScreenPPI;
  if (!Wnd && Application) Wnd = Application->GetHandle();
  HMONITOR Monitor = MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST);
  if (!Monitor) return ScreenPPI;
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up once, and a failed lookup is remembered as null. The library is not unloaded, so the
  // function pointer stays valid.
  static const auto GetDpi = [] {
    HMODULE Shcore = LoadLibraryW(L"shcore.dll");
    return Shcore ? reinterpret_cast<TGetDpiForMonitor>(GetProcAddress(Shcore, "GetDpiForMonitor")) : nullptr;
  }();
  UINT X = 0, Y = 0;
  // Type 0 asks for the effective DPI, the one that follows the user's scaling setting.
  if (GetDpi && SUCCEEDED(GetDpi(Monitor, 0, &X, &Y)) && X > 0) return Integer(X);
  return ScreenPPI;
}

Double GetCanvasScaleFactor(TCanvas* Canvas) {
  // 120 DPI gives 1.25. A memory context belongs to no window, so the null handle makes
  // GetMonitorPixelsPerInch use the application's window.
  return GetMonitorPixelsPerInch(WindowFromDC(Canvas->GetHandle())) / 96.0;
}

// Blends each 8-bit channel on its own; the 127 rounds to nearest, so 1 over 0 at alpha 128 gives
// 1 and not 0. Alpha 0 returns Under and 255 returns Over. The top byte is dropped, so both
// colours must be plain RGB values, not system colour numbers.
TColor AlphaBlendedColor(TColor Under, TColor Over, Byte Alpha) {
  Cardinal Result = 0;
  for (int Shift : {0, 8, 16}) {
    const Cardinal U = (Cardinal(Under) >> Shift) & 0xFF, O = (Cardinal(Over) >> Shift) & 0xFF;
    Result |= ((O * Alpha + U * (255 - Alpha) + 127) / 255) << Shift;
  }
  return TColor(Result);
}

void FillRectAlphaBlend(TCanvas* Canvas, const TRect& Rect, TColor Color, Byte Alpha) {
  Integer W = Rect.Width(), H = Rect.Height();
  if (W <= 0 || H <= 0) return;
  if (!AlphaFillBitmap) {
    AlphaFillBitmap = std::make_unique<TBitmap>();
    AlphaFillBitmap->SetSize(W, H);
  } else if (AlphaFillBitmap->GetWidth() < W || AlphaFillBitmap->GetHeight() < H) {
    // The shared bitmap only grows, each side separately: holding 100 x 20 and needing 50 x 40, it
    // becomes 100 x 40.
    AlphaFillBitmap->SetSize(std::max(W, AlphaFillBitmap->GetWidth()), std::max(H, AlphaFillBitmap->GetHeight()));
  }
  TCanvas* Fill = AlphaFillBitmap->GetCanvas();
  Fill->GetBrush()->SetStyle(bsSolid);
  Fill->GetBrush()->SetColor(Color);
  Fill->FillRect(TRect(0, 0, W, H));
  // The last 0 means no alpha per pixel, so the one Alpha value applies to the whole rectangle.
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, Alpha, 0};
  AlphaBlend(Canvas->GetHandle(), Rect.Left, Rect.Top, W, H, Fill->GetHandle(), 0, 0, W, H, Blend);
}

void DrawTextDefault(TCanvas* Canvas, const String& Text, const TRect& Rect) {
  TDrawTextParamsKv Params;
  Params.Opaque = Canvas->GetBrush()->GetStyle() != bsClear;
  DrawTextWithParams(Canvas, Text, Rect, TRect(), Params);
}

void DrawTextWithParams(TCanvas* Canvas, const String& Text, const TRect& Rect, const TRect&,
                        const TDrawTextParamsKv& Params) {
  // An alignment of 3 or more would read past the table, so it is drawn as left.
  UINT Flags = AlignmentFlags[Params.Alignment < 3 ? Params.Alignment : 0];
  if (Params.WrapMode == 1) Flags |= DT_WORDBREAK;
  if (Params.WrapMode == 2) Flags |= DT_SINGLELINE;
  if (Params.EndEllipsis) Flags |= DT_END_ELLIPSIS;
  if (Params.RightToLeftMode == 1) Flags |= DT_RTLREADING;
  // The style has to change before RequiredState selects the brush. The canvas keeps the clear
  // brush after the call.
  if (!Params.Opaque) Canvas->GetBrush()->SetStyle(bsClear);
  HDC DC = Canvas->GetHandle();
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
  RECT R{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  // DT_CALCRECT alters the rectangle it is given, so the height is measured on a copy. In a
  // rectangle from 0 to 30 with text 14 high, layout 1 starts at 8 and layout 2 at 16.
  if (Params.Layout == 1 || Params.Layout == 2) {
    RECT Calc = R;
    Integer H = DrawTextW(DC, Text.c_str(), int(Text.size()), &Calc, Flags | DT_CALCRECT);
    R.top = Params.Layout == 1 ? (R.top + R.bottom - H) / 2 : R.bottom - H;
  }
  DrawTextW(DC, Text.c_str(), int(Text.size()), &R, Flags);
}

void GetTextCharExtents(TCanvas* Canvas, const String& Text, TSize& Size, std::vector<Integer>& Extents) {
  Size = TSize();
  Extents.assign(Text.size(), 0);
  if (Text.empty()) return;
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
  int Fit = 0;
  SIZE S{};
  static_assert(sizeof(Integer) == sizeof(int));
  // Measuring stops at a width of 10000; entries for characters beyond it keep the 0 they were
  // given above.
  if (GetTextExtentExPointW(Canvas->GetHandle(), Text.c_str(), int(Text.size()), 10000, &Fit,
                            reinterpret_cast<int*>(Extents.data()), &S))
    Size = TSize(S.cx, S.cy);
}

// The canvas is shared and its users change its font, so set the font before each measurement.
TCanvas* ScreenCanvasKv() {
  if (!ScreenCanvas) {
    ScreenDC = GetDC(nullptr);
    ScreenCanvas = std::make_unique<TCanvas>();
    ScreenCanvas->SetHandle(ScreenDC);
  }
  return ScreenCanvas.get();
}

Integer GetFontTextHeight(TCanvas* Canvas, TFont* Font, bool WithLeading) {
  if (!Canvas || !Canvas->HandleAllocated()) Canvas = ScreenCanvasKv();
  // The font stays on whichever canvas was measured, including the caller's own.
  Canvas->SetFont(Font);
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
  TEXTMETRICW M{};
  GetTextMetricsW(Canvas->GetHandle(), &M);
  return M.tmHeight + (WithLeading ? M.tmExternalLeading : 0);
}

void GetCanvasTextMetrics(TCanvas* Canvas, TEXTMETRICW& Metrics) {
  Metrics = TEXTMETRICW{};
  TCanvas* Measure = Canvas;
  // Without a handle the measurement moves to the screen canvas with the same font, and the
  // caller's canvas is left as it was.
  if (!Canvas->HandleAllocated()) {
    Measure = ScreenCanvasKv();
    Measure->SetFont(Canvas->GetFont());
  }
  Measure->RequiredState(TCanvasState{csHandleValid, csFontValid});
  GetTextMetricsW(Measure->GetHandle(), &Metrics);
}

void FreeKvLibVCLShared() {
  // Detach the handle first, so the canvas no longer refers to the context when it is released.
  // Since everything is reset to null, a second call does nothing and a later use builds the
  // objects again.
  if (ScreenCanvas) ScreenCanvas->SetHandle(nullptr);
  if (ScreenDC) ReleaseDC(nullptr, ScreenDC);
  ScreenDC = nullptr;
  ScreenCanvas.reset();
  AlphaFillBitmap.reset();
}

// ---- Cursors ----------------------------------------------------------------------------------

HCURSOR LoadCursorChecked(HINSTANCE Instance, const String& Name) {
  HCURSOR Cursor = LoadCursorW(Instance, Name.c_str());
  if (!Cursor) throw EOutOfResources(L"Cannot load cursor resource");
  return Cursor;
}

Integer LoadRegisterCursorKv(const String& Name) {
  // A number whose lookup gives the same cursor as number 0 counts as free. The first free one
  // from 1 up is taken and returned, so loading the same name twice uses two numbers.
  HCURSOR Default = Screen->GetCursors(0);
  for (Integer I = 1; I <= 32767; ++I) {
    if (Screen->GetCursors(I) != Default) continue;
    Screen->SetCursors(I, LoadCursorChecked(HINSTANCE(HInstance()), Name));
    return I;
  }
  throw Exception(L"LoadRegisterCursorKv could not register cursor - \"" + Name + L"\"");
}

// ---- Rectangles, points and messages ----------------------------------------------------------

TRect InflateRectSides(const TRect& R, Integer DLeft, Integer DTop, Integer DRight, Integer DBottom) {
  // The amounts are added to the coordinates, so growing on all sides takes negative left and top
  // values: (10, 10, 20, 20) with -2, -2, 2, 2 gives (8, 8, 22, 22).
  return TRect(R.Left + DLeft, R.Top + DTop, R.Right + DRight, R.Bottom + DBottom);
}

void MoveRectTo(TRect& R, Integer X, Integer Y) {
  Integer W = R.Right - R.Left, H = R.Bottom - R.Top;
  R = TRect(X, Y, X + W, Y + H);
}

void MoveRectToPoint(TRect& R, const TPoint& P) { MoveRectTo(R, P.X, P.Y); }

TPoint MirrorPointInRect(const TRect& Bounds, const TPoint& P) {
  return TPoint(Bounds.Left + Bounds.Right - P.X, P.Y);
}

TRect MirrorRectInRect(const TRect& Bounds, const TRect& R) {
  // The mirrored left edge becomes the new right edge: 10 to 30 within 0 to 100 turns into 70 to
  // 90, with the width kept.
  Integer Right = MirrorPointInRect(Bounds, TPoint(R.Left, R.Top)).X;
  return TRect(Right - (R.Right - R.Left), R.Top, Right, R.Bottom);
}

void ClearRect(TRect& R) { R = TRect(0, 0, 0, 0); }

bool RectIsEmpty(const TRect& R) { return !(R.Left < R.Right && R.Top < R.Bottom); }

// The Word casts stop a negative x from spreading its sign into the upper half: x = 5, y = -1
// packs to 0xFFFF0005.
Integer SmallPointToInteger(const TSmallPoint& P) { return Integer(Word(P.x) | (Cardinal(Word(P.y)) << 16)); }

LPARAM SmallPointToLParam(const TSmallPoint& P) { return LPARAM(SmallPointToInteger(P)); }

TObject* IntPtrToObject(NativeInt Value) { return reinterpret_cast<TObject*>(Value); }

NativeInt ObjectToIntPtr(TObject* Value) { return reinterpret_cast<NativeInt>(Value); }

void CopyToMessage(TMessage& Dest, Cardinal Msg, WPARAM WParam, LPARAM LParam, LRESULT Result) {
  Dest.Msg = Msg;
  Dest.WParam = WParam;
  Dest.LParam = LParam;
  Dest.Result = Result;
}

void CopyMessage(const TMessage& Source, TMessage& Dest) {
  CopyToMessage(Dest, Source.Msg, Source.WParam, Source.LParam, Source.Result);
}

void SafeGetCursorPos(TPoint& P) {
  POINT Pt;
  // When the position can't be read the result is (0, 0), which looks the same as the screen's
  // corner.
  P = GetCursorPos(&Pt) ? TPoint(Pt.x, Pt.y) : TPoint(0, 0);
}

TRect GetAdjustedClientRect(TControl* Control) {
  TRect R;
  auto* Windowed = dynamic_cast<TWinControl*>(Control);
  // A control whose window doesn't exist yet is measured by its width and height instead of its
  // client area.
  if (Windowed && Windowed->HandleAllocated())
    R = Control->GetClientRect();
  else
    R = TRect(0, 0, Control->GetWidth(), Control->GetHeight());
  if (Windowed) (Windowed->*&TWinControlAccess::AdjustClientRect)(R);
  return R;
}

// ---- Strings and characters -------------------------------------------------------------------

bool IsCharInSet(Char C, std::initializer_list<Char> Set) {
  for (Char S : Set)
    if (S == C) return true;
  return false;
}

bool IsLeadByteChar(AnsiChar C) { return IsDBCSLeadByte(BYTE(C)) != 0; }

String NullSafeVarToStr(const Variant& V) { return VarIsNull(V) ? String() : VarToStr(V); }

Integer CompareWideStringsLocale(const String& S1, const String& S2, Integer Count, bool IgnoreCase) {
  int L1 = int(S1.size()), L2 = int(S2.size());
  // A Count of zero or less compares the whole strings; otherwise at most Count UTF-16 units of
  // each.
  if (Count > 0) {
    L1 = std::min(L1, Count);
    L2 = std::min(L2, Count);
  }
  int R = CompareStringW(LOCALE_USER_DEFAULT, IgnoreCase ? NORM_IGNORECASE : 0, S1.c_str(), L1, S2.c_str(), L2);
  // The order follows the user's locale. A failed comparison returns 0 from Windows and so comes
  // out as equal.
  return R == CSTR_LESS_THAN ? -1 : R == CSTR_GREATER_THAN ? 1 : 0;
}

Integer CompareStringsLocale(const String& S1, const String& S2, Integer Count, bool IgnoreCase) {
  return CompareWideStringsLocale(S1, S2, Count, IgnoreCase);
}

String UpperCaseLocale(const String& S) { return AnsiUpperCase(S); }
String LowerCaseLocale(const String& S) { return AnsiLowerCase(S); }
Integer CompareStrLocale(const String& S1, const String& S2) { return CompareWideStringsLocale(S1, S2, 0, false); }
Integer CompareTextLocale(const String& S1, const String& S2) { return CompareWideStringsLocale(S1, S2, 0, true); }

wchar_t* CopyWideChars(wchar_t* Dest, size_t DestCapacity, const wchar_t* Src) {
  if (DestCapacity == 0) return Dest;
  // One place is kept for the terminator: a capacity of 4 turns "Hello" into "Hel". Src itself
  // must be terminated.
  const size_t Len = std::min(std::wcslen(Src), DestCapacity - 1);
  std::memcpy(Dest, Src, Len * sizeof(wchar_t));
  Dest[Len] = L'\0';
  return Dest;
}

void VarArrayRedimKv(Variant& V, Integer HighBound) { VarArrayRedim(V, HighBound); }

TColor RGBColor(Byte R, Byte G, Byte B) { return RGB(R, G, B); }

// ---- Datasets ---------------------------------------------------------------------------------

Integer DataSetCompareBookmarks(TDataSet* DataSet, const TBookmark& B1, const TBookmark& B2) {
  return DataSet->CompareBookmarks(B1, B2);
}

bool DataSetBookmarkValid(TDataSet* DataSet, const TBookmark& B) {
  return !B.IsEmpty() && DataSet->BookmarkValid(B);
}

TDataSet* GetPropDataSourceDataSet(TObject* Instance, PPropInfo PropInfo) {
  try {
    // The property's kind is checked before its value is read as an object, so only class
    // properties get that far.
    if (!Instance || !PropInfo || !PropInfo->PropType || PropInfo->PropType->Kind != tkClass) return nullptr;
    auto* Source = dynamic_cast<TDataSource*>(GetObjectProp(Instance, PropInfo));
    return Source ? Source->GetDataSet() : nullptr;
  } catch (...) {
    // A property getter that raises counts as having no dataset.
    return nullptr;
  }
}

// ---- Windows and system -----------------------------------------------------------------------

Integer GetLocaleFirstDayOfWeek() {
  wchar_t Buf[4] = {};
  // Windows answers with one digit, 0 for Monday to 6 for Sunday. On failure the result is 0 too,
  // which means Monday.
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, Buf, 4)) return 0;
  return Integer(Buf[0] - L'0');
}

UInt64 GetTickCount64Compat() { return GetTickCount64(); }

void RemovePendingMessage(HWND Wnd, Cardinal Msg) {
  MSG M;
  // PeekMessage returns WM_QUIT whatever the filter says. Swallowing it would keep the program
  // from ending, so it is posted again. At most one message is removed per call.
  if (PeekMessageW(&M, Wnd, Msg, Msg, PM_REMOVE) && M.message == WM_QUIT) PostQuitMessage(int(M.wParam));
}

LRESULT WinSendMessage(HWND Wnd, Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  return SendMessageW(Wnd, Msg, WParam, LParam);
}

LRESULT WinSendTextMessage(HWND Wnd, Cardinal Msg, WPARAM WParam, const String& Text) {
  return SendMessageW(Wnd, Msg, WParam, reinterpret_cast<LPARAM>(Text.c_str()));
}

// The caret belongs to the window with the focus, so Control must have it. The edit control
// returns the character index in the low word and the line in the high word, which limits the
// index to 65535.
Integer GetEditCaretCharIndex(TWinControl* Control) {
  POINT P{};
  GetCaretPos(&P);
  LRESULT R = SendMessageW(Control->GetHandle(), EM_CHARFROMPOS, 0, MAKELPARAM(P.x, P.y));
  return Integer(LOWORD(DWORD_PTR(R)));
}

// Works on the window class, so call it while the creation parameters are being filled. The result
// tells whether Windows has the shadow (5.1, Windows XP, or later), not whether it was switched
// on.
bool SetDropShadowStyle(TCustomForm*, TCreateParams& Params, bool Enable) {
  bool Supported = CheckWin32Version(5, 1);
  if (Enable && Supported)
    Params.WindowClass.style |= CS_DROPSHADOW;
  else
    Params.WindowClass.style &= ~UINT(CS_DROPSHADOW);
  return Supported;
}

// ---- Thin wrappers ----------------------------------------------------------------------------

namespace {

RECT ToRECT(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }
TRect FromRECT(const RECT& R) { return TRect(R.left, R.top, R.right, R.bottom); }

}  // namespace

void WinSetLayout(HDC DC, bool RightToLeft) { SetLayout(DC, RightToLeft ? LAYOUT_RTL : 0); }

void WinOutputDebugString(const String& Text) { OutputDebugStringW(Text.c_str()); }

// Rect goes both ways: with DT_CALCRECT it comes back as the measured size.
Integer WinDrawText(HDC DC, const String& Text, TRect& Rect, Cardinal Flags) {
  RECT R = ToRECT(Rect);
  String Buf = Text;
  Integer Result = DrawTextW(DC, Buf.data(), int(Buf.size()), &R, Flags);
  Rect = FromRECT(R);
  return Result;
}

Integer WinDrawTextEx(HDC DC, const String& Text, TRect& Rect, Cardinal Flags, DRAWTEXTPARAMS* Params) {
  RECT R = ToRECT(Rect);
  String Buf = Text;  // DT_MODIFYSTRING may write into it
  Integer Result = DrawTextExW(DC, Buf.data(), int(Buf.size()), &R, Flags, Params);
  Rect = FromRECT(R);
  return Result;
}

Integer DrawTextExPlain(HDC DC, const String& Text, TRect& Rect, Cardinal Flags) {
  return WinDrawTextEx(DC, Text, Rect, Flags, nullptr);
}

bool WinExtTextOut(HDC DC, Integer X, Integer Y, Cardinal Options, const TRect* Clip, const String& Text) {
  RECT R = Clip ? ToRECT(*Clip) : RECT{};
  return ExtTextOutW(DC, X, Y, Options, Clip ? &R : nullptr, Text.c_str(), UINT(Text.size()), nullptr) != 0;
}

void WinInvalidateRect(HWND Wnd, const TRect* Rect, bool Erase) {
  // A hidden window is drawn whole once shown (and each call is a trip to the window server).
  if (!WindowStyleVisible(NativeUInt(Wnd))) return;
  // A null Rect is passed on as null and means the whole client area.
  RECT R = Rect ? ToRECT(*Rect) : RECT{};
  InvalidateRect(Wnd, Rect ? &R : nullptr, Erase);
}

void WinValidateRect(HWND Wnd, const TRect* Rect) {
  RECT R = Rect ? ToRECT(*Rect) : RECT{};
  ValidateRect(Wnd, Rect ? &R : nullptr);
}

bool WinScrollWindowEx(HWND Wnd, Integer DX, Integer DY, const TRect* Scroll, const TRect* Clip, HRGN Update,
                       TRect* UpdateRect, Cardinal Flags) {
  RECT S = Scroll ? ToRECT(*Scroll) : RECT{}, C = Clip ? ToRECT(*Clip) : RECT{}, U{};
  int Result = ScrollWindowEx(Wnd, DX, DY, Scroll ? &S : nullptr, Clip ? &C : nullptr, Update,
                              UpdateRect ? &U : nullptr, Flags);
  // U starts zeroed, so a failed scroll reports an empty rectangle.
  if (UpdateRect) *UpdateRect = FromRECT(U);
  return Result != ERROR;
}

HWND WinSetFocus(HWND Wnd) { return SetFocus(Wnd); }
bool WinIsChild(HWND Parent, HWND Wnd) { return IsChild(Parent, Wnd) != 0; }
void WinPostQuitMessage(Integer ExitCode) { PostQuitMessage(ExitCode); }
LongInt WinGetMessageTime() { return GetMessageTime(); }

void WinLPtoDP(HDC DC, TRect& Rect) {
  // Only two corners are converted, so a mapping that flips an axis, such as a right-to-left
  // layout, can leave Left greater than Right.
  POINT P[2] = {{Rect.Left, Rect.Top}, {Rect.Right, Rect.Bottom}};
  LPtoDP(DC, P, 2);
  Rect = TRect(P[0].x, P[0].y, P[1].x, P[1].y);
}

// The caller owns the region and frees it with DeleteObject, unless it passes it to a call that
// takes it over.
HRGN WinCreatePolygonRgn(const std::vector<TPoint>& Points, Integer FillMode) {
  std::vector<POINT> P;
  P.reserve(Points.size());
  for (const TPoint& Pt : Points) P.push_back(POINT{Pt.X, Pt.Y});
  return CreatePolygonRgn(P.data(), int(P.size()), FillMode);
}

// Counts holds the number of points of each line, at least 2, and together they must not exceed
// Points, because GDI reads that many from the array.
void WinPolyPolyline(TCanvas* Canvas, const std::vector<TPoint>& Points, const std::vector<DWORD>& Counts) {
  std::vector<POINT> P;
  P.reserve(Points.size());
  for (const TPoint& Pt : Points) P.push_back(POINT{Pt.X, Pt.Y});
  Canvas->RequiredState(TCanvasState{csHandleValid, csPenValid});
  PolyPolyline(Canvas->GetHandle(), P.data(), Counts.data(), DWORD(Counts.size()));
}

// The pointers deliver full 32-bit positions, where the message's return value has only 16 bits
// for each. SelEnd is the position after the last selected character.
void SendEditGetSel(HWND Wnd, DWORD& SelStart, DWORD& SelEnd) {
  SendMessageW(Wnd, EM_GETSEL, reinterpret_cast<WPARAM>(&SelStart), reinterpret_cast<LPARAM>(&SelEnd));
}

// 0 and -1 select the whole text; a start of -1 removes the selection.
void SendEditSetSel(HWND Wnd, Integer SelStart, Integer SelEnd) { SendMessageW(Wnd, EM_SETSEL, SelStart, SelEnd); }

// The caller owns the bitmap and frees it with DeleteObject.
HBITMAP WinLoadBitmap(HINSTANCE Instance, const String& Name) { return LoadBitmapW(Instance, Name.c_str()); }

void LoadBitmapResource(TBitmap* Bitmap, const String& Name) { Bitmap->LoadFromResourceName(HInstance(), Name); }
