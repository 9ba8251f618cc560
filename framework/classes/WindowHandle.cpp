#include "framework/classes/WindowHandle.h"

#include "framework/classes/Component.h"
#include "framework/forms/Application.h"

namespace {

const wchar_t* const UtilWindowClass = L"TQalUtilWindow";

LRESULT CALLBACK UtilWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* Method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (!Method) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  // The method may deallocate its own window: it runs on a copy, and its receiver's memory stays
  // until it returns.
  const TWndMethod Handler = *Method;
  TDispatchScope Scope(Handler.Data());
  TMessage Message;
  Message.Msg = Msg;
  Message.WParam = WParam;
  Message.LParam = LParam;
  try {
    Handler(Message);
  } catch (...) {
    // Nothing may unwind through the system's frames.
    try {
      if (Application) Application->HandleException(Scope.Deleted() ? nullptr : Handler.Data());
    } catch (...) {
    }
  }
  return Message.Result;
}

}  // namespace

HWND AllocateHWnd(const TWndMethod& Method) {
  static const bool Registered = [] {
    WNDCLASSW WC{};
    WC.lpfnWndProc = &UtilWindowProc;
    WC.hInstance = reinterpret_cast<HINSTANCE>(HInstance());
    WC.lpszClassName = UtilWindowClass;
    return RegisterClassW(&WC) != 0;
  }();
  (void)Registered;
  // A popup that is never shown: top level, so broadcasts reach it, and no taskbar button.
  HWND Wnd = CreateWindowExW(WS_EX_TOOLWINDOW, UtilWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             reinterpret_cast<HINSTANCE>(HInstance()), nullptr);
  if (!Wnd) RaiseLastOSError();
  SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(Method)));
  return Wnd;
}

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd) return;
  auto* Method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
  DestroyWindow(Wnd);
  delete Method;
}
