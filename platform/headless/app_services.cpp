// What the application asks of the toolkit at start-up, on the headless backend: there are
// no common controls to load, no shell or visual styles and no registry, so each request is
// only noted (tests read the notes); icons are handles that name their resource.
#include <map>
#include <memory>
#include <string>

#include "platform/headless/inspect.h"
#include "platform/headless/window.h"

namespace platform {
namespace {

std::vector<std::string>& StartupNotes() {
  static std::vector<std::string> notes;
  return notes;
}

void Note(std::string text) { StartupNotes().push_back(std::move(text)); }

}  // namespace

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (picce == nullptr) return false;
  Note("InitCommonControlsEx " + std::to_string(picce->dwICC));
  return true;
}

void AfxEnableControlContainer() { Note("AfxEnableControlContainer"); }

CShellManager::CShellManager() { Note("CShellManager"); }
CShellManager::~CShellManager() = default;

void CMFCVisualManager::SetDefaultManagerNamed(const char* name) {
  Note(std::string("SetDefaultManager ") + (name != nullptr ? name : ""));
}

void CWinApp::SetRegistryKey(const wchar_t* lpszRegistryKey) {
  m_sRegistryKey = lpszRegistryKey != nullptr ? lpszRegistryKey : L"";
  Note("SetRegistryKey");
}

void CWinApp::OnHelp() {}  // no help to show here

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  const int id = static_cast<int>(nIDResource);
  if (FindIconResource(id) == nullptr) return nullptr;
  // One handle per resource for the life of the process, as a loaded icon resource is shared.
  static std::map<int, std::unique_ptr<IconObject>> loaded;
  std::unique_ptr<IconObject>& icon = loaded[id];
  if (!icon) icon = std::make_unique<IconObject>(IconObject{id});
  return icon.get();
}

namespace headless {

const std::vector<std::string>& StartupCalls() { return StartupNotes(); }

int IconResourceId(HICON hIcon) { return hIcon != nullptr ? hIcon->resourceId : 0; }

}  // namespace headless
}  // namespace platform
