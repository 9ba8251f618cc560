/*
 * Serves the program's questions about displays, cursors, system fonts and the input method. Each
 * monitor query ends in a system handle that FindMonitor turns into a cached TMonitor, listing the
 * displays again when the handle is unknown; a TMonitor holds just the handle and its number and
 * asks the system anew for bounds, work area and DPI. Cursors, fonts and the input method's
 * description are read on first use and then kept in the screen.
 */
#include "framework/Forms.h"

#include <imm.h>

#include "framework/sysutils/FormatSettings.h"

TScreen* Screen = nullptr;

// ---- TMonitor -----------------------------------------------------------------------------------

TRect TMonitor::GetBoundsRect() const {
  MONITORINFO MI{sizeof(MONITORINFO)};
  // The handle can outlive its display; the caller then gets a default TRect and no exception.
  if (!GetMonitorInfoW(FHandle, &MI)) return TRect();
  return Rect(MI.rcMonitor.left, MI.rcMonitor.top, MI.rcMonitor.right, MI.rcMonitor.bottom);
}

TRect TMonitor::GetWorkareaRect() const {
  MONITORINFO MI{sizeof(MONITORINFO)};
  if (!GetMonitorInfoW(FHandle, &MI)) return TRect();
  return Rect(MI.rcWork.left, MI.rcWork.top, MI.rcWork.right, MI.rcWork.bottom);
}

bool TMonitor::GetPrimary() const {
  MONITORINFO MI{sizeof(MONITORINFO)};
  return GetMonitorInfoW(FHandle, &MI) && (MI.dwFlags & MONITORINFOF_PRIMARY);
}

Integer TMonitor::GetPixelsPerInch() const {
  // shcore's GetDpiForMonitor exists from Windows 8.1; earlier systems have one DPI for all.
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // The lookup runs once. The library is never unloaded, so the stored function pointer stays
  // valid.
  static TGetDpiForMonitor GetDpi = [] {
    HMODULE Lib = LoadLibraryW(L"shcore.dll");
    return Lib ? reinterpret_cast<TGetDpiForMonitor>(reinterpret_cast<void*>(GetProcAddress(Lib, "GetDpiForMonitor"))) : nullptr;
  }();
  UINT X = 0, Y = 0;
  if (GetDpi && GetDpi(FHandle, 0 /* MDT_EFFECTIVE_DPI */, &X, &Y) == S_OK && Y > 0) return Integer(Y);
  // Before the screen object exists there is no system value to ask for, so 96 stands in.
  return Screen ? Screen->GetPixelsPerInch() : 96;
}

// ---- TScreen ----------------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  HDC DC = GetDC(nullptr);
  FPixelsPerInch = GetDeviceCaps(DC, LOGPIXELSY);
  ReleaseDC(nullptr, DC);
  if (FPixelsPerInch <= 0) FPixelsPerInch = 96;
  FDefaultKbLayout = GetKeyboardLayout(0);
}

namespace {
// One of the fonts of the system's non-client metrics, or the default font when unreadable.
std::unique_ptr<TFont> SystemNonClientFont(LOGFONTW NONCLIENTMETRICSW::*Member) {
  auto Font = std::make_unique<TFont>();
  NONCLIENTMETRICSW NCM{};
  NCM.cbSize = sizeof(NCM);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(NCM), &NCM, 0)) {
    HFONT Handle = CreateFontIndirectW(&(NCM.*Member));
    Font->SetHandle(Handle);
    DeleteObject(Handle);
  }
  return Font;
}
}  // namespace

TFont* TScreen::GetMenuFont() {
  if (!FMenuFont) FMenuFont = SystemNonClientFont(&NONCLIENTMETRICSW::lfMenuFont);
  return FMenuFont.get();
}

TFont* TScreen::GetHintFont() {
  if (!FHintFont) FHintFont = SystemNonClientFont(&NONCLIENTMETRICSW::lfStatusFont);
  return FHintFont.get();
}

void TScreen::SetHintFont(TFont* Value) { GetHintFont()->Assign(Value); }

TScreen::~TScreen() {
  // A positive index marks a cursor the screen owns, the same test as in SetCursors. The stock
  // cursors come from LoadCursorW, which shares them, so they must not be destroyed.
  for (auto& [Index, Handle] : FCursors)
    if (Index > 0 && Handle) DestroyCursor(Handle);
}

void TScreen::RemoveForm(TCustomForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
}

void TScreen::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  POINT P;
  GetCursorPos(&P);
  if (Value == crDefault)
    SetCursorPos(P.x, P.y);  // the window under the mouse sets its own cursor again
  else
    ::SetCursor(GetCursors(Value));
}

// Looks in the cache first, then loads the stock cursor and stores it. A null entry in the map
// counts as absent; crNone answers null and is not stored.
HCURSOR TScreen::GetCursors(Integer Index) {
  auto It = FCursors.find(Index);
  if (It != FCursors.end() && It->second) return It->second;
  const wchar_t* Stock = nullptr;
  switch (Index) {
    case crArrow: case crDefault: Stock = IDC_ARROW; break;
    case crCross: Stock = IDC_CROSS; break;
    case crIBeam: Stock = IDC_IBEAM; break;
    case crSizeNESW: Stock = IDC_SIZENESW; break;
    case crSizeNS: case crVSplit: Stock = IDC_SIZENS; break;
    case crSizeNWSE: Stock = IDC_SIZENWSE; break;
    case crSizeWE: case crHSplit: Stock = IDC_SIZEWE; break;
    case crUpArrow: Stock = IDC_UPARROW; break;
    case crHourGlass: case crSQLWait: Stock = IDC_WAIT; break;
    case crDrag: case crMultiDrag: Stock = IDC_ARROW; break;
    case crNoDrop: case crNo: Stock = IDC_NO; break;
    case crAppStart: Stock = IDC_APPSTARTING; break;
    case crHelp: Stock = IDC_HELP; break;
    case crHandPoint: Stock = IDC_HAND; break;
    case crSizeAll: Stock = IDC_SIZEALL; break;
    case crNone: return nullptr;
    default: break;
  }
  // The recursion ends after one step because crDefault maps to IDC_ARROW. The slot itself stays
  // empty, so it follows a later change of the default cursor.
  if (!Stock) return GetCursors(crDefault);  // a free slot answers the default cursor
  // The split cursors come from the program's resources when it has them.
  HCURSOR H = nullptr;
  if (Index == crHSplit) H = LoadCursorW(reinterpret_cast<HINSTANCE>(HInstance()), L"CRHSPLIT");
  if (Index == crVSplit) H = LoadCursorW(reinterpret_cast<HINSTANCE>(HInstance()), L"CRVSPLIT");
  if (!H) H = LoadCursorW(nullptr, Stock);
  FCursors[Index] = H;
  return H;
}

// The screen takes over a handle stored under a positive index and destroys the one it replaces,
// unless both are the same handle.
void TScreen::SetCursors(Integer Index, HCURSOR Handle) {
  auto It = FCursors.find(Index);
  if (It != FCursors.end() && Index > 0 && It->second && It->second != Handle) DestroyCursor(It->second);
  // Clearing the default entry restores the arrow.
  if (Index == crDefault && !Handle) Handle = LoadCursorW(nullptr, IDC_ARROW);
  FCursors[Index] = Handle;
}

TMonitor* TScreen::FindMonitor(HMONITOR Handle) {
  if (!Handle) return nullptr;
  for (auto& M : FMonitors)
    if (M->GetHandle() == Handle) return M.get();
  // An unknown handle means the displays have changed. Clearing destroys the TMonitor objects
  // handed out so far, so a caller must not keep such a pointer across lookups.
  FMonitors.clear();
  GetMonitorCount();
  for (auto& M : FMonitors)
    if (M->GetHandle() == Handle) return M.get();
  // The handle is valid yet not in the fresh list; it gets an entry of its own, numbered after the
  // others, so a non-null handle never answers null.
  FMonitors.push_back(std::make_unique<TMonitor>(Handle, Integer(FMonitors.size())));
  return FMonitors.back().get();
}

// Fills the list only while it is empty, so the count is a snapshot until FindMonitor meets an
// unknown handle.
Integer TScreen::GetMonitorCount() {
  if (FMonitors.empty()) {
    EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR H, HDC, LPRECT, LPARAM Data) -> BOOL {
      auto* Self = reinterpret_cast<TScreen*>(Data);
      Self->FMonitors.push_back(std::make_unique<TMonitor>(H, Integer(Self->FMonitors.size())));
      return TRUE;
    }, reinterpret_cast<LPARAM>(this));
  }
  return Integer(FMonitors.size());
}

TMonitor* TScreen::GetMonitors(Integer Index) {
  GetMonitorCount();
  // An index outside the list makes at() throw.
  return FMonitors.at(Index).get();
}

// Windows places the top left corner of the primary monitor at (0, 0).
TMonitor* TScreen::GetPrimaryMonitor() { return FindMonitor(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)); }

namespace {
DWORD MonitorFlags(TMonitorDefaultTo D) {
  return D == mdNull ? MONITOR_DEFAULTTONULL : D == mdPrimary ? MONITOR_DEFAULTTOPRIMARY : MONITOR_DEFAULTTONEAREST;
}
}  // namespace

// With mdNull a point outside all displays gives a null handle, which FindMonitor passes on as a
// null result. The two lookups below do the same.
TMonitor* TScreen::MonitorFromPoint(const TPoint& Point, TMonitorDefaultTo MonitorDefault) {
  return FindMonitor(::MonitorFromPoint(POINT{Point.X, Point.Y}, MonitorFlags(MonitorDefault)));
}

TMonitor* TScreen::MonitorFromRect(const TRect& R, TMonitorDefaultTo MonitorDefault) {
  RECT WR{R.Left, R.Top, R.Right, R.Bottom};
  return FindMonitor(::MonitorFromRect(&WR, MonitorFlags(MonitorDefault)));
}

TMonitor* TScreen::MonitorFromWindow(HWND Handle, TMonitorDefaultTo MonitorDefault) {
  return FindMonitor(::MonitorFromWindow(Handle, MonitorFlags(MonitorDefault)));
}

// This is the work area of the primary monitor; TMonitor answers for the others.
TRect TScreen::GetWorkAreaRect() const {
  RECT R;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &R, 0);
  return Rect(R.left, R.top, R.right, R.bottom);
}

TRect TScreen::GetDesktopRect() const {
  // The origin is negative when a display lies left of or above the primary one.
  Integer L = GetSystemMetrics(SM_XVIRTUALSCREEN), T = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Bounds(L, T, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

Integer TScreen::GetWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
Integer TScreen::GetHeight() const { return GetSystemMetrics(SM_CYSCREEN); }

void TScreen::SetActiveForm(TCustomForm* Form) { FActiveForm = Form; }
void TScreen::SetActiveControl(TWinControl* Control) { FActiveControl = Control; }

const String& TScreen::GetDefaultIme() {
  if (!FDefaultImeRead) {
    // Set before the attempt, so a keyboard without an input method is not asked again, and a
    // later change of layout is not noticed.
    FDefaultImeRead = true;
    HKL Layout = GetKeyboardLayout(0);
    if (SysLocale.FarEast && ImmIsIME(Layout)) {
      wchar_t Buf[256] = {};
      UINT N = ImmGetDescriptionW(Layout, Buf, 255);
      FDefaultIme.assign(Buf, N < 256 ? N : 255);
    }
  }
  return FDefaultIme;
}
