// The desktop program's entry point on Win32: the installed application object runs; the
// program is a dialog and ends when InitInstance returns.
#include "platform/win32/window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return platform::RunApplication(); }
