// The receiver's packet collection (ReceivePacket) and check (CheckPacket) with whatever the
// line brings. The check is held against a verdict worked out here from the packet rules;
// the collection against what its outcomes promise.
#include <cstdint>
#include <memory>

#include "fuzz/support/scripted_peer.h"
#include "serial/SerialComm.h"
#include "xmodem/Protocol.h"

using namespace fuzzsupport;
using namespace xmodem;

namespace {

// Outcomes of ReceivePacket (xmodem/XmodemReceive.cpp).
constexpr int kCancelled = -1;
constexpr int kAccepted = 1;
// The two values without a name, 0 and 2, also pass the range check in FuzzReceivePacket and must
// come with length zero, as a cancel or timeout must.
constexpr int kTimedOut = 3;

void FuzzCheckPacket(std::uint8_t byBlockNo, bool bLong, InputReader& in) {
  const std::uint32_t dwLength = bLong ? kLongPacket : kShortPacket;
  Bytes bytes = in.Take(dwLength);
  // Zeros fill up a short input, because CheckPacket is told only long or short and reads a full
  // packet.
  bytes.resize(dwLength, 0x00);
  if (in.Byte() & 1) SealPackets(bytes);  // at times a good CRC, so the number rules are reached
  // Exactly the packet's size on the heap: a read past it is a finding.
  std::unique_ptr<std::uint8_t[]> pPacket(new std::uint8_t[dwLength]);
  std::copy(bytes.begin(), bytes.end(), pPacket.get());

  CSerialComm comm;
  constexpr std::uint8_t kUntouched = 0x5A;
  // A marker value shows whether CheckPacket wrote the field: a new block must leave it alone.
  comm.m_ucBlockNo = kUntouched;
  const bool bGot = comm.CheckPacket(pPacket.get(), byBlockNo, bLong);

  // The cast makes the number wrap as a byte: with block 0 expected, the previous one is 255.
  const std::uint8_t byPrevious = static_cast<std::uint8_t>(byBlockNo - 1);
  const std::uint8_t byNumber = bytes[1];
  const std::uint16_t wCrc = static_cast<std::uint16_t>(bytes[dwLength - 2] << 8 | bytes[dwLength - 1]);
  // The sum is taken as int, so it does not wrap: 5 needs 250 beside it. The start byte plays no
  // part in this verdict.
  const bool bExpected = (byNumber == byBlockNo || byNumber == byPrevious) && byNumber + bytes[2] == 255 &&
                         ReferenceCrc(bytes.data() + kHeaderLength, dwLength - kHeaderLength - 2) == wCrc;
  Check(bGot == bExpected, "CheckPacket verdict differs from the packet rules");
  if (bGot) {
    const bool bDup = byNumber == byPrevious;
    Check((comm.m_bDupBlock != 0) == bDup, "a repeat of the previous block is not marked as one");
    Check(comm.m_ucBlockNo == (bDup ? byPrevious : kUntouched), "the expected block number moved wrongly");
  }
}

void FuzzReceivePacket(std::uint8_t byBlockNo, std::uint8_t flags, InputReader& in) {
  // The high start leaves 4096 ticks before the 32-bit clock wraps, so waits that cross zero are
  // tried too.
  platform::fake::FakeClock clock{(flags & 4) ? 0xFFFFF000u : 1000u, kClockStep};
  platform::fake::FakePorts ports{&clock};
  platform::fake::FakeLine& line = ports.Add(L"COM3");
  CSerialComm comm;
  Check(comm.Open(L"COM3"), "the fake port did not open");
  ScriptedPeer peer(line, in, (flags & 8) != 0);

  std::unique_ptr<std::uint8_t[]> pBuffer(new std::uint8_t[kLongPacket]);
  // The expected number stays the same for up to four calls, so a second copy of a block is judged
  // like the first.
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t dwStart = clock.Peek();
    // No branch below accepts this start value, so a call that leaves the length unset is caught.
    std::uint32_t dwLen = 0xFFFFFFFFu;
    const int nOutcome = comm.ReceivePacket(pBuffer.get(), byBlockNo, &dwLen, dwStart, kAnswerWait);
    Check(nOutcome >= kCancelled && nOutcome <= kTimedOut, "ReceivePacket failed on an exception");
    if (nOutcome == kAccepted) {
      if (comm.m_bDupBlock) {
        Check(dwLen == 0, "a repeated block handed out data");
      } else {
        Check(dwLen == kLongData || dwLen == kShortData, "an accepted packet has an odd length");
      }
    } else {
      Check(dwLen == 0, "a packet that was not accepted handed out a length");
    }
    if (nOutcome == kTimedOut) {
      // Unsigned subtraction stays right across the wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
      Check(static_cast<std::uint32_t>(clock.Peek() - dwStart) > kAnswerWait, "a wait ended before its limit");
    }
    if (line.Waiting() == 0 && line.Pending() == 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::uint8_t byBlockNo = in.Byte();
  // Bit 1 picks the target. Bit 0 then chooses the packet size for the check, while bits 2 and 3
  // set the clock start and the sealing for the collection.
  if (flags & 2) {
    FuzzCheckPacket(byBlockNo, (flags & 1) != 0, in);
  } else {
    FuzzReceivePacket(byBlockNo, flags, in);
  }
  return 0;
}
