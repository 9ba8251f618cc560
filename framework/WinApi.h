#pragma once
// The one way into the Win32 headers. Code calls Win32 by its W names; the A/W macros that
// would rename framework members (TCanvas::TextOut, TApplication::MessageBox, DeleteFile...)
// are undefined here (WinApiMacros.h). Only windows.h and the common controls: the shell and OLE
// headers, half as large again, are in WinShell.h for the sources that call them.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>
#include <commctrl.h>

#include "framework/WinApiMacros.h"
