// What the application asks of the system at start-up, on Win32: the common controls are
// registered for real; icons come from the executable's resources.
#include "platform/win32/window.h"

namespace platform {

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (picce == nullptr) return false;
  ::INITCOMMONCONTROLSEX native{};
  native.dwSize = sizeof(native);
  native.dwICC = picce->dwICC;
  return ::InitCommonControlsEx(&native) != FALSE;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return win32::IconHandle(::LoadIconW(win32::Instance(), MAKEINTRESOURCEW(nIDResource)));
}

}  // namespace platform
