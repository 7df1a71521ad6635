// What the application asks of the toolkit at start-up, on wx: GTK draws its own controls,
// so there are no common controls to register; icons come from the program's resources.
#include "platform/wx/icons.h"

namespace platform {

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) { return picce != nullptr; }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return wxbackend::LoadIconResource(static_cast<int>(nIDResource));
}

}  // namespace platform
