// The window operations that only read or change a backend's window records: which object
// stands for a window, a dialog's controls and a window's parent, and destroying.
#include "platform/window_record.h"

namespace platform {

using records::LiveRecord;

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // An object that goes while its window is still there takes the window with it.
  const WindowRecord* window = LiveRecord(m_hWnd);
  if (window != nullptr && window->object == this) records::DestroyWindowTree(m_hWnd);
}

bool CWnd::DestroyWindow() {
  if (LiveRecord(m_hWnd) == nullptr) return false;
  records::DestroyWindowTree(m_hWnd);
  return true;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  const WindowRecord* window = LiveRecord(hWnd);
  return window != nullptr ? window->object : nullptr;
}

void CWnd::Attach(HWND hWnd) {
  WindowRecord* window = LiveRecord(hWnd);
  if (window == nullptr) {
    TraceAppMsg("CWnd::Attach: not a window\n");
    return;
  }
  if (m_hWnd != nullptr) Detach();
  if (window->object != nullptr && window->object != this) window->object->m_hWnd = nullptr;
  window->object = this;
  m_hWnd = hWnd;
}

HWND CWnd::Detach() {
  const HWND hWnd = m_hWnd;
  if (WindowRecord* window = LiveRecord(hWnd); window != nullptr && window->object == this) {
    window->object = nullptr;
  }
  m_hWnd = nullptr;
  return hWnd;
}

bool IsWindow(HWND hWnd) { return LiveRecord(hWnd) != nullptr; }

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  const WindowRecord* dialog = LiveRecord(hDlg);
  if (dialog == nullptr) return nullptr;
  for (HWND child : dialog->children) {
    const WindowRecord* control = LiveRecord(child);
    if (control != nullptr && control->id == nIDDlgItem) return child;
  }
  return nullptr;
}

HWND GetParent(HWND hWnd) {
  const WindowRecord* window = LiveRecord(hWnd);
  return window != nullptr && LiveRecord(window->parent) != nullptr ? window->parent : nullptr;
}

}  // namespace platform
