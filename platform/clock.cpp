#include <atomic>

#include "platform/clock.h"
#include "platform/input_wait.h"
#include "platform/stop_request_run.h"

namespace platform {
namespace {
std::atomic<ClockSource*> g_source{nullptr};

ClockSource& Current() {
  ClockSource* s = g_source.load();
  return s ? *s : NativeClock();
}
}  // namespace

// Every wait of the program reads the clock on each pass, between port operations: the place
// where a stop asked for from outside is acted on.
std::uint32_t timeGetTime() {
  ActOnStopRequest();
  const std::uint32_t now = Current().Now();
  NoteClockReading(now);
  return now;
}

std::uint32_t timeGetTimeForWait(std::uint32_t dwLimit) {
  ActOnStopRequest();
  const std::uint32_t now = Current().Now();
  NoteClockReading(now, true);
  NoteWaitLimit(now, dwLimit);
  return now;
}

std::uint32_t timeGetTimeForWait(std::uint32_t dwStart, std::uint32_t dwLimit) {
  ActOnStopRequest();
  const std::uint32_t now = Current().Now();
  NoteClockReading(now, true);
  NoteWaitLimit(dwStart, dwLimit);
  return now;
}

void Sleep(std::uint32_t dwMilliseconds) {
  ActOnStopRequest();
  Current().Sleep(dwMilliseconds);
  ActOnStopRequest();
}

void SleepUntilTick(std::uint32_t tick) { Current().SleepUntil(tick); }

void ClockSource::SleepUntil(std::uint32_t tick) {
  const std::int32_t ahead = static_cast<std::int32_t>(tick - Now());
  if (ahead > 0) Sleep(static_cast<std::uint32_t>(ahead));
}

ClockSource* SetClockSource(ClockSource* source) { return g_source.exchange(source); }

}  // namespace platform
