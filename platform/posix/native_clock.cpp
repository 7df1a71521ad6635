// The tick counter on POSIX: the monotonic clock in milliseconds, cut to 32 bits, so that
// it wraps exactly as the program expects and never jumps with the wall clock.
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace platform {
namespace {

std::uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

class MonotonicClock final : public ClockSource {
public:
  std::uint32_t Now() override { return static_cast<std::uint32_t>(MonotonicMs()); }

  void SleepUntil(std::uint32_t tick) override {
    const std::uint64_t now = MonotonicMs();
    const std::int32_t ahead = static_cast<std::int32_t>(tick - static_cast<std::uint32_t>(now));
    if (ahead <= 0) return;
    const std::uint64_t until = now + static_cast<std::uint64_t>(ahead);
    const timespec at{static_cast<time_t>(until / 1000), static_cast<long>(until % 1000) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }

  void Sleep(std::uint32_t milliseconds) override {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

ClockSource& NativeClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace platform
