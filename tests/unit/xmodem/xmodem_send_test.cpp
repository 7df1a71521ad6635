// The sender against scripted receivers on a fake line: the packets it puts on the wire, its
// waits to the tick, the CAN rule, giving up, and what it reports to the progress dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "allocation_watch.h"
#include "platform/input_wait.h"
#include "progress_fixture.h"
#include "xmodem_fixture.h"

using namespace xmodem;
using namespace xmodem_test;
using platform::fake::FakeLine;
using platform::fake::ToBytes;
using platform::kLongestInputWaitMs;

namespace {

// A receiver that acknowledges every packet at once, refuses the first EOT and acknowledges
// the next one, as ours does.
void AnswerLikeOurReceiver(FakeLine& line) {
  auto eots = std::make_shared<int>(0);
  line.onWrite = [eots](FakeLine& l, const Bytes& w) {
    if (w.size() == kLongPacket || w.size() == kShortPacket) l.Deliver(Bytes{ACK});
    if (w == Bytes{EOT}) l.Deliver(Bytes{++*eots == 1 ? NAK : ACK});
  };
}

struct Reply {
  std::uint32_t after;  // ticks after the write it answers
  Bytes bytes;          // empty: no answer at all
};

// Whether a write ends a copy of a packet: the whole packet, or its rest after the three
// header bytes that follow an attempt without an answer one at a time.
bool EndsACopy(const Bytes& w) {
  return w.size() == kLongPacket || w.size() == kShortPacket || w.size() == kLongPacket - kHeaderLength ||
         w.size() == kShortPacket - kHeaderLength;
}

// Answers the n-th write of the program with the n-th reply; later writes get none. With
// `copiesOnly`, only the writes that end a copy of a packet count.
void AnswerInTurn(FakeLine& line, std::vector<Reply> replies, bool copiesOnly = false) {
  auto next = std::make_shared<std::size_t>(0);
  line.onWrite = [next, replies, copiesOnly](FakeLine& l, const Bytes& w) {
    if (*next >= replies.size() || (copiesOnly && !EndsACopy(w))) return;
    const Reply& r = replies[(*next)++];
    if (!r.bytes.empty()) l.DeliverAfter(r.after, r.bytes);
  };
}

// The copies of a packet of `length` bytes on the wire, each put together from the writes
// that carried it (a whole packet, or its header bytes one at a time and then the rest).
std::vector<Bytes> CopiesOnWire(const Rig& rig, std::size_t length) {
  std::vector<Bytes> copies;
  Bytes partial;
  for (const auto& w : rig.line.writes) {
    const bool starts = w.data.size() == length || (w.data.size() == 1 && (w.data[0] == STX || w.data[0] == SOH));
    if (starts) partial.clear();
    if (!starts && partial.empty()) continue;
    partial.insert(partial.end(), w.data.begin(), w.data.end());
    if (partial.size() == length) copies.push_back(partial);
    if (partial.size() >= length) partial.clear();
  }
  return copies;
}

Bytes Padded(const Bytes& image, std::size_t from, std::size_t length) {
  Bytes data(length, 0x00);
  for (std::size_t i = 0; i < length && from + i < image.size(); ++i) data[i] = image[from + i];
  return data;
}

// ---- Packets on the wire -------------------------------------------------------------------

TEST(XmodemSendPackets, EachImageSizeGoesOutAsItsPaddedPacketsThenTheEotExchange) {
  struct Case {
    std::uint32_t size;
    std::vector<std::size_t> dataLengths;  // of the packets, in order
  };
  const Case cases[] = {
      {0, {}},     {1, {128}},         {128, {128}},        {129, {1024}},
      {1024, {1024}}, {1025, {1024, 128}}, {2048, {1024, 1024}}, {1152, {1024, 128}},
      {1153, {1024, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "image of " << c.size << " bytes");
    Rig rig;
    rig.line.Deliver("C");
    AnswerLikeOurReceiver(rig.line);
    const Bytes image = Pattern(c.size);

    ASSERT_TRUE(rig.comm.XmodemSend(image.data(), c.size, false));

    std::vector<Bytes> expected;
    std::size_t from = 0;
    for (std::size_t i = 0; i < c.dataLengths.size(); ++i) {
      expected.push_back(Packet(static_cast<std::uint8_t>(i + 1), Padded(image, from, c.dataLengths[i])));
      from += c.dataLengths[i];
    }
    expected.push_back(Bytes{EOT});
    expected.push_back(Bytes{EOT});
    EXPECT_EQ(rig.Writes(), expected);
  }
}

TEST(XmodemSendPackets, BlockNumbersRunFromOneAndWrapTo0After255) {
  Rig rig;
  rig.line.Deliver("C");
  AnswerLikeOurReceiver(rig.line);
  const Bytes image = Pattern(300 * 1024);

  ASSERT_TRUE(rig.comm.XmodemSend(image.data(), static_cast<std::uint32_t>(image.size()), false));

  const std::vector<Bytes> packets = rig.WritesOf(kLongPacket);
  ASSERT_EQ(packets.size(), 300u);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const std::uint8_t number = static_cast<std::uint8_t>((i + 1) % 256);  // ..., 254, 255, 0, 1, ...
    ASSERT_EQ(packets[i][1], number) << "packet " << i + 1;
    ASSERT_EQ(packets[i][2], 255 - number) << "packet " << i + 1;
  }
  EXPECT_EQ(packets[299], Packet(44, Padded(image, 299 * 1024, 1024)));
}

TEST(XmodemSendPackets, AnImageTooCloseTo4GiBIsRefusedBeforeAnythingIsAllocatedOrSent) {
  if (!allocation_watch::Available()) GTEST_SKIP() << "no allocator watch on this C library";
  // Never read: the size alone decides. Within 895 bytes of 4 GiB the padding to a whole
  // 1024-byte packet would not fit in a 32-bit size.
  const std::uint8_t small[16] = {};
  for (std::uint32_t size : {0xFFFFFC81u, 0xFFFFFE00u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    Rig rig;
    rig.line.Deliver("C");
    ProgressDialogRig progress;
    const std::uint64_t readingsBefore = rig.clock.Readings();
    bool sent = true;
    {
      allocation_watch::Watch watch;
      sent = rig.comm.XmodemSend(small, size, true);
      EXPECT_LT(watch.Largest(), 1u << 20);
    }
    EXPECT_FALSE(sent);
    EXPECT_TRUE(rig.line.writes.empty());
    EXPECT_EQ(rig.clock.Readings(), readingsBefore) << "it must not wait for the receiver";
    EXPECT_EQ(progress.dlg.m_nTotalBlocks, 0);
  }
}

TEST(XmodemSendPackets, NothingHappensOnAPortThatIsNotOpen) {
  Rig rig;
  rig.line.Deliver("C");
  ASSERT_TRUE(rig.comm.Close());
  const Bytes image = Pattern(10);
  EXPECT_FALSE(rig.comm.XmodemSend(image.data(), 10, true));
  EXPECT_TRUE(rig.comm.m_bShowProgress);  // taken from the call before anything else
  EXPECT_TRUE(rig.line.writes.empty());
}

// ---- Waiting for "C" -----------------------------------------------------------------------

TEST(XmodemStartWait, WhatEndsTheWaitForTheStartRequest) {
  struct Arrival {
    std::uint32_t at;  // ticks after the start of the wait
    Bytes bytes;
  };
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    bool started;
    bool cancelled;  // five CANs and the pause
  };
  const Case cases[] = {
      {"C after noise in the same read", {{0, ToBytes("xy\x15z" "C" "rest")}}, true, false},
      {"C in a later read", {{5, ToBytes("ab")}, {30000, ToBytes("C")}}, true, false},
      {"a NAK is no start request", {{0, Bytes{NAK}}, {10, Bytes{NAK}}}, false, true},
      {"silence", {}, false, true},
      {"CAN, CAN over two reads", {{10, Bytes{CAN}}, {20, Bytes{CAN}}, {30, ToBytes("C")}}, false, false},
      {"CAN, CAN in one read", {{10, Bytes{CAN, CAN, 'C'}}}, false, false},
      {"CAN, other byte, CAN", {{10, Bytes{CAN}}, {20, Bytes{'x'}}, {30, Bytes{CAN}}, {40, ToBytes("C")}}, true, false},
      {"CAN, NAK, CAN", {{10, Bytes{CAN, NAK, CAN}}, {40, ToBytes("C")}}, true, false},
      // One tick per clock reading: the pass after the check that read exactly 60000 reads
      // at 60001, and none comes after it.
      {"C for the pass after exactly 60000 ms", {{60001, ToBytes("C")}}, true, false},
      {"C one tick too late", {{60002, ToBytes("C")}}, false, true},
  };
  // The same from a start just below the wrap of the tick counter: the wait must not end
  // early when the counter passes 0.
  for (std::uint32_t start : {0u, 0xFFFFFFFFu - 30000u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", start tick " << start);
      Rig rig(start);
      for (const Arrival& a : c.arrivals) rig.line.DeliverAt(start + a.at, a.bytes);

      EXPECT_EQ(rig.comm.WaitStartRequest(), c.started);
      if (c.cancelled) {
        EXPECT_EQ(rig.Writes(), std::vector<Bytes>(5, Bytes{CAN}));
        EXPECT_TRUE(rig.EndsWithCancel());
        EXPECT_GT(rig.line.writes[0].tick - start, 60000u);
      } else {
        EXPECT_TRUE(rig.line.writes.empty());
        EXPECT_TRUE(rig.clock.Sleeps().empty());
      }
    }
  }
}

TEST(XmodemStartWait, AnEmptyImageStillWaitsForCThenGoesStraightToTheEot) {
  Rig rig;
  AnswerLikeOurReceiver(rig.line);
  rig.line.DeliverAt(20000, ToBytes("C"));
  EXPECT_TRUE(rig.comm.XmodemSend(nullptr, 0, false));
  ASSERT_EQ(rig.Writes(), (std::vector<Bytes>{{EOT}, {EOT}}));
  EXPECT_GE(rig.line.writes[0].tick, 20000u);
}

// ---- One packet's exchange -----------------------------------------------------------------

struct ExchangeCase {
  const char* name;
  std::vector<Reply> replies;  // to the packet's writes, in order
  bool acknowledged;
  std::size_t packetWrites;
  bool cancelled;
};

class XmodemPacketExchange : public XmodemTest {
protected:
  Bytes packet = Packet(1, Pattern(1024));
  void SetUp() override {
    XmodemTest::SetUp();
    packet[1027] = packet[1028] = 0;  // the exchange fills in the CRC itself
  }
  bool Send() { return comm.SendBlock(packet.data(), static_cast<int>(packet.size())); }
};

TEST(XmodemPacketExchangeTable, AnswersToAPacket) {
  const ExchangeCase cases[] = {
      {"ACK", {{0, {ACK}}}, true, 1, false},
      {"NAK then ACK in one read: resent", {{0, {NAK, ACK}}, {0, {ACK}}}, true, 2, false},
      {"ACK then NAK in one read: acknowledged", {{0, {ACK, NAK}}}, true, 1, false},
      {"noise is no answer", {{0, ToBytes("zz\x01")}}, false, 5, true},
      {"noise and ACK in one read", {{0, {'z', 0x01, ACK}}}, true, 1, false},
      {"no answer, then ACK to the resend", {{}, {0, {ACK}}}, true, 2, false},
      // One tick per clock reading: the pass that follows the check that read exactly
      // 3000 ms reads at 3001, and it is the last one.
      {"ACK for the pass after exactly 3000 ms", {{3001, {ACK}}}, true, 1, false},
      {"ACK one pass too late: resent", {{3002, {ACK}}, {0, {ACK}}}, true, 2, false},
      {"five NAKs", std::vector<Reply>(5, Reply{0, {NAK}}), false, 5, true},
      {"five silences", {}, false, 5, true},
      {"four NAKs, then ACK", {{0, {NAK}}, {0, {NAK}}, {0, {NAK}}, {0, {NAK}}, {0, {ACK}}}, true, 5, false},
      {"CAN, CAN in one read", {{0, {CAN, CAN}}}, false, 1, false},
      {"CAN, NAK, then CAN in the next attempt", {{0, {CAN, NAK}}, {0, {CAN}}}, false, 2, false},
      {"CAN, other byte, NAK, then CAN, ACK", {{0, {CAN, 'x', NAK}}, {0, {CAN, ACK}}}, true, 2, false},
      {"CAN, then silence: CAN again in the next attempt", {{0, {CAN}}, {5, {CAN}}}, false, 2, false},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Bytes packet = Packet(7, Pattern(1024, 3));
    const Bytes onWire = packet;
    packet[1027] = packet[1028] = 0;
    AnswerInTurn(rig.line, c.replies, true);

    EXPECT_EQ(rig.comm.SendBlock(packet.data(), 1029), c.acknowledged);

    const std::vector<Bytes> packets = CopiesOnWire(rig, kLongPacket);
    EXPECT_EQ(packets.size(), c.packetWrites);
    for (const Bytes& p : packets) EXPECT_EQ(p, onWire);  // resends are the same bytes
    EXPECT_EQ(rig.EndsWithCancel(), c.cancelled);
    if (!c.cancelled) {
      EXPECT_EQ(rig.SingleByteWrites(CAN), 0);
    }
  }
}

// On a real line an idle pass sleeps in the port until a byte comes or the wait's limit
// passes, where the fake line above lets time move only with the clock's readings. Here the
// line's idle waits pass fake time as a real one's would, and the clock does not move by
// itself: the limits still end to the tick, and a wait wakes a few times per limit, not
// every few milliseconds.
TEST(XmodemWaitsOnASleepingPort, LimitsEndToTheTickAndIdlePassesAreFew) {
  struct Case {
    const char* name;
    bool startWait;       // the wait for "C" (60000 ms), else a packet's answer (3000 ms)
    std::uint32_t at;     // when the answer arrives, after the wait's start
    bool answered;        // taken by the first wait
    std::size_t mostWaits;
  };
  const Case cases[] = {
      {"C after 1234 ms", true, 1234, true, 1234 / kLongestInputWaitMs + 3},
      {"C at the first tick past 60000 ms", true, 60001, true, 60001 / kLongestInputWaitMs + 3},
      {"C one tick later", true, 60002, false, 60001 / kLongestInputWaitMs + 3},
      {"ACK after 1234 ms", false, 1234, true, 1234 / kLongestInputWaitMs + 3},
      {"ACK at the first tick past 3000 ms", false, 3001, true, 3001 / kLongestInputWaitMs + 3},
      {"ACK one tick later", false, 3002, false, 3001 / kLongestInputWaitMs + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(0xFFFFFFFFu - 2000u);  // across the wrap of the tick counter
    rig.clock.SetStep(0);
    rig.line.idleWaitsPassTime = true;
    const std::uint32_t start = rig.clock.Peek();
    bool answered = false;
    if (c.startWait) {
      rig.line.DeliverAt(start + c.at, ToBytes("C"));
      answered = rig.comm.WaitStartRequest();
      if (!answered) {
        EXPECT_EQ(rig.line.writes.at(0).tick - start, 60001u);  // the cancel
      }
    } else {
      rig.line.onWrite = [&c](FakeLine& l, const Bytes& w) {
        if (w.size() == kLongPacket && l.writes.size() == 1) l.DeliverAfter(c.at, Bytes{ACK});
      };
      Bytes packet = Packet(1, Pattern(1024));
      answered = rig.comm.SendBlock(packet.data(), 1029) && rig.WritesOf(kLongPacket).size() == 1;
      if (!answered) {
        EXPECT_EQ(rig.line.writes.at(1).tick - start, 3001u);  // the resend
      }
    }
    EXPECT_EQ(answered, c.answered);
    // The waits of the first wait only: up to the answer or the end of its limit.
    std::size_t waits = 0;
    std::uint32_t waited = 0;
    for (platform::DWORD cap : rig.line.idleWaits) {
      if (waited >= std::min(c.at, c.startWait ? 60001u : 3001u)) break;
      EXPECT_LE(cap, kLongestInputWaitMs);
      waited += cap;
      ++waits;
    }
    EXPECT_LE(waits, c.mostWaits);
  }
}

TEST_F(XmodemPacketExchange, AnswersLeftOverFromBeforeThePacketAreDropped) {
  line.Deliver(Bytes{ACK});  // late answer to something earlier
  AnswerInTurn(line, {{0, {NAK}}, {0, {ACK}}});
  EXPECT_TRUE(Send());
  EXPECT_EQ(WritesOf(kLongPacket).size(), 2u);
}

TEST_F(XmodemPacketExchange, AShortWriteFailsAtOnceWithoutCancelling) {
  line.shortWrite = 502;
  AnswerInTurn(line, {{0, {ACK}}});
  EXPECT_FALSE(Send());
  EXPECT_EQ(line.writes.size(), 1u);
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(XmodemPacketExchange, AFailedWriteOrReadFailsAtOnceWithoutCancelling) {
  line.failWrite = true;
  EXPECT_FALSE(Send());
  EXPECT_EQ(line.writes.size(), 1u);

  line.failWrite = false;
  line.failClearError = true;  // the port can no longer say what has arrived
  EXPECT_FALSE(Send());
  EXPECT_EQ(line.writes.size(), 2u);
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(XmodemPacketExchange, TheResendFieldCountsFailedAttemptsOneToFiveBeforeTheCancel) {
  ProgressDialogRig progress;
  comm.m_bShowProgress = true;
  std::vector<std::wstring> seenAtWrites;
  line.onWrite = [&](FakeLine& l, const Bytes& w) {
    seenAtWrites.push_back(progress.Resends());
    if (w.size() == kLongPacket) l.Deliver(Bytes{NAK});
  };

  EXPECT_FALSE(Send());

  // Five packet writes, then the five CANs.
  ASSERT_EQ(seenAtWrites.size(), 10u);
  EXPECT_EQ(std::vector<std::wstring>(seenAtWrites.begin() + 1, seenAtWrites.begin() + 6),
            (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}));
  EXPECT_TRUE(EndsWithCancel());
}

TEST(XmodemPacketExchangeTable, AfterNoAnswerTheHeaderGoesAloneUntilAReceiverSittingOnAShortPacketRefuses) {
  // A receiver that reads a packet's worth of bytes however they come and answers at once
  // (ACK when they are the packet, else NAK), and reads what follows as the next packet. The
  // line lost `lost` bytes of the first copy, so the receiver sits on it, that much short.
  // A whole copy sent now would fill it up, and the rest of that copy would be misread; the
  // header bytes alone fill it up, and the copy after the refusal arrives whole.
  for (std::size_t lost : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE("bytes lost: " + std::to_string(lost));
    Rig rig;
    Bytes packet = Packet(7, Pattern(1024, 3));
    const Bytes onWire = packet;
    packet[1027] = packet[1028] = 0;
    auto held = std::make_shared<Bytes>();
    auto firstCopy = std::make_shared<bool>(true);
    rig.line.onWrite = [held, firstCopy, onWire, lost](FakeLine& l, const Bytes& w) {
      if (*firstCopy) {
        // Lost from the middle; with nothing lost, it was the ACK that the line lost.
        *held = lost == 0 ? Bytes{} : Concat({Bytes(w.begin(), w.begin() + 500), Bytes(w.begin() + 500 + lost, w.end())});
        *firstCopy = false;
        return;
      }
      for (std::uint8_t b : w) {
        held->push_back(b);
        if (held->size() == kLongPacket) {
          l.Deliver(Bytes{*held == onWire ? ACK : NAK});
          held->clear();
        }
      }
    };

    EXPECT_TRUE(rig.comm.SendBlock(packet.data(), 1029));

    // After the first copy: the header bytes alone, one at a time, as many as the receiver
    // lacked; then, after its refusal, the whole copy (or, with no refusal, the rest).
    const std::vector<Bytes> writes = rig.Writes();
    const std::size_t alone = lost == 0 ? kHeaderLength : lost;
    ASSERT_EQ(writes.size(), 2 + alone);
    for (std::size_t i = 0; i < alone; ++i) {
      EXPECT_EQ(writes[1 + i], Bytes{onWire[i]});
      const std::uint32_t gap = rig.line.writes[2 + i].tick - rig.line.writes[1 + i].tick;
      if (i + 1 < alone || lost == 0) {
        EXPECT_GE(gap, kHeaderByteWait);
        EXPECT_LT(gap, 2 * kHeaderByteWait);  // well within a receiver's limit between two bytes
      }
    }
    EXPECT_EQ(writes.back(), lost == 0 ? Bytes(onWire.begin() + kHeaderLength, onWire.end()) : onWire);
    EXPECT_EQ(rig.SingleByteWrites(CAN), 0);
  }
}

TEST(XmodemPacketExchangeTable, ARefusalBeforeTheCopyCanHaveArrivedGetsSilenceUntilTheReceiverAsksAgain) {
  // Two packets. The first is acknowledged 90 ms after its write: no honest answer to a packet
  // comes much sooner. A NAK to the second that comes far sooner than that was sent while the
  // copy was still arriving (the receiver is now reading the rest of it as a packet): the
  // sender sends nothing until the receiver has given that up and refuses again.
  struct Case {
    const char* name;
    std::uint32_t nakAfter;  // ticks after the second packet's write
    bool resentAtOnce;
  };
  const Case cases[] = {
      {"a NAK long before the copy can have arrived", 5, false},
      {"a NAK when an answer can come", 85, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.line.Deliver("C");
    auto packetWrites = std::make_shared<int>(0);
    auto eots = std::make_shared<int>(0);
    rig.line.onWrite = [&c, packetWrites, eots](FakeLine& l, const Bytes& w) {
      if (w == Bytes{EOT}) l.Deliver(Bytes{++*eots == 1 ? NAK : ACK});
      if (w.size() != kLongPacket) return;
      switch (++*packetWrites) {
        case 2:
          l.DeliverAfter(c.nakAfter, Bytes{NAK});
          // The receiver's own wait for a packet runs out 3 s after its NAK: it asks again.
          if (!c.resentAtOnce) l.DeliverAfter(c.nakAfter + kAnswerWait + 10, Bytes{NAK});
          break;
        default: l.DeliverAfter(90, Bytes{ACK}); break;
      }
    };
    const Bytes image = Pattern(2048);
    ASSERT_TRUE(rig.comm.XmodemSend(image.data(), 2048, false));

    const std::vector<Bytes> packets = rig.WritesOf(kLongPacket);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1], packets[2]);
    const std::uint32_t resentAfter = rig.line.writes[2].tick - rig.line.writes[1].tick;
    if (c.resentAtOnce) {
      EXPECT_LT(resentAfter, c.nakAfter + 20);
    } else {
      EXPECT_GT(resentAfter, c.nakAfter + kAnswerWait);
    }
  }
}

TEST(XmodemFirstPacket, AStartRequestBeforeAnyAckGetsTheFirstPacketAgainAtOnce) {
  // Two packets. The receiver asks with "C" again after the first packet went out (it has
  // nothing yet): the copy goes out at once, into the receiver's new wait, not 3 s later. A
  // "C" once a packet was acknowledged means nothing: the second packet goes out once.
  Rig rig;
  rig.line.Deliver("C");
  auto eots = std::make_shared<int>(0);
  auto packetWrites = std::make_shared<int>(0);
  rig.line.onWrite = [eots, packetWrites](FakeLine& l, const Bytes& w) {
    if (w == Bytes{EOT}) l.Deliver(Bytes{++*eots == 1 ? NAK : ACK});
    if (w.size() != kLongPacket) return;
    switch (++*packetWrites) {
      case 1: l.DeliverAfter(40, ToBytes("C")); break;
      case 2: l.DeliverAfter(1, Bytes{ACK}); break;
      case 3: l.DeliverAfter(40, ToBytes("C")); l.DeliverAfter(80, Bytes{ACK}); break;
      default: break;
    }
  };
  const Bytes image = Pattern(2048);
  ASSERT_TRUE(rig.comm.XmodemSend(image.data(), 2048, false));

  const std::vector<Bytes> packets = rig.WritesOf(kLongPacket);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0], packets[1]);
  EXPECT_EQ(packets[2][1], 2);
  EXPECT_LT(rig.line.writes[1].tick - rig.line.writes[0].tick, 100u);
}

// ---- End of transmission -------------------------------------------------------------------

TEST(XmodemSendEot, AnswersToTheEot) {
  const ExchangeCase cases[] = {
      {"ACK", {{0, {ACK}}}, true, 1, false},
      {"NAK, then ACK: our own receiver", {{0, {NAK}}, {0, {ACK}}}, true, 2, false},
      {"NAK and ACK in one read: one byte is read at a time", {{0, {NAK, ACK}}}, true, 2, false},
      {"an ACK put in front of the receiver's NAK, then the receiver's ACK", {{0, {ACK, NAK}}, {0, {ACK}}}, true,
       2, false},
      {"an ACK put in front of the receiver's cancel", {{0, {ACK, CAN, CAN}}}, false, 1, false},
      {"no answer, then ACK", {{}, {0, {ACK}}}, true, 2, false},
      {"five NAKs", std::vector<Reply>(5, Reply{0, {NAK}}), false, 5, true},
      {"silence", {}, false, 5, true},
      {"CAN, CAN", {{0, {CAN, CAN}}}, false, 1, false},
      {"CAN, NAK, then CAN", {{0, {CAN, NAK}}, {0, {CAN}}}, false, 2, false},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    AnswerInTurn(rig.line, c.replies);
    EXPECT_EQ(rig.comm.SendEot(), c.acknowledged);
    EXPECT_EQ(rig.SingleByteWrites(EOT), static_cast<int>(c.packetWrites));
    EXPECT_EQ(rig.EndsWithCancel(), c.cancelled);
  }
}

TEST(XmodemSendEot, WhatComesRightBehindTheAckIsLeftForWhoeverReadsNext) {
  // A scanner may send its first write report at once behind the ACK of the EOT: the report
  // monitor reads it next.
  Rig rig;
  AnswerInTurn(rig.line, {{0, Concat({Bytes{ACK}, ToBytes("SYSTEM DUPLEXING\r")})}});
  ASSERT_TRUE(rig.comm.SendEot());
  std::uint8_t buffer[64];
  std::uint32_t read = 0;
  ASSERT_TRUE(rig.comm.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(Bytes(buffer, buffer + read), ToBytes("SYSTEM DUPLEXING\r"));
}

TEST(XmodemSendEot, AnswersMeantForAPacketAreNotTakenForTheAnswerToTheEot) {
  // One packet; a receiver that refuses the first EOT and acknowledges the second, and whose
  // answers to the packet come doubled or late.
  struct Case {
    const char* name;
    std::vector<std::vector<Reply>> packetAnswers;  // for each copy of the packet
    bool resent;
  };
  const Case cases[] = {
      {"a doubled ACK already waiting when the EOT goes out", {{{1, {ACK}}, {2, {ACK}}}}, false},
      {"after a resend: the late ACK of the first copy, then the ACK of the second",
       {{{3200, {ACK}}}, {{600, {ACK}}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto packetWrites = std::make_shared<std::size_t>(0);
    auto eots = std::make_shared<int>(0);
    auto lastAnswerAt = std::make_shared<std::uint32_t>(0);
    rig.line.onWrite = [&c, packetWrites, eots, lastAnswerAt](FakeLine& l, const Bytes& w) {
      if (w == Bytes{EOT}) l.Deliver(Bytes{++*eots == 1 ? NAK : ACK});
      if (EndsACopy(w) && *packetWrites < c.packetAnswers.size()) {
        for (const Reply& r : c.packetAnswers[(*packetWrites)++]) {
          l.DeliverAfter(r.after, r.bytes);
          *lastAnswerAt = std::max(*lastAnswerAt, l.writes.back().tick + r.after);
        }
      }
    };
    rig.line.Deliver("C");
    const Bytes image = Pattern(100);
    EXPECT_TRUE(rig.comm.XmodemSend(image.data(), 100, false));
    EXPECT_EQ(rig.SingleByteWrites(EOT), 2) << "the EOT's own answers: NAK, then ACK";
    for (const auto& w : rig.line.writes) {
      if (w.data == Bytes{EOT}) {
        EXPECT_GE(w.tick, c.resent ? *lastAnswerAt + kQuietBeforeEot : 0u);
      }
    }
  }
}

// ---- Progress ------------------------------------------------------------------------------

TEST(XmodemSendProgress, TheDialogGetsTheTotalBeforeTheStartAndACountPerAcknowledgedPacket) {
  Rig rig;
  ProgressDialogRig progress;
  progress.dlg.BeginTransfer(true, L"/tmp/OS.SY3");
  std::vector<std::wstring> seenAtPackets;
  auto eots = std::make_shared<int>(0);
  rig.line.onWrite = [&, eots](FakeLine& l, const Bytes& w) {
    if (w.size() == kLongPacket || w.size() == kShortPacket) {
      seenAtPackets.push_back(progress.Blocks());
      l.Deliver(Bytes{ACK});
    }
    if (w == Bytes{EOT}) l.Deliver(Bytes{++*eots == 1 ? NAK : ACK});
  };
  rig.line.Deliver("C");
  const Bytes image = Pattern(2100);  // 1024 + 1024 + 52: three packets, 2176 bytes padded

  ASSERT_TRUE(rig.comm.XmodemSend(image.data(), 2100, true));

  EXPECT_EQ(progress.dlg.m_nTotalBlocks, 3);
  EXPECT_EQ(progress.dlg.m_nTotalBytes, 2176);
  EXPECT_EQ(seenAtPackets, (std::vector<std::wstring>{L"0", L"1/3", L"2/3"}));
  EXPECT_EQ(progress.Blocks(), L"3/3");
  EXPECT_EQ(progress.Bar().upper, 3);
  EXPECT_EQ(progress.Bar().position, 3);
}

TEST(XmodemSendProgress, WithoutAProgressWindowTheTransferCarriesOn) {
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "a dialog object without a window" : "no dialog at all");
    Rig rig;
    CDlgXmodemPrgrs windowless;  // never created
    if (installed) g_pDlgXmodemPrgrs = &windowless;
    rig.line.Deliver("C");
    AnswerInTurn(rig.line, {{0, {NAK}}, {0, {ACK}}, {0, {ACK}}});
    const Bytes image = Pattern(100);
    EXPECT_TRUE(rig.comm.XmodemSend(image.data(), 100, true));
    g_pDlgXmodemPrgrs = nullptr;
  }
}

TEST(XmodemSendProgress, NoReportsWhenNotAskedFor) {
  Rig rig;
  ProgressDialogRig progress;
  rig.line.Deliver("C");
  AnswerLikeOurReceiver(rig.line);
  const Bytes image = Pattern(3000);
  ASSERT_TRUE(rig.comm.XmodemSend(image.data(), 3000, false));
  EXPECT_EQ(progress.dlg.m_nTotalBlocks, 0);
  EXPECT_EQ(progress.Blocks(), L"");
}

}  // namespace
