// The sender's handling of the receiver's answers (WaitStartRequest, SendBlock, SendEot, and
// whole XmodemSend runs of a small image) with arbitrary answer bytes. Whatever comes back,
// the sender puts only good packets of its image on the line, in order, and claims success
// only on an answer that says so.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/support/scripted_peer.h"
#include "serial/SerialComm.h"
#include "xmodem/Protocol.h"

using namespace fuzzsupport;
using namespace xmodem;

namespace {

// `n` bytes that differ from packet to packet.
Bytes Image(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 1024) % 251 + 1);
  return b;
}

// The packets of `image` as any XMODEM-1K sender lays them out (1024-byte packets while more
// than 128 bytes remain, padding 0x00), worked out here apart from the program's layout.
std::vector<Bytes> ExpectedPackets(const Bytes& image) {
  std::vector<Bytes> packets;
  std::size_t pos = 0;
  std::uint8_t number = 1;
  while (pos < image.size()) {
    const std::size_t dataLen = image.size() - pos > kShortData ? kLongData : kShortData;
    Bytes p{dataLen == kLongData ? STX : SOH, number, static_cast<std::uint8_t>(255 - number)};
    for (std::size_t i = 0; i < dataLen; ++i) p.push_back(pos + i < image.size() ? image[pos + i] : 0x00);
    const std::uint16_t crc = ReferenceCrc(p.data() + kHeaderLength, dataLen);
    p.push_back(static_cast<std::uint8_t>(crc >> 8));
    p.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    packets.push_back(p);
    pos += dataLen;
    ++number;
  }
  return packets;
}

// Every copy of a packet is one of the image's packets (the current one again, or the next);
// every other write is an EOT or a CAN. A copy is one write, or, after an attempt without an
// answer, its header bytes one at a time and then the rest; a refusal of one of those header
// bytes is followed by the whole packet. Returns how many packets went out at least once.
std::size_t CheckWrites(const platform::fake::FakeLine& line, const std::vector<Bytes>& expected) {
  std::size_t next = 0;
  Bytes copy;  // the header bytes of a copy that goes out in pieces, and what followed them
  auto checkCopy = [&](const Bytes& packet) {
    if (next > 0 && packet == expected[next - 1]) return;  // a resend
    Check(next < expected.size() && packet == expected[next], "a packet that is not the image's next one");
    ++next;
  };
  auto isPrefixOfAPacket = [&](const Bytes& part) {
    for (std::size_t k : {next, next - 1}) {
      if (k < expected.size() && part.size() <= expected[k].size() &&
          std::equal(part.begin(), part.end(), expected[k].begin())) {
        return true;
      }
    }
    return false;
  };
  for (const auto& w : line.writes) {
    const bool whole = w.data.size() == kLongPacket || w.data.size() == kShortPacket;
    if (!copy.empty() && !whole) {
      copy.insert(copy.end(), w.data.begin(), w.data.end());
      const std::size_t length = copy[0] == STX ? kLongPacket : kShortPacket;
      Check(copy.size() <= kHeaderLength || copy.size() == length, "a copy cut into pieces other than its header bytes and the rest");
      Check(isPrefixOfAPacket(copy), "header bytes that are not the image's packet");
      if (copy.size() == length) {
        checkCopy(copy);
        copy.clear();
      }
      continue;
    }
    if (!copy.empty()) {
      Check(copy.size() <= kHeaderLength, "a copy left unfinished");  // refused: the whole packet follows
      copy.clear();
    }
    if (w.data.size() == 1 && (w.data[0] == STX || w.data[0] == SOH)) {
      copy = w.data;
      Check(isPrefixOfAPacket(copy), "header bytes that are not the image's packet");
      continue;
    }
    if (w.data.size() == 1) {
      Check(w.data[0] == EOT || w.data[0] == CAN, "the sender wrote a stray byte");
      continue;
    }
    checkCopy(w.data);
  }
  return next;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::uint16_t wImageSize = in.Word() % 4200;  // up to five packets, short ones included
  platform::fake::FakeClock clock{(flags & 4) ? 0xFFFFF000u : 1000u, kClockStep};
  platform::fake::FakePorts ports{&clock};
  platform::fake::FakeLine& line = ports.Add(L"COM3");
  CSerialComm comm;
  Check(comm.Open(L"COM3"), "the fake port did not open");
  ScriptedPeer peer(line, in, false);

  const Bytes image = Image(wImageSize);
  const std::vector<Bytes> expected = ExpectedPackets(image);

  switch (flags & 3) {
    case 0: {
      const bool bOk = comm.XmodemSend(image.data(), static_cast<std::uint32_t>(image.size()), false);
      const std::size_t nSent = CheckWrites(line, expected);
      if (bOk) {
        Check(nSent == expected.size(), "success before every packet went out");
        Check(peer.Sends(CRC_REQUEST) && peer.Sends(ACK), "success without a start request and an ACK");
        Check(line.writes.back().data == Bytes{EOT}, "success without an EOT last");
      }
      break;
    }
    case 1:
      if (comm.WaitStartRequest()) Check(peer.Sends(CRC_REQUEST), "a start without a start request");
      Check(line.written.empty() || line.written == Bytes(5, CAN), "the start wait wrote something besides a cancel");
      break;
    case 2: {
      Bytes packet = expected.empty() ? ExpectedPackets(Image(1))[0] : expected[0];
      const Bytes sealed = packet;
      packet[packet.size() - 2] = packet[packet.size() - 1] = 0x00;  // SendBlock writes the CRC in
      std::vector<std::uint8_t> buffer(packet.begin(), packet.end());
      const bool bOk = comm.SendBlock(buffer.data(), static_cast<int>(buffer.size()));
      Check(Bytes(buffer.begin(), buffer.end()) == sealed, "SendBlock wrote a wrong CRC");
      CheckWrites(line, {sealed});
      if (bOk) Check(peer.Sends(ACK), "a packet taken as accepted without an ACK");
      break;
    }
    default:
      if (comm.SendEot()) Check(peer.Sends(ACK), "an EOT taken as accepted without an ACK");
      CheckWrites(line, {});
      break;
  }
  return 0;
}
