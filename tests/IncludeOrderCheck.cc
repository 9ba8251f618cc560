// Compiled (syntax only) by the build and read back by the test headers_after_windows_h
// (tests/CMakeLists.txt), not linked into a test program: a program may include windows.h before
// the libraries' headers. Its macros (Yield, TextOut, MessageBox, DeleteFile...) must then neither
// break a declaration nor rename a member, which would name something the libraries do not define.
// Classes.h first after it: it reaches TThread::Yield before any header that includes the
// framework's own way into the Win32 headers.
#include <windows.h>
#include "framework/Classes.h"
#include "AllUnitHeaders.h"

#if defined(Yield) || defined(TextOut) || defined(MessageBox) || defined(DeleteFile) || defined(RegisterClass)
#error "a macro of windows.h is still defined after the libraries' headers"
#endif

// The members under their own names, as the libraries define them.
static_assert(requires { TThread::Yield(); });
static_assert(requires(TCanvas* C) { C->TextOut(0, 0, String()); });
static_assert(requires(TApplication* A) { A->MessageBox(String(), String(), 0); });
static_assert(requires { DeleteFile(String()); });
static_assert(requires { RegisterClass(TObject::StaticClass()); });
