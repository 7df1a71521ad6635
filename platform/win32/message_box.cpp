// Message boxes on Win32: the system's own box, owned by the window, with the program's
// text, caption and style exactly as given.
#include "platform/win32/window.h"

namespace platform {

int CWnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT nType) {
  const ::HWND owner = IsWindow(m_hWnd) ? win32::Native(m_hWnd) : nullptr;
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), nType);
}

}  // namespace platform
