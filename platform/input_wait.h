// Waiting for input below the program. The program polls its port in passes (read, at most
// one window message, the clock) and never sleeps; a pass that finds nothing queued, twice in
// a row, is where the communications functions let the device block instead, until a byte
// arrives, a window event is pending, or the cap below passes. The passes stay exactly as
// they are; they only stop running thousands of times a second while nothing happens.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The longest one wait for input may block. Chosen by measurement (README, "Waiting"): a
// byte or a window event ends the wait at once, so the cap only decides how late a time
// limit may end, how late work the toolkit runs on its own timers (a repaint it scheduled)
// is done, and how often an idle port wakes. At 10 ms a limit ends at most 10 ms later than
// by spinning, such toolkit work waits at most 10 ms, and an idle port costs ~0.002 CPU s/s
// (about 100 wake-ups a second); 1 ms would cost several times that for nothing a user can
// see, 50 ms would let limits and repaints run visibly late.
constexpr std::uint32_t kInputWaitCapMs = 10;

// The window system's side of a wait. A toolkit backend whose events arrive on their own
// installs one, so that a wait ends when an event comes in and the program's next pass
// dispatches it.
struct WindowEventSource {
  // An event is ready to be dispatched now: the wait does not block at all.
  std::function<bool()> pending;
  // POSIX: a descriptor that becomes readable when an event arrives (-1: none).
  std::function<int()> descriptor;
};

// Installs the source (an empty one: no window events to wait for).
void SetWindowEventSource(WindowEventSource source);

// Whether the installed source has an event waiting to be dispatched.
bool WindowEventPending();
// Its descriptor, or -1.
int WindowEventDescriptor();

}  // namespace platform
