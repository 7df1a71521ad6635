// Painting on Win32: "repaint at once" has the system paint the window and its controls
// before the call returns (the program is busy in a transfer and pumps only now and then);
// the program itself draws only the icon of a minimised window.
#include <map>

#include "platform/win32/window.h"

namespace platform {

using win32::Native;

namespace {

// The paint record of each CPaintDC alive (the layer's class has no room for it).
std::map<const CPaintDC*, ::PAINTSTRUCT>& PaintRecords() {
  static std::map<const CPaintDC*, ::PAINTSTRUCT> records;
  return records;
}

}  // namespace

void CWnd::RedrawWindow() {
  if (!IsWindowVisible()) return;  // nothing to paint
  ::RedrawWindow(Native(m_hWnd), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
  if (pWnd == nullptr || !IsWindow(pWnd->m_hWnd)) return;
  ::PAINTSTRUCT paint{};
  ::HDC hdc = ::BeginPaint(Native(pWnd->m_hWnd), &paint);
  if (hdc == nullptr) return;
  PaintRecords()[this] = paint;
  m_hDC = reinterpret_cast<HDC>(hdc);
}

CPaintDC::~CPaintDC() {
  auto found = PaintRecords().find(this);
  if (found == PaintRecords().end()) return;
  if (m_pWnd != nullptr && IsWindow(m_pWnd->m_hWnd)) ::EndPaint(Native(m_pWnd->m_hWnd), &found->second);
  PaintRecords().erase(found);
}

bool CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
  if (m_hDC == nullptr || hIcon == nullptr) return false;
  return ::DrawIcon(reinterpret_cast<::HDC>(m_hDC), x, y, win32::NativeIcon(hIcon)) != FALSE;
}

int GetSystemMetrics(int nIndex) { return ::GetSystemMetrics(nIndex); }

}  // namespace platform
