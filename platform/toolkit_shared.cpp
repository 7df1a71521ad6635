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

const DialogTemplate* TemplateNamed(const char* what, UINT id) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(id));
  if (dialogTemplate == nullptr) {
    TraceAppMsg((std::string(what) + ": no dialog template " + std::to_string(id) + "\n").c_str());
  }
  return dialogTemplate;
}

const DialogTemplate* TemplateForModalRun(const CDialog& dialog) {
  const DialogTemplate* dialogTemplate = TemplateNamed("CDialog::DoModal", dialog.TemplateId());
  if (dialogTemplate != nullptr && IsWindow(dialog.m_hWnd)) {
    TraceAppMsg("CDialog::DoModal: the dialog is open already\n");
    return nullptr;
  }
  return dialogTemplate;
}

bool MessagePassesFilter(const MSG& msg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (hWnd != nullptr && msg.hwnd != hWnd && GetParent(msg.hwnd) != hWnd) return false;
  if (wMsgFilterMin == 0 && wMsgFilterMax == 0) return true;
  return msg.message >= wMsgFilterMin && msg.message <= wMsgFilterMax;
}

int TemplateDefaultButtonId(UINT templateId) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(templateId));
  if (dialogTemplate == nullptr) return 0;
  for (const ControlTemplate& control : dialogTemplate->controls) {
    if (control.kind == ControlKind::DefPushButton) return control.id;
  }
  return 0;
}

}  // namespace shared
}  // namespace platform
