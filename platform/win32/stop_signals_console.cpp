// Stop signals on Windows: the console's control events, counted by a handler that the system
// runs on a thread of its own.
#include <array>
#include <atomic>

#include "platform/stop_signals.h"
#include "platform/win32/win32_api.h"

namespace platform {
namespace {

// The POSIX numbers, so that callers see one convention (128 + the number is the exit status).
constexpr int kInterrupt = 2;  // SIGINT
constexpr int kHangUp = 1;     // SIGHUP
constexpr std::array<int, 2> kStopSignals = {kInterrupt, kHangUp};

std::array<std::atomic<int>, kStopSignals.size()> g_arrived{};
std::array<int, kStopSignals.size()> g_taken{};

// Once the console is closing (or the session ending), the system ends the process as soon
// as the handler returns, and at the latest some seconds later: the handler holds on for
// that long, so that the program can pass the request on and its runs can end their
// transfers cleanly.
constexpr ::DWORD kClosingGraceMs = 5000;

::BOOL WINAPI CountConsoleEvent(::DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  g_arrived[interrupt ? 0 : 1].fetch_add(1);
  if (!interrupt) ::Sleep(kClosingGraceMs);
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  // Once only: a handler installed twice would count each event twice. Ctrl-C stays switched
  // off when whoever started this process switched it off (a process group of its own).
  static const bool installed = ::SetConsoleCtrlHandler(CountConsoleEvent, TRUE) != 0;
  (void)installed;
}

std::vector<int> TakeStopSignals() {
  std::vector<int> taken;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    const int arrived = g_arrived[i].load();
    for (; g_taken[i] < arrived; ++g_taken[i]) taken.push_back(kStopSignals[i]);
  }
  return taken;
}

}  // namespace platform
