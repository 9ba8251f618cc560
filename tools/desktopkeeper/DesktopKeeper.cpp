// Holds the desktop of a test prefix for as long as its Wine server runs. Wine closes a desktop,
// and ends the explorer that draws it, a second after the last program on it ends: without a
// program that stays, every test program would start explorer again.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    GetDesktopWindow();  // joins the desktop; the server's end stops this process
    Sleep(INFINITE);
    return 0;
}
