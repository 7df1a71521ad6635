// What the backends without a native window system of the original kind answer themselves:
// the icon size, and the default push button (the template's: their dialogs do not move the
// default to the focused button).
#include "platform/toolkit_shared.h"

namespace platform {

// The icon size the program centres a minimised window's icon by.
int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}

namespace shared {

int DefaultButtonNow(const CDialog& dialog) { return TemplateDefaultButtonId(dialog.TemplateId()); }

}  // namespace shared
}  // namespace platform
