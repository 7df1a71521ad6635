#include "platform/input_wait.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// Set and read on the program's one user-interface thread only.
WindowEventSource& Installed() {
  static WindowEventSource source;
  return source;
}

}  // namespace

void SetWindowEventSource(WindowEventSource source) { Installed() = std::move(source); }

bool WindowEventPending() {
  const WindowEventSource& source = Installed();
  return source.pending && source.pending();
}

int WindowEventDescriptor() {
  const WindowEventSource& source = Installed();
  return source.descriptor ? source.descriptor() : -1;
}

namespace {

// Ticks are compared as signed distances from the last reading, so the counter's wrap does
// not matter.
struct WaitLimits {
  std::uint32_t lastReading = 0;
  bool noted = false;
  std::uint32_t lookAgainAt = 0;  // the earliest tick at which some pass must run again

  void Lower(std::uint32_t tick) {
    if (!noted || static_cast<std::int32_t>(tick - lookAgainAt) < 0) lookAgainAt = tick;
    noted = true;
  }
};

thread_local WaitLimits t_limits;
thread_local std::uint32_t t_bytesAwaited = 1;

}  // namespace

void NoteClockReading(std::uint32_t now, bool withLimit) {
  t_limits.lastReading = now;
  if (!withLimit) t_limits.Lower(now + kInputWaitCapMs);
}

void NoteWaitLimit(std::uint32_t start, std::uint32_t limit) {
  // The wait's last pass runs at the first tick past the limit: start + limit + 1. Counted
  // from the last reading (a start in the past shortens it), and never further ahead than
  // any wait may block, so that no limit, however long, reaches round the wrap.
  const std::int64_t ahead = std::int64_t{static_cast<std::int32_t>(start - t_limits.lastReading)} + limit + 1;
  const std::int64_t bounded = std::clamp<std::int64_t>(ahead, 0, kLongestInputWaitMs);
  t_limits.Lower(t_limits.lastReading + static_cast<std::uint32_t>(bounded));
}

std::uint32_t TakeInputWaitCap() {
  std::uint32_t cap = kInputWaitCapMs;
  if (t_limits.noted) {
    const std::int32_t ahead = static_cast<std::int32_t>(t_limits.lookAgainAt - t_limits.lastReading);
    cap = static_cast<std::uint32_t>(std::max(ahead, 0));
  }
  t_limits.noted = false;
  const std::uint32_t longest = Installed().hasOwnTimers ? kInputWaitCapMs : kLongestInputWaitMs;
  return std::min(cap, longest);
}

void ForgetWaitLimits() {
  t_limits.noted = false;
  t_bytesAwaited = 1;
}

void NoteBytesAwaited(std::uint32_t count) { t_bytesAwaited = std::max<std::uint32_t>(count, 1); }

std::uint32_t TakeBytesAwaited() { return std::exchange(t_bytesAwaited, 1); }

}  // namespace platform
