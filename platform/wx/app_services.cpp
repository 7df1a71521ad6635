// What the application asks of the toolkit at start-up, on wx: GTK draws its own controls
// and keeps no registry, so these requests have nothing to do; icons come from the program's
// resources.
#include "platform/wx/icons.h"

namespace platform {

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) { return picce != nullptr; }

void AfxEnableControlContainer() {}

CShellManager::CShellManager() = default;
CShellManager::~CShellManager() = default;

void CMFCVisualManager::SetDefaultManagerNamed(const char*) {}

void CWinApp::SetRegistryKey(const wchar_t* lpszRegistryKey) {
  m_sRegistryKey = lpszRegistryKey != nullptr ? lpszRegistryKey : L"";
}

void CWinApp::OnHelp() {}  // the program has no help to show

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return wxbackend::LoadIconResource(static_cast<int>(nIDResource));
}

}  // namespace platform
