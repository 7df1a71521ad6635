// The parts of a dialog that do not depend on how its window is made: the default
// initialisation and OK / Cancel, and the binding of controls to member objects.
#include <string>

#include "platform/toolkit.h"

namespace platform {

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// The window, if it still exists, goes with the object (CWnd's destructor).
CDialog::~CDialog() = default;

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;  // the toolkit sets the focus
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::UpdateData(bool bSaveAndValidate) {
  if (!IsWindow(m_hWnd)) return false;
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return true;
}

void CDialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // Bound once, on the first exchange; later exchanges leave the binding as it is.
  if (pDX == nullptr || pDX->m_pDlgWnd == nullptr || rControl.m_hWnd != nullptr) return;
  HWND hControl = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
  if (hControl == nullptr) {
    TraceAppMsg(("DDX_Control: the dialog has no control " + std::to_string(nIDC) + "\n").c_str());
    return;
  }
  if (CWnd::FromHandle(hControl) != nullptr) {
    TraceAppMsg(("DDX_Control: control " + std::to_string(nIDC) + " is bound already\n").c_str());
    return;
  }
  rControl.Attach(hControl);
}

}  // namespace platform
