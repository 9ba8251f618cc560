// The entry point of every test executable.
#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/WinShell.h"

#include <cstdio>

namespace {
// A crash names itself and ends the process, so the run reports it instead of waiting.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* Info) {
  std::fprintf(stderr, "Crash: exception 0x%08lx at %p\n", Info->ExceptionRecord->ExceptionCode,
               Info->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

// Once the results are out, the process only has to end. Under Wine with a real screen, one run
// hung after its last result until CTest's timeout, so the shutdown is watched: a step that does
// not end within a minute is named and the process ends with the results' code.
const char* volatile ShutdownStep = "";
int ShutdownResult = 0;

DWORD WINAPI WatchShutdown(void*) {
  Sleep(60000);
  std::fprintf(stderr, "The test program's shutdown did not end within 60 s (%s): ended.\n", ShutdownStep);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), UINT(ShutdownResult));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // Tests see the same COM apartment and error-mode settings as the program.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (!GetEnvironmentVariableW(L"QAL_NO_CRASH_FILTER", nullptr, 0)) SetUnhandledExceptionFilter(ReportCrash);
  OleInitialize(nullptr);
  FrameworkStartup();
  testing::InitGoogleTest(&argc, argv);
  int R = RUN_ALL_TESTS();
  std::fflush(stdout);
  ShutdownResult = R;
  if (HANDLE Watch = CreateThread(nullptr, 0, WatchShutdown, nullptr, 0, nullptr)) CloseHandle(Watch);
  ShutdownStep = "the framework";
  FrameworkShutdown();
  ShutdownStep = "COM";
  OleUninitialize();
  // Unloading the system libraries is Wine's own business, and ExitProcess would stop the watch
  // before it: the process ends here.
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), UINT(R));
  return R;
}
