// The receiver against scripted senders on a fake line: what it accepts, refuses and hands
// out, the control bytes it answers with, its waits, and its working buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "allocation_watch.h"
#include "progress_fixture.h"
#include "xmodem_fixture.h"

using namespace xmodem;
using namespace xmodem_test;
using platform::fake::FakeLine;
using platform::fake::ToBytes;

namespace {

// A sender that answers each byte the receiver writes ("C", ACK, NAK) with the next of its
// scripted replies, at once; an empty reply is silence. Later writes get no answer.
void SendInTurn(FakeLine& line, std::vector<Bytes> replies) {
  auto queue = std::make_shared<std::deque<Bytes>>(replies.begin(), replies.end());
  line.onWrite = [queue](FakeLine& l, const Bytes&) {
    if (queue->empty()) return;
    if (!queue->front().empty()) l.Deliver(queue->front());
    queue->pop_front();
  };
}

Bytes WithBadCrc(Bytes packet) {
  packet.back() ^= 0x01;
  return packet;
}

Bytes WithBadComplement(Bytes packet) {
  packet[2] ^= 0x10;
  return packet;
}

// What a reception handed out: the bytes (nothing for a null result) and the length it said.
struct Received {
  bool ok = false;
  Bytes bytes;
  std::uint32_t length = 0;
};

Received Receive(CSerialComm& comm, bool bShowProgress = false) {
  Received r;
  r.length = 0xDEADBEEF;
  std::uint8_t* p = comm.XmodemReceive(&r.length, bShowProgress);
  if (p != nullptr) {
    r.ok = true;
    r.bytes.assign(p, p + r.length);
    std::free(p);
  }
  return r;
}

const Bytes A = Pattern(1024, 1);
const Bytes B = Pattern(128, 2);
const Bytes C3 = Pattern(1024, 3);
const Bytes kEot{EOT};
const Bytes kCanCan{CAN, CAN};

// The control bytes the receiver wrote, as text: C, A(CK), N(AK), X (CAN).
std::string Answers(const FakeLine& line) {
  std::string s;
  for (std::uint8_t b : line.written) {
    switch (b) {
      case CRC_REQUEST: s += 'C'; break;
      case ACK: s += 'A'; break;
      case NAK: s += 'N'; break;
      case CAN: s += 'X'; break;
      default: s += '?';
    }
  }
  return s;
}

// How a reception must have ended: its result, the answers it wrote, and one pause (of the
// cancel sequence) when it ended with five CANs.
void ExpectEnd(const Rig& rig, const Received& r, bool ok, const Bytes& expected, const std::string& answers) {
  EXPECT_EQ(r.ok, ok);
  EXPECT_EQ(r.bytes, expected);
  EXPECT_EQ(r.length, ok ? expected.size() : 0u);
  EXPECT_EQ(Answers(rig.line), answers);
  EXPECT_EQ(rig.clock.Sleeps().size(), answers.ends_with("XXXXX") ? 1u : 0u);
}

// ---- Whole receptions ----------------------------------------------------------------------

TEST(XmodemReceive, ReceptionsFromScriptedSenders) {
  struct Case {
    const char* name;
    std::vector<Bytes> replies;  // to "C", then to each ACK or NAK
    bool ok;
    Bytes expected;
    const char* answers;
  };
  const Case cases[] = {
      {"STX and SOH packets, the EOT refused once", {Packet(1, A), Packet(2, B), kEot, kEot}, true, Concat({A, B}),
       "CAANA"},
      {"SOH, STX, SOH mixed", {Packet(1, B), Packet(2, A), Packet(3, B), kEot, kEot}, true, Concat({B, A, B}),
       "CAAANA"},
      {"a first packet numbered 0 is a repeat: dropped", {Packet(0, C3), Packet(1, A), kEot, kEot}, true, A,
       "CAANA"},
      {"a repeated packet is acknowledged without its data",
       {Packet(1, A), Packet(1, A), Packet(2, B), kEot, kEot}, true, Concat({A, B}), "CAAANA"},
      {"the previous number with a bad CRC is refused, the expected number kept",
       {Packet(1, A), WithBadCrc(Packet(1, A)), Packet(2, B), kEot, kEot}, true, Concat({A, B}), "CANANA"},
      {"a bad complement is refused", {Packet(1, A), WithBadComplement(Packet(2, B)), Packet(2, B), kEot, kEot},
       true, Concat({A, B}), "CANANA"},
      {"noise before the start byte is skipped",
       {Concat({ToBytes("noise\x03"), Packet(1, A)}), Concat({Bytes{0x00, 0xFF}, Packet(2, B)}), kEot, kEot}, true,
       Concat({A, B}), "CAANA"},
      {"bytes behind a packet in its read: the packet is refused and sent again",
       {Concat({Packet(1, A), Bytes{'x'}}), Packet(1, A), Packet(2, B), kEot, kEot}, true, Concat({A, B}), "CCAANA"},
      {"a bad first packet is asked for again with C", {WithBadCrc(Packet(1, A)), Packet(1, A), kEot, kEot}, true,
       A, "CCANA"},
      {"a wrong number is refused five times, then cancelled",
       {Packet(1, A), Packet(5, B), Packet(5, B), Packet(5, B), Packet(5, B), Packet(5, B), Packet(5, B)}, false,
       {}, "CANNNNNXXXXX"},
      {"EOT as the first reply: nothing handed out, so no end acknowledged either", {kEot, kEot}, false, {},
       "CXXXXX"},
      {"CAN, CAN instead of a packet", {Packet(1, A), kCanCan}, false, {}, "CA"},
      {"CAN, CAN instead of the first packet", {kCanCan}, false, {}, "C"},
      {"CAN, CAN instead of the repeated EOT", {Packet(1, A), kEot, kCanCan}, false, {}, "CAN"},
      {"CAN, noise, CAN is no cancel", {Packet(1, A), Concat({Bytes{CAN, 'x', CAN}, Packet(2, B)}), kEot, kEot},
       true, Concat({A, B}), "CAANA"},
      {"half a packet, then nothing: refused, asked for five times", {Packet(1, A), Bytes(500, 0x02)}, false, {},
       "CANNNNNXXXXX"},
      {"an EOT in answer to the NAK of a bad packet: the packet is missing, no file cut short",
       {Packet(1, A), WithBadCrc(Packet(2, B)), kEot, kEot}, false, {}, "CANXXXXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    SendInTurn(rig.line, c.replies);
    ExpectEnd(rig, Receive(rig.comm), c.ok, c.expected, c.answers);
  }
}

// The end of a reception, when line noise may have made an EOT: a sender that answers each
// byte the receiver writes with chunks of bytes, each arriving `after` ms after that write
// (0: at once, in the same read as the chunk before it; 50: surely in a read of its own).
struct Chunk {
  std::uint32_t after;
  Bytes bytes;
};

void SendTimed(FakeLine& line, std::vector<std::vector<Chunk>> replies) {
  auto queue = std::make_shared<std::deque<std::vector<Chunk>>>(replies.begin(), replies.end());
  line.onWrite = [queue](FakeLine& l, const Bytes&) {
    if (queue->empty()) return;
    for (const Chunk& c : queue->front()) l.DeliverAfter(c.after, c.bytes);
    queue->pop_front();
  };
}

Bytes From(const Bytes& bytes, std::size_t offset) { return Bytes(bytes.begin() + offset, bytes.end()); }

// The end of the packets is an EOT with at most two other bytes before it since the last
// answer and nothing behind it; the reception completes on its repeat after the NAK, alone
// and with a quiet line behind it.
TEST(XmodemReceiveEnd, WhatEndsTheReceptionAndWhatIsNoise) {
  // Packet 3's first data byte is 0x04, as in the file once cut short by a noise EOT. Q3 is a
  // packet 3 none of whose bytes after the start byte could pass for a start byte or an EOT.
  Bytes E3 = Pattern(1024, 3);
  E3[0] = EOT;
  const Bytes P3 = Packet(3, E3);
  const Bytes D3(1024, 0x55);
  const Bytes Q3 = Packet(3, D3);
  for (std::size_t i = 1; i < Q3.size(); ++i) ASSERT_TRUE(Q3[i] != SOH && Q3[i] != STX && Q3[i] != EOT);
  const Bytes P1 = Packet(1, A);
  const Bytes P2 = Packet(2, B);
  const Bytes kTail5 = From(Q3, Q3.size() - 5);
  const std::vector<Chunk> kThenNothing;
  // A sender misled by a stray ACK: its EOT, and again on its own answer limit.
  auto misledEots = [](std::uint32_t first) {
    return std::vector<Chunk>{{first, kEot}, {first + 3000, kEot}, {first + 6000, kEot}};
  };
  auto behind = [](Bytes bytes, std::vector<Chunk> chunks) {
    chunks.insert(chunks.begin(), Chunk{0, std::move(bytes)});
    return chunks;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Chunk>> replies;  // to "C", then to each ACK or NAK
    bool ok;
    Bytes expected;
    const char* answers;
  };
  const Case cases[] = {
      {"the sender's EOT, and again after the NAK", {{{0, P1}}, {{0, P2}}, {{0, kEot}}, {{1, kEot}}}, true,
       Concat({A, B}), "CAANA"},
      {"two EOTs in one read after the NAK: no sender's repeat (a packet's data may be all EOT)",
       {{{0, P1}}, {{0, kEot}}, {{1, Bytes{EOT, EOT}}}}, false, {}, "CANXXXXX"},
      {"a stray byte, then the sender's EOT (as sx sends it)", {{{0, P1}}, {{0, P2}}, {{0, {0x55}}, {600, kEot}}, {{1, kEot}}},
       true, Concat({A, B}), "CAANA"},
      {"two stray bytes and the EOT in one read", {{{0, P1}}, {{0, Bytes{'x', 'y', EOT}}}, {{1, kEot}}}, true, A,
       "CANA"},
      {"a damaged first EOT: one NAK after a quiet second, then the EOT again and its repeat",
       {{{0, P1}}, {{0, {0x55}}}, {{1, kEot}}, {{1, kEot}}}, true, A, "CANNA"},
      {"damaged twice: still one NAK only, then the sender's own resend",
       {{{0, P1}}, {{0, {0x55}}}, {{1, {0x66}}, {3000, kEot}}, {{1, kEot}}}, true, A, "CANNA"},
      {"EOT EOT in one read (the line doubled it)", {{{0, P1}}, {{0, Bytes{EOT, EOT}}}, {{1, kEot}}}, true, A,
       "CANA"},
      {"EOT and a stray byte 5 ms behind it: noise, then the NAK after a quiet second",
       {{{0, P1}}, {{0, kEot}, {5, {'y'}}}, {{1, kEot}}, {{1, kEot}}}, true, A, "CANNA"},
      {"a packet without its start byte, then a misled sender's EOT: a file one packet short is not handed out",
       {{{0, P1}}, {{0, P2}}, behind(From(Q3, 1), misledEots(50))}, false, {}, "CAAXXXXX"},
      {"the same with only 5 bytes of the packet left", {{{0, P1}}, {{0, P2}}, behind(kTail5, misledEots(50))}, false,
       {}, "CAAXXXXX"},
      {"noise EOT before a start byte, in a read of its own", {{{0, P1}}, {{0, kEot}, {50, P2}}, kThenNothing},
       false, {}, "CANXXXXX"},
      {"noise EOT before a start byte, in the same read: the packet is taken",
       {{{0, P1}}, {{0, kEot}, {0, P2}}, {{0, kEot}}, {{1, kEot}}}, true, Concat({A, B}), "CAANA"},
      {"noise EOT in place of the start byte, before the block number (and a data byte 0x04)",
       {{{0, P1}}, {{0, P2}}, {{0, kEot}, {50, From(P3, 1)}}, kThenNothing}, false, {}, "CAANXXXXX"},
      {"noise EOT in place of the start byte, the rest in the same read: skipped, the packet sent again taken",
       {{{0, P1}}, {{0, P2}}, {{0, kEot}, {0, From(Q3, 1)}, {3000, Q3}}, {{0, kEot}}, {{1, kEot}}}, true,
       Concat({A, B, D3}), "CAAANA"},
      {"a packet's block number 4 coming alone twice (its start byte lost each time), the rest of the packet "
       "right behind the second: no sender's repeat",
       {{{0, P1}}, {{0, P2}}, {{0, Packet(3, B)}}, {{0, kEot}}, {{1, kEot}, {50, From(Packet(4, A), 2)}}}, false, {},
       "CAAANXXXXX"},
      {"noise EOT inside a CAN run: CAN, EOT after the NAK", {{{0, P1}}, {{0, kEot}}, {{1, Bytes{CAN}}, {50, kEot}}},
       false, {}, "CANXXXXX"},
      {"a sender that cancels: CAN, CAN after the NAK", {{{0, P1}}, {{0, kEot}}, {{1, kCanCan}}}, false, {}, "CAN"},
      {"line noise before a real sender's repeated EOT: a clean failure",
       {{{0, P1}}, {{0, kEot}}, {{1, Bytes{'x'}}, {50, kEot}}}, false, {}, "CANXXXXX"},
      {"line noise behind the repeated EOT, in the same read", {{{0, P1}}, {{0, kEot}}, {{1, Bytes{EOT, 'y'}}}},
       false, {}, "CANXXXXX"},
      {"an EOT in answer to the NAK of a bad packet", {{{0, P1}}, {{0, WithBadCrc(P2)}}, {{0, kEot}}, {{0, kEot}}},
       false, {}, "CANXXXXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    SendTimed(rig.line, c.replies);
    ExpectEnd(rig, Receive(rig.comm), c.ok, c.expected, c.answers);
  }
}

TEST(XmodemReceive, TheExpectedNumberWrapsFrom255To0) {
  Rig rig;
  std::vector<Bytes> replies;
  Bytes all;
  for (int i = 1; i <= 300; ++i) {
    const Bytes data = Pattern(128, static_cast<unsigned>(i));
    replies.push_back(Packet(static_cast<std::uint8_t>(i % 256), data));
    all.insert(all.end(), data.begin(), data.end());
  }
  replies.push_back(kEot);
  replies.push_back(kEot);
  SendInTurn(rig.line, replies);

  const Received r = Receive(rig.comm);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, all);
  EXPECT_EQ(Answers(rig.line), "C" + std::string(300, 'A') + "NA");
}

TEST(XmodemReceive, NothingHappensOnAPortThatIsNotOpen) {
  Rig rig;
  ASSERT_TRUE(rig.comm.Close());
  const Received r = Receive(rig.comm);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.length, 0u);
  EXPECT_TRUE(rig.line.writes.empty());
}

// ---- Waits ---------------------------------------------------------------------------------

TEST(XmodemReceiveWaits, SilenceGetsTenStartRequestsAboutThreeSecondsApartThenTheCancel) {
  Rig rig;
  const Received r = Receive(rig.comm);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(Answers(rig.line), "CCCCCCCCCCXXXXX");
  for (std::size_t i = 1; i < 10; ++i) {
    const std::uint32_t gap = rig.line.writes[i].tick - rig.line.writes[i - 1].tick;
    // The 3 s wait, then a quiet line before the next "C".
    EXPECT_GT(gap, 3000u + kQuietBeforeNak);
    EXPECT_LT(gap, 3010u + kQuietBeforeNak);
  }
  EXPECT_EQ(rig.clock.Sleeps(), std::vector<std::uint32_t>{1000});
}

TEST(XmodemReceiveWaits, TheNextPacketMayTakeUpTo30SecondsAfterTheAck) {
  struct Case {
    std::uint32_t after;  // ticks after the ACK's write
    bool taken;
  };
  // The ACK's tick is read right after its write; the pass after the check that read
  // exactly 30000 ms reads one tick later.
  for (const Case& c : {Case{29000, true}, Case{30001, true}, Case{30002, false}}) {
    SCOPED_TRACE(testing::Message() << "packet " << c.after << " ticks after the ACK");
    Rig rig(0xFFFFFFFFu - 10000u);  // across the wrap of the tick counter
    auto acks = std::make_shared<int>(0);
    rig.line.onWrite = [&, acks, c](FakeLine& l, const Bytes& w) {
      if (w == ToBytes("C")) l.Deliver(Packet(1, A));
      if (w == Bytes{ACK} && ++*acks == 1) l.DeliverAfter(c.after, Packet(2, B));
      if (w == Bytes{ACK} && *acks == 2) l.Deliver(kEot);
      if (w == Bytes{NAK}) l.Deliver(kEot);
    };
    const Received r = Receive(rig.comm);
    EXPECT_EQ(r.ok, c.taken);
    EXPECT_EQ(Answers(rig.line), c.taken ? "CAANA" : "CAXXXXX");
  }
}

TEST(XmodemReceiveWaits, TheRepeatedEotMayTakeUpTo4Seconds) {
  // Longer than a sender's own answer limit: a repeat sent 3 s after the EOT, when the NAK
  // was lost, is taken.
  for (std::uint32_t after : {4001u, 4002u}) {
    SCOPED_TRACE(testing::Message() << "EOT again " << after << " ticks after the NAK");
    Rig rig;
    rig.line.onWrite = [&, after](FakeLine& l, const Bytes& w) {
      if (w == ToBytes("C")) l.Deliver(Packet(1, A));
      if (w == Bytes{ACK} && l.written.size() == 2) l.Deliver(kEot);
      if (w == Bytes{NAK}) l.DeliverAfter(after, kEot);
    };
    const Received r = Receive(rig.comm);
    EXPECT_EQ(r.ok, after == 4001u);
    EXPECT_EQ(Answers(rig.line), after == 4001u ? "CANA" : "CANXXXXX");
  }
}

TEST(XmodemReceiveWaits, ABrokenPacketIsAnsweredOnlyOnceTheLineIsQuiet) {
  // A packet short of one byte, and a copy of it right behind, coming slowly (a paced line):
  // the copy's first byte completes the broken collection. The NAK
  // waits until the rest of that copy has passed, so the copy it asks for is collected from
  // its start. Answered at once, the next copy would come behind the rest of this one.
  Rig rig;
  const Bytes P2 = Packet(2, A);
  const Bytes Short(P2.begin(), P2.end() - 1);
  std::uint32_t lastChunk = 0;
  auto acks = std::make_shared<int>(0);
  auto naks = std::make_shared<int>(0);
  rig.line.onWrite = [&, acks, naks](FakeLine& l, const Bytes& w) {
    if (w == ToBytes("C")) l.Deliver(Packet(1, B));
    if (w == Bytes{ACK} && ++*acks == 1) {
      l.Deliver(Short);
      for (std::size_t at = 0; at < P2.size(); at += 100) {
        const std::uint32_t after = 100 + static_cast<std::uint32_t>(at / 100) * 10;
        l.DeliverAfter(after, Bytes(P2.begin() + at, P2.begin() + std::min(at + 100, P2.size())));
        lastChunk = rig.clock.Peek() + after;
      }
    }
    if (w == Bytes{NAK} && ++*naks == 1) l.Deliver(P2);
    if (w == Bytes{NAK} && *naks >= 2) l.Deliver(kEot);
    if (w == Bytes{ACK} && *acks == 2) l.Deliver(kEot);
  };
  const Received r = Receive(rig.comm);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, Concat({B, A}));
  ASSERT_EQ(Answers(rig.line), "CANANA");
  EXPECT_GT(rig.line.writes[2].tick, lastChunk + kQuietBeforeNak);
}

TEST(XmodemReceiveWaits, APacketThatStopsComingIsRefusedWellBeforeTheLimit) {
  // Half a packet, then nothing (a byte lost on the way): refused once the line has been
  // quiet for the stall time and then the quiet time before a NAK, not on the 3 s limit,
  // which the sender's own limit for its answer would meet at the same moment.
  Rig rig;
  const Bytes P2 = Packet(2, A);
  auto acks = std::make_shared<int>(0);
  std::uint32_t halfAt = 0;
  rig.line.onWrite = [&, acks](FakeLine& l, const Bytes& w) {
    if (w == ToBytes("C")) l.Deliver(Packet(1, B));
    if (w == Bytes{ACK} && ++*acks == 1) {
      l.Deliver(Bytes(P2.begin(), P2.begin() + 500));
      halfAt = rig.clock.Peek();
    }
    if (w == Bytes{NAK}) l.Deliver(*acks == 1 ? P2 : kEot);
    if (w == Bytes{ACK} && *acks == 2) l.Deliver(kEot);
  };
  const Received r = Receive(rig.comm);
  EXPECT_EQ(r.bytes, Concat({B, A}));
  ASSERT_EQ(Answers(rig.line), "CANANA");
  const std::uint32_t nakAfter = rig.line.writes[2].tick - halfAt;
  EXPECT_GT(nakAfter, kQuietInPacket + kQuietBeforeNak);
  EXPECT_LT(nakAfter, kQuietInPacket + kQuietBeforeNak + 50);
}

TEST(XmodemReceiveWaits, ASenderThatCancelsWhileTheLineGoesQuietIsHeard) {
  // A broken packet, then the sender's CANs while the receiver waits for a quiet line before
  // its NAK (or before asking for the first packet again): the reception ends at once, and
  // nothing more is sent to a sender that has gone.
  for (bool bFirst : {true, false}) {
    SCOPED_TRACE(bFirst ? "first packet" : "second packet");
    Rig rig;
    const std::vector<Chunk> brokenThenCancel = {{0, WithBadCrc(Packet(bFirst ? 1 : 2, B))}, {20, kCanCan}};
    if (bFirst) {
      SendTimed(rig.line, {brokenThenCancel});
    } else {
      SendTimed(rig.line, {{{0, Packet(1, A)}}, brokenThenCancel});
    }
    ExpectEnd(rig, Receive(rig.comm), false, {}, bFirst ? "C" : "CA");
  }
}

// ---- Writes that fail ----------------------------------------------------------------------

TEST(XmodemReceive, AnAckThatCannotBeWrittenEndsTheReceptionCancellingOnlyAfterTheFirstPacket) {
  for (int failingAck : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "ACK number " << failingAck << " fails");
    Rig rig;
    rig.line.onWrite = [failingAck](FakeLine& l, const Bytes& w) {
      if (w == ToBytes("C")) {
        l.Deliver(Packet(1, A));
        l.failWrite = failingAck == 1;
      }
      if (w == Bytes{ACK}) {
        l.Deliver(Packet(2, B));
        l.failWrite = failingAck == 2;
      }
    };
    const Received r = Receive(rig.comm);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Answers(rig.line), failingAck == 1 ? "C" : "CA");
    EXPECT_EQ(rig.clock.Sleeps().size(), failingAck == 1 ? 0u : 1u);
  }
}

// ---- The working buffer --------------------------------------------------------------------

TEST(XmodemReceiveBuffer, TheWorkingBufferGrowsBy51200BytesAtThe51stLongPacket) {
  if (!allocation_watch::Available()) GTEST_SKIP() << "no allocator watch on this C library";
  for (int packets : {50, 51, 101}) {
    SCOPED_TRACE(testing::Message() << packets << " packets of 1024 bytes");
    Rig rig;
    std::vector<Bytes> replies;
    Bytes all;
    for (int i = 1; i <= packets; ++i) {
      const Bytes data = Pattern(1024, static_cast<unsigned>(i));
      replies.push_back(Packet(static_cast<std::uint8_t>(i), data));
      all.insert(all.end(), data.begin(), data.end());
    }
    replies.push_back(kEot);
    replies.push_back(kEot);
    SendInTurn(rig.line, replies);

    Received r;
    std::vector<std::size_t> grown;
    {
      allocation_watch::Watch watch;
      r = Receive(rig.comm);
      grown = watch.Reallocations();
    }
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, all);
    const std::vector<std::vector<std::size_t>> expected = {{}, {102400}, {102400, 153600}};
    EXPECT_EQ(grown, expected[packets == 50 ? 0 : packets == 51 ? 1 : 2]);
  }
}

TEST(XmodemReceiveBuffer, BuffersThatCannotBeHadEndTheReceptionWithNothingHandedOut) {
  if (!allocation_watch::Available()) GTEST_SKIP() << "no allocator watch on this C library";
  struct Case {
    const char* name;
    std::size_t refused;
    std::size_t writes;    // of the receiver
    bool cancelled;
    std::uint32_t length;  // what the length says afterwards
  };
  const Case cases[] = {
      {"working buffer", 51200, 0, false, 0},
      {"its growth at the 51st packet", 102400, 1 + 51 + 5, true, 0},
      {"result buffer", 52 * 1024, 1 + 52 + 2, false, 52 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<Bytes> replies;
    for (int i = 1; i <= 52; ++i) replies.push_back(Packet(static_cast<std::uint8_t>(i), Pattern(1024, i)));
    replies.push_back(kEot);
    replies.push_back(kEot);
    SendInTurn(rig.line, replies);

    std::uint32_t length = 7;
    std::uint8_t* p = nullptr;
    {
      allocation_watch::Watch watch(c.refused);
      p = rig.comm.XmodemReceive(&length, false);
    }
    EXPECT_EQ(p, nullptr);
    std::free(p);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(rig.line.writes.size(), c.writes);
    EXPECT_EQ(rig.EndsWithCancel(), c.cancelled);
  }
}

// ---- Progress ------------------------------------------------------------------------------

TEST(XmodemReceiveProgress, TheReceiverShowsTheDialogAndCountsPacketsAndRetries) {
  Rig rig;
  ProgressDialogRig progress;
  std::vector<std::wstring> blocksAtAnswers;
  std::vector<std::wstring> resendsAtAnswers;
  const std::vector<Bytes> replies = {Packet(1, A), Packet(2, B), WithBadCrc(Packet(3, A)), Packet(3, A), kEot, kEot};
  auto next = std::make_shared<std::size_t>(0);
  rig.line.onWrite = [&, next](FakeLine& l, const Bytes&) {
    blocksAtAnswers.push_back(progress.Blocks());
    resendsAtAnswers.push_back(progress.Resends());
    if (*next < replies.size()) l.Deliver(replies[(*next)++]);
  };

  const Received r = Receive(rig.comm, true);

  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(progress.dlg.m_bShown);
  EXPECT_EQ(progress.Caption(), L"Xmodem-1K Transmitting Progress");  // the mode is not the receiver's to set
  // Answers: C, ACK(1), ACK(2), NAK(3 bad), ACK(3), NAK(EOT), ACK(EOT).
  // The count follows each answer: it shows one less than the packets accepted while the
  // transfer runs, and all of them once the EOT is handled.
  EXPECT_EQ(blocksAtAnswers, (std::vector<std::wstring>{L"", L"0", L"0", L"1", L"1", L"2", L"2"}));
  EXPECT_EQ(resendsAtAnswers, (std::vector<std::wstring>{L"", L"0", L"0", L"0", L"1", L"0", L"0"}));
  EXPECT_EQ(progress.Blocks(), L"3");
}

}  // namespace
