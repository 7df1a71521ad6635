// A line that moves bytes only as fast as a real serial line of a given bit rate would,
// at 10 bits a byte (start bit, 8 data bits, stop bit). A pseudo-terminal moves a whole
// XMODEM packet at once; over this line a transfer takes the time it takes on the wire.
//
// Writes: a write of n bytes takes n * 10 / rate seconds, and the bytes go out bit by bit
// in small pieces, so the far end sees them come in over that time.
// Reads: a token bucket. The line carries rate / 10 bytes a second into the bucket, and a
// read takes in no more than the bucket holds. A line with nothing waiting carries nothing
// ahead: the bucket empties, so bytes written after a quiet spell still come in at the
// line's speed from the moment they were sent (to within one poll of the reader).
//
// Time is the platform's tick counter, so the pacing runs on a test's fake clock as well.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/comm.h"
#include "tools/kestrel-sim/line_layer.h"

namespace kestrel_sim {

class PacedLine final : public LineLayer {
public:
  PacedLine(std::unique_ptr<platform::CommDevice> inner, std::uint32_t bitsPerSecond);

  // Says no more bytes are waiting than the line has carried so far.
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override;
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override;
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override;
  // Bytes on the wire: sleeps until the tick that carries the next whole one. None: waits on
  // the line below, and the line carries from the moment that wait ends.
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override;

private:
  // Adds what the line has carried since the last look.
  void Refill();
  // Whole bytes in the bucket.
  DWORD Carried() const;

  std::uint32_t bitsPerSecond_;
  double bucket_ = 0;          // bytes carried and not yet read, with the fraction on the wire
  std::uint32_t lastTick_;
};

}  // namespace kestrel_sim
