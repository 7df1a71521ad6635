// Window operations on the headless windows: enable, text, size, icons (show / hide, the
// system menu, attaching objects and destroying windows: toolkit_records.cpp). Everything
// takes effect at once.
#include <string>

#include "platform/headless/window.h"

namespace platform {

using headless::LiveWindow;

bool CWnd::EnableWindow(bool bEnable) {
  return records::SetEnabled(m_hWnd, bEnable);
}

// The qualifier is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the free function.
bool CWnd::IsWindowEnabled() const { return platform::IsWindowEnabled(m_hWnd); }

bool CWnd::IsWindowVisible() const {
  const BackendWindow* window = LiveWindow(m_hWnd);
  return window != nullptr && headless::IsShownOnScreen(*window);
}

bool CWnd::IsIconic() const {
  const BackendWindow* window = LiveWindow(m_hWnd);
  return window != nullptr && window->iconic;
}

void CWnd::SetWindowText(const std::wstring& text) {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr) return;
  // For such a list the call never reaches the text field below, even when no entry matches.
  if (window->control == ControlKind::DropListCombo && window->kind == BackendWindow::Kind::Control) {
    // A drop-down list shows only its entries: the text selects the entry that reads so.
    for (std::size_t i = 0; i < window->entries.size(); ++i) {
      // The match is exact, including case, and the first duplicate wins: with {"A", "B", "B"},
      // "B" selects index 1. Without a match the earlier selection stays.
      if (window->entries[i] == text) {
        window->selection = static_cast<int>(i);
        break;
      }
    }
    return;
  }
  window->text = text;
}

void CWnd::GetWindowText(std::wstring& text) const { text = GetWindowText(); }

std::wstring CWnd::GetWindowText() const {
  const BackendWindow* window = LiveWindow(m_hWnd);
  return window != nullptr ? headless::DisplayedText(*window) : std::wstring();
}

// The rectangle is zeroed first, so a dead window yields an empty one. The origin is always 0,0,
// which makes right and bottom equal to the width and height.
void CWnd::GetClientRect(RECT* lpRect) const {
  if (lpRect == nullptr) return;
  *lpRect = RECT{};
  if (const BackendWindow* window = LiveWindow(m_hWnd)) {
    lpRect->right = window->width;
    lpRect->bottom = window->height;
  }
}

HICON CWnd::SetIcon(HICON hIcon, bool bBigIcon) {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr) return nullptr;
  // A reference, so that the old handle is read from and the new one written to the same slot.
  // Only the handle is replaced; the previous icon is returned, not destroyed.
  HICON& slot = bBigIcon ? window->bigIcon : window->smallIcon;
  HICON previous = slot;
  slot = hIcon;
  return previous;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr || message != WM_SYSCOMMAND) return 0;
  // The low four bits of a system command are reserved for the system and must be masked off
  // before comparing: 0xF023 becomes 0xF020, SC_MINIMIZE. Commands other than the two below change
  // nothing here.
  const UINT command = static_cast<UINT>(wParam & 0xFFF0u);
  if (command == SC_MINIMIZE) window->iconic = true;
  if (command == SC_RESTORE) window->iconic = false;
  return 0;
}

bool IsWindowEnabled(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr && window->enabled;
}

}  // namespace platform
