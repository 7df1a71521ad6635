// Waiting for input below the program. The program polls its port in passes (read, at most
// one window message, the clock) and never sleeps; a pass that finds nothing queued, twice in
// a row, is where the communications functions let the device block instead, until a byte
// arrives, a window event is pending, or the wait above has to look at its clock again (its
// time limit, when it said it; else a short cap). The passes stay exactly as they are; they
// only stop running thousands of times a second while nothing happens.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The longest one wait for input may block when the wait above has not said its limit.
// Chosen by measurement (README, "Waiting"): a byte or a window event ends the wait at once,
// so the cap only decides how late such a wait's time condition is seen, how late work the
// toolkit runs on its own timers (a repaint it scheduled) is done, and how often an idle port
// wakes. At 10 ms a limit ends at most 10 ms later than
// by spinning, such toolkit work waits at most 10 ms, and an idle port costs ~0.002 CPU s/s
// (about 100 wake-ups a second); 1 ms would cost several times that for nothing a user can
// see, 50 ms would let limits and repaints run visibly late.
constexpr std::uint32_t kInputWaitCapMs = 10;

// How long one wait may block when the wait above has said when it ends (see below): until
// then, but never longer than this, so that a stop request that came just before the wait
// began is still acted on soon. A quarter of a second costs four wake-ups a second.
constexpr std::uint32_t kLongestInputWaitMs = 250;

// The window system's side of a wait. A toolkit backend whose events arrive on their own
// installs one, so that a wait ends when an event comes in and the program's next pass
// dispatches it.
struct WindowEventSource {
  // An event is ready to be dispatched now: the wait does not block at all.
  std::function<bool()> pending;
  // POSIX: a descriptor that becomes readable when an event arrives (-1: none).
  std::function<int()> descriptor;
  // The toolkit also does work on timers of its own (a repaint it scheduled), which nothing
  // above can announce: a wait then never blocks longer than kInputWaitCapMs.
  bool hasOwnTimers = false;
};

// Installs the source (an empty one: no window events to wait for).
void SetWindowEventSource(WindowEventSource source);

// Whether the installed source has an event waiting to be dispatched.
bool WindowEventPending();
// Its descriptor, or -1.
int WindowEventDescriptor();

// The time limit of the wait above. A wait of the program reads the clock on every pass,
// after its read; when it reads it with its limit (timeGetTimeForWait), the port's next
// idle wait knows that nothing is due before that limit and may sleep until it, woken
// early only by a byte or a window event. Any other reading of the clock in a pass stands
// for a time condition this layer cannot see (a quiet line, a display that shows time), so
// the next idle wait keeps the short cap. What is noted serves the next idle wait only, and a
// write forgets it: whatever wait comes after a write announces its own limit.
//
// All of it is kept per thread, and it reads no clock of its own: the readings are the
// program's, so a fake clock sees exactly the readings it saw before. Two sides that take
// turns on one thread (the simulation's fibers) share it: a wait may then go by the other
// side's limit, which moves only how long a simulated line's wait sleeps in virtual time.

// A reading of the clock at `now`; `withLimit`: one that comes with a limit (noted next).
void NoteClockReading(std::uint32_t now, bool withLimit = false);
// The wait that started at tick `start` ends once more than `limit` ms have passed.
void NoteWaitLimit(std::uint32_t start, std::uint32_t limit);
// How long the idle wait that comes now may block (kInputWaitCapMs when nothing was noted),
// counted from the last reading; what was noted is used up.
std::uint32_t TakeInputWaitCap();
// A write: the limits (and the count below) noted so far belonged to waits before it.
void ForgetWaitLimits();

// The wait above is collecting a packet and needs `count` more bytes before anything but its
// clock matters to it: the port's next idle wait may sleep until that many have arrived
// instead of waking at every piece the line delivers (about a millisecond's worth). Its
// clock still ends the idle wait as noted above, so bytes that come short of the count are
// seen no later than that. Used up by the next idle wait, like the limits.
void NoteBytesAwaited(std::uint32_t count);
// The count noted for the idle wait that comes now (1 when nothing was noted); used up.
std::uint32_t TakeBytesAwaited();

}  // namespace platform
