#include "platform/stop_signals.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace platform {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by TakeStopSignals: lock-free, so safe in a handler.
std::array<std::atomic<int>, kStopSignals.size()> g_arrived{};
std::array<int, kStopSignals.size()> g_taken{};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void CountStopSignal(int signalNumber) {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    if (kStopSignals[i] == signalNumber) g_arrived[i].fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = CountStopSignal;
  sigemptyset(&action.sa_mask);
  // Whatever waits in the system goes on waiting; the program looks at the count itself.
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : kStopSignals) sigaction(signalNumber, &action, nullptr);
}

std::vector<int> TakeStopSignals() {
  std::vector<int> taken;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    const int arrived = g_arrived[i].load(std::memory_order_relaxed);
    for (; g_taken[i] < arrived; ++g_taken[i]) taken.push_back(kStopSignals[i]);
  }
  return taken;
}

}  // namespace platform
