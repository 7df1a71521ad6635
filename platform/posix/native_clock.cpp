// The tick counter on POSIX: the monotonic clock in milliseconds, cut to 32 bits, so that
// it wraps exactly as the program expects and never jumps with the wall clock.
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace platform {
namespace {

class MonotonicClock final : public ClockSource {
public:
  std::uint32_t Now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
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
