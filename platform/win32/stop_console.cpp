// Stop requests on Windows: Ctrl-C, Ctrl-Break and the console window closed. The system
// calls the handler on a thread of its own; it notes the request, and ends the process
// itself only for a second request or while a wait that no clock reading ends is under way.
#include <atomic>
#include <cstring>

#include "platform/stop_request_backend.h"
#include "platform/win32/win32_api.h"

namespace platform::stop_backend {
namespace {

// The statuses of the POSIX signals of the same meaning, so that callers see one convention.
constexpr int kInterruptStatus = 130;  // SIGINT
constexpr int kHangUpStatus = 129;     // SIGHUP: the console is going away

std::atomic<int> g_status{0};
std::atomic<bool> g_atOnce{false};
char g_toError[256];
char g_toOutput[256];

void WriteAll(::DWORD which, const char* text) {
  ::DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), text, static_cast<::DWORD>(std::strlen(text)), &written, nullptr);
}

::BOOL WINAPI OnConsoleEvent(::DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  const int status = interrupt ? kInterruptStatus : kHangUpStatus;
  int expected = 0;
  if (!g_status.compare_exchange_strong(expected, status)) ::ExitProcess(static_cast<::UINT>(status));
  if (g_atOnce.load()) {
    WriteAll(STD_ERROR_HANDLE, g_toError);
    WriteAll(STD_OUTPUT_HANDLE, g_toOutput);
    ::ExitProcess(static_cast<::UINT>(status));
  }
  // A closing console ends the process as soon as this returns: give the program's thread
  // the few seconds the system allows to end the transfer itself.
  if (!interrupt) ::Sleep(5000);
  return TRUE;
}

void CopyText(char (&buffer)[256], const char* text) {
  std::strncpy(buffer, text, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
}

}  // namespace

void InstallHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void RemoveHandlers() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_status = 0;
}

int RequestedStatus() { return g_status.load(); }

void SetAtOnce(const char* toError, const char* toOutput) {
  g_atOnce = false;
  if (toError == nullptr || toOutput == nullptr) return;
  CopyText(g_toError, toError);
  CopyText(g_toOutput, toOutput);
  g_atOnce = true;
}

}  // namespace platform::stop_backend
