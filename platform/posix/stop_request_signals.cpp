// Stop requests on POSIX: SIGINT, SIGTERM and SIGHUP. The handler only does what is safe in
// a signal handler: it notes the request, and ends the process itself (write and _exit) only
// for a second request or while a wait that no clock reading ends is under way.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/stop_request_backend.h"

namespace platform::stop_backend {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalStatusBase = 128;

volatile sig_atomic_t g_status = 0;
volatile sig_atomic_t g_atOnce = 0;
// The texts of the "at once" mode, written by the handler: fixed buffers, filled before the
// mode is switched on.
char g_toError[256];
char g_toOutput[256];

void WriteAll(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void OnStopSignal(int signal) {
  const int status = kSignalStatusBase + signal;
  if (g_status != 0) _exit(status);  // asked twice: no more waiting for the program
  g_status = status;
  if (g_atOnce != 0) {
    WriteAll(STDERR_FILENO, g_toError);
    WriteAll(STDOUT_FILENO, g_toOutput);
    _exit(status);
  }
}

void CopyText(char (&buffer)[256], const char* text) {
  std::strncpy(buffer, text, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
}

}  // namespace

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Interrupted system calls go on as if nothing happened: the program acts on the request
  // at its next clock reading, not in whatever call the signal came into.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  for (int s : kStopSignals) {
    // A signal ignored when the program started stays ignored: whoever started it so (nohup,
    // a shell's background job) meant it not to stop for that.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

void RemoveHandlers() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == OnStopSignal) sigaction(s, &action, nullptr);
  }
  g_status = 0;
}

int RequestedStatus() { return g_status; }

void SetAtOnce(const char* toError, const char* toOutput) {
  if (toError == nullptr || toOutput == nullptr) {
    g_atOnce = 0;
    return;
  }
  g_atOnce = 0;
  CopyText(g_toError, toError);
  CopyText(g_toOutput, toOutput);
  g_atOnce = 1;
}

}  // namespace platform::stop_backend
