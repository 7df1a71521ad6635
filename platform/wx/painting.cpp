// Painting on wx: "repaint at once" makes wx draw the window and its children before the
// call returns (the program is busy in a transfer and pumps only now and then), and the
// window hears WM_PAINT; the program draws only the icon of a minimised window.
#include <wx/dcclient.h>

#include "platform/wx/window.h"

namespace platform {

using wxbackend::LiveWindow;

void CWnd::RedrawWindow() {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr || !IsWindowVisible()) return;  // nothing to paint
  window->native->Refresh();
  window->native->Update();
  RouteMessage(WM_PAINT, 0, 0);
}

bool CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
  BackendWindow* window = m_hDC != nullptr ? LiveWindow(records::WindowPainted(m_hDC)) : nullptr;
  if (window == nullptr || hIcon == nullptr) return false;
  const wxIcon icon = hIcon->bundle.GetIcon(wxSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
  if (!icon.IsOk()) return false;
  wxClientDC dc(window->native);
  dc.DrawIcon(icon, x, y);
  return true;
}

}  // namespace platform
