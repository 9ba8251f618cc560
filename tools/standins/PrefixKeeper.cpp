// Keeps a test prefix's desktop up between test programs. Wine closes a desktop, and ends its
// explorer.exe, a second after the last program on it ends; the next program then waits for a new
// one (some 0.3 CPU seconds each time). tools/wine-run.sh starts this program with each new
// wineserver of a slot; it ends with that server.
#include <windows.h>

#include <cstdio>

int wmain() {
  // The desktop starts from here, where the output goes nowhere a test waits on; the line tells
  // wine-run.sh it is up.
  GetDesktopWindow();
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
