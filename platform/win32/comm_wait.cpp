// A port's idle pass on Windows waits in MsgWaitForMultipleObjectsEx for window input, for at
// most one millisecond, rather than in an overlapped WaitCommEvent for the line.
//
// Why: the port is opened for synchronous use, as the program's reads and writes expect; an
// event wait for the line would need the handle opened overlapped, and every read and write
// rewritten around that. The wait on window input wakes at once for a click or a key, and
// the one-millisecond tick (the clock holds the timer at 1 ms for the life of the program)
// bounds how late a byte is noticed: at 11520 bit/s one byte takes 0.87 ms on the wire, so
// a packet's answer is seen at most about a byte's time later. It is also what runs the same
// under Wine, where the tests run: there an overlapped WaitCommEvent on a pseudo-terminal
// completes every ~2 ms with nothing to report (~0.4 CPU s/s), while this wait costs
// ~0.02 CPU s/s.
#include "platform/win32/comm_wait.h"

#include <algorithm>

#include "platform/win32/win32_api.h"

namespace platform::win32 {
namespace {

constexpr std::uint32_t kLineCheckMs = 1;

}  // namespace

void WaitForLineOrWindowInput(std::uint32_t capMs) {
  // The 1 ms timer period is the native clock's; make sure it is held.
  NativeClock();
  ::MsgWaitForMultipleObjectsEx(0, nullptr, std::min(capMs, kLineCheckMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace platform::win32
