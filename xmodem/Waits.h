// The two rules every wait of an XMODEM-1K transfer follows.
//
// A wait polls: each pass reads what has arrived, looks at it, and only then looks at the
// clock, so even a wait whose time is up reads once. It goes on while the time since its
// start is at most its limit, so it still polls at exactly the limit. The time is taken
// modulo 2^32, so the tick counter's wrap does not cut a wait short.
//
// Two CAN bytes in a row from the peer end a wait with failure. "In a row" spans reads and
// attempts, and is broken only by a byte that the wait merely skips: a byte that settles
// the wait (an ACK, a NAK, ...) leaves the run as it was.
#pragma once

#include <cstdint>

namespace xmodem {

class CPollingWait {
public:
  // A wait of `dwLimit` ms that starts now.
  explicit CPollingWait(std::uint32_t dwLimit);
  // A wait of `dwLimit` ms that started at the tick count `dwStart`.
  CPollingWait(std::uint32_t dwStart, std::uint32_t dwLimit);

  // Reads the clock: true once more than the limit has passed since the start.
  bool TimeIsUp() const;

private:
  std::uint32_t m_dwStart;
  std::uint32_t m_dwLimit;
};

class CCanRun {
public:
  // A CAN arrived: true when it is the second in a row, which ends the wait.
  bool Cancelled();
  // A byte the wait skips breaks the run.
  void Skipped() { m_bLastWasCan = false; }

private:
  int m_nCount = 0;
  bool m_bLastWasCan = false;
};

}  // namespace xmodem
