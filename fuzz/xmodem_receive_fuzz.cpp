// Whole XMODEM-1K receptions (XmodemReceive) from a sender played by the fuzz input: it
// talks over the receiver and answers its "C", ACKs and NAKs with anything at all.
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/scripted_peer.h"
#include "serial/SerialComm.h"
#include "xmodem/Protocol.h"

using namespace fuzzsupport;
using namespace xmodem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  platform::fake::FakeClock clock{(flags & 2) ? 0xFFFFF000u : 1000u, kClockStep};
  platform::fake::FakePorts ports{&clock};
  platform::fake::FakeLine& line = ports.Add(L"COM3");
  CSerialComm comm;
  Check(comm.Open(L"COM3"), "the fake port did not open");
  ScriptedPeer peer(line, in, (flags & 1) != 0);

  std::uint32_t dwSize = 0xFFFFFFFFu;
  std::uint8_t* pResult = comm.XmodemReceive(&dwSize, false);

  // The receiver only ever says "C", ACK, NAK or CAN, a byte at a time.
  int nStartRequests = 0;
  for (const auto& w : line.writes) {
    Check(w.data.size() == 1, "the receiver wrote more than one byte at once");
    const std::uint8_t b = w.data[0];
    Check(b == CRC_REQUEST || b == ACK || b == NAK || b == CAN, "the receiver wrote a byte of no meaning");
    nStartRequests += b == CRC_REQUEST ? 1 : 0;
  }
  Check(nStartRequests <= kStartRequests, "more start requests than allowed");

  if (pResult != nullptr) {
    Check(dwSize % kShortData == 0, "a file that is not whole packets");
    Check(dwSize <= peer.AllBytes().size(), "more file than bytes on the line");
    Check(peer.Sends(EOT), "a file without an end of transmission");
    Check(!line.writes.empty() && line.writes.back().data[0] == ACK, "a file whose end was not acknowledged");
    std::free(pResult);
  } else {
    Check(dwSize == 0, "a failed reception reports a size");
  }
  return 0;
}
