#include "platform/toolkit_shared.h"

#include <string>

namespace platform {

namespace shared {

HWND DialogOwner(CWnd* pParentWnd, const CWnd* self) {
  if (pParentWnd != nullptr && IsWindow(pParentWnd->m_hWnd)) return pParentWnd->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main != self && IsWindow(main->m_hWnd)) return main->m_hWnd;
  return nullptr;
}

void TraceNoDialogTemplate(const char* what, UINT id) {
  TraceAppMsg((std::string(what) + ": no dialog template " + std::to_string(id) + "\n").c_str());
}

bool MessagePassesFilter(const MSG& msg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (hWnd != nullptr && msg.hwnd != hWnd && GetParent(msg.hwnd) != hWnd) return false;
  if (wMsgFilterMin == 0 && wMsgFilterMax == 0) return true;
  return msg.message >= wMsgFilterMin && msg.message <= wMsgFilterMax;
}

}  // namespace shared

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

}  // namespace platform
