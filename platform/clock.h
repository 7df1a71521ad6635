// Time as the program sees it: a 32-bit millisecond tick counter that wraps, and Sleep.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since some fixed moment, modulo 2^32. Elapsed time is always computed as
// uint32_t(now - start), which stays right across the wrap.
std::uint32_t timeGetTime();

// The same reading, by a polling wait that ends once more than `dwLimit` ms have passed since
// `dwStart` (the first form: since this reading). The limit goes down to the port's idle wait
// (platform/input_wait.h), which may then sleep until it instead of waking every few ms only
// for the wait to find that its time is not up yet.
std::uint32_t timeGetTimeForWait(std::uint32_t dwLimit);
std::uint32_t timeGetTimeForWait(std::uint32_t dwStart, std::uint32_t dwLimit);

// Suspends the calling thread for the given number of milliseconds.
void Sleep(std::uint32_t dwMilliseconds);

// Suspends the calling thread until the tick counter reads `tick` (returns at once when that
// tick has come, or lies more than 2^31 ms ahead). A Sleep wakes anywhere within its last
// tick; this wakes as the tick begins, for a wait on something that moves with the ticks.
void SleepUntilTick(std::uint32_t tick);

// Where time comes from. The native source is the monotonic clock of the system; tests
// install a fake one that they advance themselves.
class ClockSource {
public:
  virtual ~ClockSource() = default;
  virtual std::uint32_t Now() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // By default a Sleep for the ticks still to come.
  virtual void SleepUntil(std::uint32_t tick);
};

// Installs a clock source (null restores the native one). Returns the one it replaces.
ClockSource* SetClockSource(ClockSource* source);

// The native source, provided by the backend.
ClockSource& NativeClock();

}  // namespace platform
