// Stop requests on Windows: Ctrl-C, Ctrl-Break and the console window closed. The system
// calls the handler on a thread of its own; it notes the request, and the facility ends the
// process from it only where the program cannot wait.
#include "platform/stop_request_backend.h"
#include "platform/win32/win32_api.h"

#include <cstring>

namespace platform::stop_backend {
namespace {

::BOOL WINAPI OnConsoleEvent(::DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      HandleStopRequest(StopKind::Interrupt);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      HandleStopRequest(StopKind::HangUp);
      // The process ends as soon as this returns: give the program's thread the few seconds
      // the system allows to end what it does itself.
      ::Sleep(5000);
      return TRUE;
    default:
      return FALSE;
  }
}

void WriteAll(::DWORD which, const char* text) {
  ::DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), text, static_cast<::DWORD>(std::strlen(text)), &written, nullptr);
}

}  // namespace

// A console process started with Ctrl-C switched off (a process group of its own, or a
// parent's SetConsoleCtrlHandler(NULL, TRUE)) gets no CTRL_C_EVENT at all: it stays ignored.
void InstallHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void RemoveHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

void WriteToError(const char* text) { WriteAll(STD_ERROR_HANDLE, text); }
void WriteToOutput(const char* text) { WriteAll(STD_OUTPUT_HANDLE, text); }

void RemovePath(const wchar_t* path) {
  if (!::DeleteFileW(path)) ::RemoveDirectoryW(path);
}

void EndProcess(int exitStatus) { ::ExitProcess(static_cast<::UINT>(exitStatus)); }

}  // namespace platform::stop_backend
