// The scanner's receiver as written for it, against scripted senders on a fake line: the
// answers it gives, and the faults it keeps that the program's receiver has mended (so a
// mend never creeps into the scanner's side of the simulation unnoticed).
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/xmodem/xmodem_fixture.h"
#include "tools/kestrel-sim/written_receiver.h"

namespace {

using namespace xmodem;
using namespace xmodem_test;

// Each control byte the receiver writes ("C", ACK, NAK) is answered with the next scripted
// reply, at once; an empty reply is silence.
void SendInTurn(platform::fake::FakeLine& line, std::vector<Bytes> replies) {
  auto queue = std::make_shared<std::deque<Bytes>>(replies.begin(), replies.end());
  line.onWrite = [queue](platform::fake::FakeLine& l, const Bytes&) {
    if (queue->empty()) return;
    if (!queue->front().empty()) l.Deliver(queue->front());
    queue->pop_front();
  };
}

// The receiver's control bytes as letters: C, A(CK), N(AK), X (CAN).
std::string Answers(const Bytes& written) {
  std::string s;
  for (std::uint8_t b : written) s += b == CRC_REQUEST ? 'C' : b == ACK ? 'A' : b == NAK ? 'N' : b == CAN ? 'X' : '?';
  return s;
}

const Bytes A = Pattern(1024, 1);
const Bytes B = Pattern(1024, 2);
const Bytes S = Pattern(128, 3);
const Bytes kEotPacket = Packet(3, Bytes(1024, EOT));

TEST(WrittenReceiver, AnswersAndImageForScriptedSenders) {
  struct Case {
    const char* what;
    std::vector<Bytes> replies;  // to "C", then to each answer
    bool received;
    Bytes image;
    std::string answers;
  };
  const Case cases[] = {
      {"two packets, the EOT refused once, then taken",
       {Packet(1, A), Packet(2, S), {EOT}, {EOT}},
       true,
       Concat({A, S}),
       "CAANA"},
      {"a broken packet is refused at once, its copy taken",
       {Packet(1, A), [] { Bytes p = Packet(2, B); p.back() ^= 1; return p; }(), Packet(2, B), {EOT}, {EOT}},
       true,
       Concat({A, B}),
       "CANANA"},
      // Its faults, kept as written. Noise, then an EOT with bytes behind it, then an EOT with
      // bytes behind it again: taken for the end (the program's receiver refuses both).
      {"an EOT among stray bytes ends the packets, whatever follows it",
       {Packet(1, A), {0x55, EOT, 0x33, 0x33}, {EOT, 0x99, 0x99}},
       true,
       A,
       "CANA"},
      // A sender misled by a stray ACK sent packet 3 already: it comes behind packet 2 in the
      // same read and is purged before the ACK; the sender's EOT then ends a file one short.
      {"a packet that came behind another is thrown away by the purge before the ACK",
       {Packet(1, A), Concat({Packet(2, B), Packet(3, A)}), {EOT}, {EOT}},
       true,
       Concat({A, B}),
       "CAANA"},
      // Packet 3 of EOT bytes loses its start byte: its data is taken for the EOT, and the copy
      // the sender sends on the NAK for its repeat.
      {"the data of a packet whose start byte was lost ends the packets",
       {Packet(1, A), Packet(2, B), Bytes(kEotPacket.begin() + 1, kEotPacket.end()), kEotPacket},
       true,
       Concat({A, B}),
       "CAANA"},
      {"two CANs in a row end it, with nothing sent",
       {Packet(1, A), {CAN, CAN}},
       false,
       {},
       "CA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    SendInTurn(rig.line, c.replies);
    std::vector<std::uint8_t> image;
    EXPECT_EQ(kestrel_sim::ReceiveAsWritten(rig.comm, &image), c.received);
    if (c.received) {
      EXPECT_EQ(image, c.image);
    }
    EXPECT_EQ(Answers(rig.line.written), c.answers);
  }
}

TEST(WrittenReceiver, ASilentSenderGetsTenStartRequestsThreeSecondsApartThenTheCancel) {
  Rig rig;
  std::vector<std::uint32_t> ticks;
  rig.line.onWrite = [&](platform::fake::FakeLine&, const Bytes&) { ticks.push_back(rig.clock.Peek()); };
  std::vector<std::uint8_t> image;
  EXPECT_FALSE(kestrel_sim::ReceiveAsWritten(rig.comm, &image));
  EXPECT_EQ(Answers(rig.line.written), "CCCCCCCCCCXXXXX");
  EXPECT_TRUE(rig.EndsWithCancel());
  // Each try waits out its 3000 ms (the wait still polls at 3000).
  for (std::size_t i = 1; i < 10; ++i) {
    EXPECT_GT(ticks[i] - ticks[i - 1], 3000u);
    EXPECT_LT(ticks[i] - ticks[i - 1], 3010u);
  }
}

}  // namespace
