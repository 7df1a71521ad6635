// The application object, its registration and start-up, and the debug trace.
#include <mutex>

#include "platform/toolkit.h"

namespace platform {
namespace {

CWinApp* g_app = nullptr;

// The trace keeps the most recent lines only, so that a long run cannot grow it without end.
constexpr std::size_t kTraceLimit = 10000;

std::mutex& TraceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& TraceLines() {
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

CWinApp::CWinApp(const wchar_t*) {
  // One application object per program: the newest one is the one that runs.
  if (g_app != nullptr) TraceAppMsg("CWinApp: a second application object replaces the first\n");
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

bool CWinApp::InitInstance() { return true; }

const MessageMap& CWinApp::GetMessageMap() const {
  static const MessageMap kMap = {
      MapCommand<CWinApp>(ID_HELP, &CWinApp::OnHelp),
  };
  return kMap;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

void TraceAppMsg(const char* text) {
  std::lock_guard<std::mutex> lock(TraceMutex());
  std::vector<std::string>& lines = TraceLines();
  if (lines.size() >= kTraceLimit) lines.erase(lines.begin(), lines.begin() + kTraceLimit / 4);
  lines.emplace_back(text != nullptr ? text : "");
}

const std::vector<std::string>& TraceLog() { return TraceLines(); }

int RunApplication() {
  // A dialog-based program does all its work in InitInstance and returns false from it;
  // there is no message loop to run afterwards on any backend.
  if (CWinApp* app = AfxGetApp()) app->InitInstance();
  return 0;
}

}  // namespace platform
