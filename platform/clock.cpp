#include <atomic>

#include "platform/clock.h"

namespace platform {
namespace {
std::atomic<ClockSource*> g_source{nullptr};

ClockSource& Current() {
  ClockSource* s = g_source.load();
  return s ? *s : NativeClock();
}
}  // namespace

std::uint32_t timeGetTime() { return Current().Now(); }

void Sleep(std::uint32_t dwMilliseconds) { Current().Sleep(dwMilliseconds); }

ClockSource* SetClockSource(ClockSource* source) { return g_source.exchange(source); }

}  // namespace platform
