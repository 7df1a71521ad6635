// Painting on the headless backend: a repaint is counted and routed as WM_PAINT, and what the
// program draws is recorded on the window, so that a test can tell a repaint from none.
#include "platform/headless/observer.h"
#include "platform/headless/window.h"

namespace platform {

using headless::LiveWindow;

namespace {

// A window keeps the most recent draw calls only; a window repainted all day stays small.
constexpr std::size_t kDrawCallLimit = 1000;

}  // namespace

void CWnd::RedrawWindow() {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr || !headless::IsShownOnScreen(*window)) return;  // nothing to paint
  const HWND hWnd = m_hWnd;
  ++window->repaints;
  RouteMessage(WM_PAINT, 0, 0);
  if (LiveWindow(hWnd) != nullptr) headless::CurrentObserver().OnRepaint(hWnd);
}

bool CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
  BackendWindow* window = m_hDC != nullptr ? LiveWindow(records::WindowPainted(m_hDC)) : nullptr;
  if (window == nullptr || hIcon == nullptr) return false;
  if (window->drawCalls.size() >= kDrawCallLimit) window->drawCalls.erase(window->drawCalls.begin());
  window->drawCalls.push_back({x, y, hIcon});
  return true;
}

}  // namespace platform
