#include "app/Kestrel.h"

#include "app/KestrelDlg.h"
#include "ui/Resources.h"

using namespace platform;

namespace {
// Restart support only: no recovery, no autosave.
constexpr DWORD kRestartManagerSupportRestart = 0x01;
}  // namespace

CKestrelApp::CKestrelApp() : CWinApp(nullptr) {
  m_dwRestartManagerSupportFlags = kRestartManagerSupportRestart;
  // The program carries its dialogs, strings and icon with it.
  SetResources(&KestrelResources());
}

const MessageMap& CKestrelApp::GetMessageMap() const {
  static const MessageMap map = {
      MapCommand(ID_HELP, &CWinApp::OnHelp),
  };
  return map;
}

bool CKestrelApp::InitInstance() {
  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = 8;
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);

  CWinApp::InitInstance();

  AfxEnableControlContainer();

  CShellManager* pShellManager = new CShellManager;

  CMFCVisualManager::SetDefaultManager<CMFCVisualManagerWindows>();

  // Only names the key; the program stores no settings of its own under it.
  SetRegistryKey(L"Local AppWizard-Generated Applications");

  {
    CKestrelDlg dlg;
    m_pMainWnd = &dlg;
    const INT_PTR nResponse = dlg.DoModal();
    if (nResponse == IDOK || nResponse == IDCANCEL) {
      // Nothing further: the program ends with the dialog.
    } else if (nResponse == -1) {
      TraceAppMsg("Warning: dialog creation failed, so application is terminating unexpectedly.\n");
      TraceAppMsg("Warning: if you are using MFC controls on the dialog, you cannot #define _AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n");
    }
    // The dialog is a local: nobody may reach it through the application once it is gone.
    m_pMainWnd = nullptr;
  }

  delete pShellManager;

  // No message loop follows: the program ends when the dialog has closed.
  return false;
}
