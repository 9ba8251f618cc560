#pragma once
// Windows that exist only to receive messages for an object: AllocateHWnd makes a hidden
// top-level window whose every message goes to a method. A top-level window hears the system's
// broadcasts (WM_SYSCOLORCHANGE, WM_SETTINGCHANGE...), which a message-only window does not.

#include "framework/Messages.h"

using TWndMethod = Closure<void(TMessage& Message)>;

// The method receives every message with Result 0; what it does not handle it passes on with
// DefWindowProc. An exception leaving it goes to the application's exception handler. Raises
// EOSError when the window cannot be made.
HWND AllocateHWnd(const TWndMethod& Method);
// Destroys the window; the method hears nothing more, not even the destruction. Nil does nothing.
void DeallocateHWnd(HWND Wnd);
