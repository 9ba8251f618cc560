#pragma once
// Windows: the desktop's top-level windows and what a program may read of another's window.

#include <functional>

#include "framework/System.h"

// Calls Proc with every top-level window (a window handle), in the system's order, until Proc
// answers false.
void EnumTopLevelWindows(const std::function<bool(NativeUInt Wnd)>& Proc);
// The window's title and class name, at most MaxLength characters.
String WindowText(NativeUInt Wnd, Integer MaxLength = 255);
String WindowClassName(NativeUInt Wnd, Integer MaxLength = 255);
bool WindowVisible(NativeUInt Wnd);
// Whether the window itself is marked visible (WS_VISIBLE; its parents aside). Read from the
// process's own copy of the style, where WindowVisible asks the window server for the parents.
bool WindowStyleVisible(NativeUInt Wnd);
// The id of the process that made the window; 0 for a window that no longer exists.
Cardinal WindowProcessId(NativeUInt Wnd);

// The system metric Index (SM_CYHSCROLL and the like) for a screen of Dpi pixels per inch: the
// metric of the system's own density scaled to Dpi, so that a control on a denser monitor gets
// the size the system would give it there.
Integer SystemMetricForDpi(Integer Index, Integer Dpi);
