#pragma once
// The data grid's window and framework messages (TCustomDBGridKv's part in Messages.cpp): the
// scrolling timer that moves and extends a selection while the mouse is held outside the data
// cells, the vertical scroll bar's codes, size, font, focus, wheel, mouse-leave, command and
// settings messages, presses on the filter row, cancel mode, the dialog codes, the mouse cursor,
// and the window procedure. Every update and layout bracket, and the window procedure's drag-mode
// switch, closes also when an exception passes.

#include "framework/System.h"

// The timer interval for a point Distance pixels outside the data cells, each pixel taking Step
// ms off 200: never below 1 ms (a 0 ms interval would stop the timer instead).
Integer DBGridKvScrollTimerInterval(Integer Distance, Integer Step);
