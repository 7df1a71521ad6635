// The paced line on the fake clock: writes take the time the bytes take on the wire, and
// reads take in no more than the line has carried.
#include "tools/kestrel-sim/paced_line.h"

#include <gtest/gtest.h>

#include <memory>

#include "line_end.h"
#include "platform/fake/fake_clock.h"

namespace sim_test {
namespace {

using kestrel_sim::PacedLine;
using platform::DWORD;
using platform::fake::FakeClock;

struct Paced {
  LineEnd* end;
  std::unique_ptr<PacedLine> line;
};

Paced MakeLine(std::uint32_t baud) {
  auto end = std::make_unique<LineEnd>();
  LineEnd* raw = end.get();
  return {raw, std::make_unique<PacedLine>(std::move(end), baud)};
}

// Reads as the port object does (the waiting count, then that many) every `periodMs` until
// `want` bytes are in or `limitMs` has passed. The tick the last byte came in, relative to
// the start, or -1. Checks on every pass that no more came in than the line carried.
long ReadAll(FakeClock& clock, PacedLine& line, std::uint32_t baud, std::size_t want,
             std::uint32_t periodMs, std::uint32_t limitMs = 20000) {
  const std::uint32_t start = clock.Peek();
  std::size_t got = 0;
  for (;;) {
    DWORD errors = 0;
    platform::COMSTAT stat;
    EXPECT_TRUE(line.ClearError(errors, stat));
    std::vector<std::uint8_t> buffer(stat.cbInQue + 1);
    DWORD read = 0;
    EXPECT_TRUE(line.Read(buffer.data(), stat.cbInQue, read));
    got += read;
    const std::uint64_t elapsed = clock.Peek() - start;
    EXPECT_LE(got * 10000, elapsed * baud) << "more than the line carried after " << elapsed << " ms";
    if (got >= want) return static_cast<long>(elapsed);
    if (elapsed >= limitMs) return -1;
    clock.Advance(periodMs);
  }
}

TEST(PacedLineTest, AWriteTakesTheTimeItsBytesTakeOnTheWire) {
  const struct {
    DWORD bytes;
    std::uint32_t baud;
    std::uint32_t ms;  // n * 10 / baud seconds, rounded up to the tick
  } cases[] = {
      {1152, 11520, 1000},
      {1029, 11520, 894},
      {1, 11520, 1},
      {120, 9600, 125},
      {3, 300, 100},
      {10000, 4000000, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.baud);
    FakeClock clock(0xFFFFFF00u);  // across the wrap of the tick counter
    Paced paced = MakeLine(c.baud);
    const std::vector<std::uint8_t> data(c.bytes, 0x5A);
    const std::uint32_t start = clock.Peek();
    DWORD written = 0;
    ASSERT_TRUE(paced.line->Write(data.data(), c.bytes, written));
    EXPECT_EQ(written, c.bytes);
    EXPECT_EQ(clock.Peek() - start, c.ms);
    EXPECT_EQ(paced.end->received.size(), c.bytes);

    // The far end never holds more than the line has carried, give or take one short piece.
    std::uint64_t handed = 0;
    for (const LineEnd::Piece& piece : paced.end->pieces) {
      handed += piece.size;
      const std::uint64_t elapsed = piece.tick - start;
      EXPECT_LE(handed * 10000, (elapsed + 10) * c.baud + 10000) << "at " << elapsed << " ms";
    }
  }
}

TEST(PacedLineTest, WaitingBytesComeInAtTheLineRateHoweverOftenTheReaderLooks) {
  constexpr std::uint32_t kBaud = 11520;
  constexpr std::size_t kPacket = 1029;  // 893.2 ms on the wire
  const struct {
    std::uint32_t periodMs;
    long lastByteAt;
  } cases[] = {
      {1, 894},
      {7, 896},
      {100, 900},  // a slow reader loses no line time: what the line carried waits for it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "a look every " << c.periodMs << " ms");
    FakeClock clock(1000);
    Paced paced = MakeLine(kBaud);
    paced.end->Put(std::string(kPacket, 'x'));
    EXPECT_EQ(ReadAll(clock, *paced.line, kBaud, kPacket, c.periodMs), c.lastByteAt);
  }
}

TEST(PacedLineTest, AQuietLineCarriesNothingAhead) {
  constexpr std::uint32_t kBaud = 11520;
  FakeClock clock;
  Paced paced = MakeLine(kBaud);
  // Ten quiet seconds, looked at every millisecond.
  EXPECT_EQ(ReadAll(clock, *paced.line, kBaud, 1, 1, 10000), -1);

  paced.end->Put(std::string(1029, 'x'));
  EXPECT_EQ(ReadAll(clock, *paced.line, kBaud, 1029, 1), 894);
}

// A reader's wait for input on the paced line (the port's idle pass): with bytes on the wire
// it sleeps until the tick that carries the next one, never longer than the cap.
TEST(PacedLineTest, AWaitWithBytesOnTheWireEndsAtTheTickThatCarriesTheNextOne) {
  const struct {
    std::uint32_t baud, capMs, sleptMs;
  } cases[] = {
      {300, 100, 34},  // a byte every 33.3 ms
      {300, 10, 10},
      {115200, 10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " bit/s, cap " << c.capMs);
    FakeClock clock(1000);
    Paced paced = MakeLine(c.baud);
    paced.end->Put("xy");
    DWORD errors = 0;
    platform::COMSTAT stat;
    ASSERT_TRUE(paced.line->ClearError(errors, stat));
    ASSERT_EQ(stat.cbInQue, 0u);
    paced.line->WaitForInput(c.capMs, 1);
    EXPECT_EQ(clock.Sleeps(), std::vector<std::uint32_t>{c.sleptMs});
  }
}

// A wait on a quiet line ends when bytes come in; the line carries them from then on, not
// from when the wait began.
TEST(PacedLineTest, BytesThatEndAWaitComeInAtTheLineRateFromTheirArrival) {
  constexpr std::uint32_t kBaud = 11520;
  FakeClock clock(1000);
  Paced paced = MakeLine(kBaud);
  DWORD errors = 0;
  platform::COMSTAT stat;
  ASSERT_TRUE(paced.line->ClearError(errors, stat));
  paced.end->onWait = [&clock](LineEnd& end) {
    clock.Advance(8);  // the wait lasted 8 ms, then the packet came
    end.Put(std::string(1029, 'x'));
  };
  paced.line->WaitForInput(10, 1);
  paced.end->onWait = nullptr;
  EXPECT_EQ(ReadAll(clock, *paced.line, kBaud, 1029, 1), 894);
}

}  // namespace
}  // namespace sim_test
