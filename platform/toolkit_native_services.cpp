// Start-up requests that have nothing to do on a backend with real windows (wx, win32): the
// shell manager, the visual manager and the control container belong to the original
// toolkit, the program keeps no settings under its registry key, and it has no help to show.
// (The headless backend records these calls instead, for the tests.)
#include "platform/toolkit.h"

namespace platform {

void AfxEnableControlContainer() {}

CShellManager::CShellManager() = default;
CShellManager::~CShellManager() = default;

void CMFCVisualManager::SetDefaultManagerNamed(const char*) {}

void CWinApp::SetRegistryKey(const wchar_t* lpszRegistryKey) {
  m_sRegistryKey = lpszRegistryKey != nullptr ? lpszRegistryKey : L"";
}

void CWinApp::OnHelp() {}

}  // namespace platform
