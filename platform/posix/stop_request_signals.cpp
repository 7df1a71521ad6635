// Stop requests on POSIX: SIGINT, SIGTERM and SIGHUP. The handler notes the request; the
// facility ends the process from it only where the program cannot wait.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stop_request_backend.h"

namespace platform::stop_backend {
namespace {

struct StopSignal {
  int number;
  StopKind kind;
};
constexpr StopSignal kStopSignals[] = {
    {SIGINT, StopKind::Interrupt}, {SIGTERM, StopKind::Terminate}, {SIGHUP, StopKind::HangUp}};

void OnStopSignal(int number) {
  const int savedErrno = errno;  // the program may be reading errno where the signal came in
  for (const StopSignal& s : kStopSignals) {
    if (s.number == number) HandleStopRequest(s.kind);
  }
  errno = savedErrno;
}

void WriteAll(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Interrupted system calls go on as if nothing happened: the program looks at the request
  // at its next clock reading, not in whatever call the signal came into.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const StopSignal& s : kStopSignals) sigaddset(&action.sa_mask, s.number);
  for (const StopSignal& s : kStopSignals) {
    // A signal ignored when the program started stays ignored: whoever started it so (nohup,
    // a shell's background job) meant it not to stop for that.
    struct sigaction before {};
    if (sigaction(s.number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s.number, &action, nullptr);
  }
}

void RemoveHandlers() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const StopSignal& s : kStopSignals) {
    struct sigaction before {};
    if (sigaction(s.number, nullptr, &before) == 0 && before.sa_handler == OnStopSignal) {
      sigaction(s.number, &action, nullptr);
    }
  }
}

void WriteToError(const char* text) { WriteAll(STDERR_FILENO, text); }
void WriteToOutput(const char* text) { WriteAll(STDOUT_FILENO, text); }

void RemovePath(const char* path) {
  if (::unlink(path) != 0) ::rmdir(path);
}

void EndProcess(int exitStatus) { _exit(exitStatus); }

}  // namespace platform::stop_backend
