// The faulty line on the fake clock: the faults follow from the seed alone, come at the rate
// asked for, are of the kinds asked for, and happen in both directions; an inactive line
// passes every byte untouched.
#include "tools/kestrel-sim/faulty_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fake/fake_clock.h"
#include "tests/integration/sim/line_end.h"

namespace soak_test {
namespace {

using kestrel_sim::FaultSettings;
using kestrel_sim::FaultyLine;
using platform::DWORD;
using platform::fake::FakeClock;
using sim_test::LineEnd;

enum class Direction { In, Out };

// A line over an in-memory far end, with faults on while `*active`.
struct Faulty {
  LineEnd* end;
  std::unique_ptr<FaultyLine> line;
};

Faulty MakeLine(const FaultSettings& settings, const bool* active = nullptr) {
  auto end = std::make_unique<LineEnd>();
  LineEnd* raw = end.get();
  return {raw, std::make_unique<FaultyLine>(std::move(end), settings,
                                            [active] { return active == nullptr || *active; })};
}

// Random bytes that a seed fixes.
std::string Bytes(std::size_t n, unsigned seed) {
  kestrel_sim::FaultDice dice(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(dice.Below(256));
  return bytes;
}

// Takes everything the line lets through as the port object reads (the waiting count, then
// that many), in reads of at most `piece` bytes, the clock moving 1 ms between looks, until
// nothing more comes for `quietMs`.
std::string ReadThrough(FakeClock& clock, FaultyLine& line, DWORD piece, std::uint32_t quietMs = 6000) {
  std::string got;
  std::uint32_t quiet = 0;
  while (quiet < quietMs) {
    DWORD errors = 0;
    platform::COMSTAT stat;
    EXPECT_TRUE(line.ClearError(errors, stat));
    std::string buffer(std::min(stat.cbInQue, piece), '\0');
    DWORD read = 0;
    EXPECT_TRUE(line.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), static_cast<DWORD>(buffer.size()), read));
    EXPECT_EQ(read, buffer.size()) << "the line said more was waiting than it gave";
    got.append(buffer, 0, read);
    quiet = read == 0 ? quiet + 1 : 0;
    clock.Advance(1);
  }
  return got;
}

// What comes out of the far side of the line when `bytes` go in from one side, in pieces of
// `piece` bytes.
std::string Pass(FakeClock& clock, Faulty& faulty, Direction direction, const std::string& bytes, DWORD piece) {
  if (direction == Direction::In) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) faulty.end->Put(bytes.substr(at, piece));
    return ReadThrough(clock, *faulty.line, piece);
  }
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string part = bytes.substr(at, piece);
    DWORD written = 0;
    EXPECT_TRUE(faulty.line->Write(reinterpret_cast<const std::uint8_t*>(part.data()),
                                   static_cast<DWORD>(part.size()), written));
    EXPECT_EQ(written, part.size());
  }
  return faulty.end->received;
}

FaultSettings Settings(std::uint32_t perMillion, std::uint64_t seed, std::uint32_t kinds = kestrel_sim::kAllFaults) {
  FaultSettings s;
  s.perMillion = perMillion;
  s.seed = seed;
  s.kinds = kinds;
  s.maxDelayMs = 50;
  return s;
}

class FaultyLineTest : public ::testing::TestWithParam<Direction> {};

TEST_P(FaultyLineTest, TheSameSeedGivesTheSameFaultsHoweverTheBytesAreCut) {
  const std::string bytes = Bytes(20000, 7);
  FakeClock clock;
  Faulty a = MakeLine(Settings(5000, 42));
  Faulty b = MakeLine(Settings(5000, 42));
  Faulty other = MakeLine(Settings(5000, 43));
  const std::string throughA = Pass(clock, a, GetParam(), bytes, 1029);
  EXPECT_NE(throughA, bytes);
  EXPECT_EQ(Pass(clock, b, GetParam(), bytes, 97), throughA);
  EXPECT_NE(Pass(clock, other, GetParam(), bytes, 1029), throughA);
  EXPECT_EQ(a.line->FaultsMet(), b.line->FaultsMet());
}

TEST_P(FaultyLineTest, EachKindOfFaultDoesWhatItSaysAtTheRateAskedFor) {
  constexpr std::size_t kBytes = 200000;
  constexpr std::uint32_t kPerMillion = 10000;  // 1 %: about 2000 faults
  const std::string bytes = Bytes(kBytes, 3);
  const struct {
    const char* name;
    std::uint32_t kind;
    long lengthChange;  // per fault
  } cases[] = {
      {"corrupt", kestrel_sim::kCorrupt, 0},
      {"drop", kestrel_sim::kDrop, -1},
      {"duplicate", kestrel_sim::kDuplicate, +1},
      {"delay", kestrel_sim::kDelay, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    Faulty faulty = MakeLine(Settings(kPerMillion, 11, c.kind));
    const std::uint32_t start = clock.Peek();
    const std::string out = Pass(clock, faulty, GetParam(), bytes, 1029);
    const long faults = static_cast<long>(faulty.line->FaultsMet());
    EXPECT_NEAR(faults, 2000, 200);
    EXPECT_EQ(static_cast<long>(out.size()) - static_cast<long>(kBytes), c.lengthChange * faults);
    if (c.kind == kestrel_sim::kCorrupt) {
      long differing = 0;
      for (std::size_t i = 0; i < kBytes; ++i) differing += out[i] != bytes[i];
      EXPECT_EQ(differing, faults);
    }
    if (c.kind == kestrel_sim::kDelay) {
      EXPECT_EQ(out, bytes) << "a held byte still comes, in its place";
      // Outgoing, each hold-up holds the writer; incoming, they overlap for bytes that are
      // already waiting, and the reader sees the longest.
      if (GetParam() == Direction::Out) {
        EXPECT_EQ(clock.Sleeps().size(), static_cast<std::size_t>(faults));
      }
      EXPECT_GT(clock.Peek() - start, 40u);
    }
  }
}

TEST_P(FaultyLineTest, NoFaultsWhileInactiveOrAtRateZero) {
  const std::string bytes = Bytes(50000, 5);
  FakeClock clock;
  bool active = false;
  Faulty inactive = MakeLine(Settings(1000000, 1), &active);  // every byte, once active
  EXPECT_EQ(Pass(clock, inactive, GetParam(), bytes, 1029), bytes);
  EXPECT_EQ(inactive.line->FaultsMet(), 0u);

  Faulty zero = MakeLine(Settings(0, 1));
  EXPECT_EQ(Pass(clock, zero, GetParam(), bytes, 1029), bytes);
}

bool IsInjected(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return b == 0x04 || b == 0x18 || b == 0x06 || b == 0x15 || b == 0x43;
}

TEST_P(FaultyLineTest, SignalsAreAimedAtAndMadeBurstsComeAndALineCanGoDead) {
  constexpr std::size_t kBytes = 50000;
  const std::string bytes = Bytes(kBytes, 4);
  {
    SCOPED_TRACE("replace: a byte turned into EOT, CAN, ACK, NAK or C");
    FakeClock clock;
    Faulty faulty = MakeLine(Settings(10000, 21, kestrel_sim::kReplace));
    const std::string out = Pass(clock, faulty, GetParam(), bytes, 1029);
    ASSERT_EQ(out.size(), kBytes);
    long differing = 0;
    for (std::size_t i = 0; i < kBytes; ++i) {
      if (out[i] == bytes[i]) continue;
      ++differing;
      EXPECT_TRUE(IsInjected(out[i]));
    }
    EXPECT_NEAR(differing, static_cast<long>(faulty.line->FaultsMet()), faulty.line->FaultsMet() / 20 + 2);
  }
  {
    SCOPED_TRACE("insert: such a byte put in front of one");
    FakeClock clock;
    Faulty faulty = MakeLine(Settings(10000, 22, kestrel_sim::kInsert));
    const std::string out = Pass(clock, faulty, GetParam(), bytes, 1029);
    ASSERT_EQ(out.size(), kBytes + faulty.line->FaultsMet());
    std::string kept;
    for (std::size_t i = 0, j = 0; i < out.size(); ++i) {
      if (j < kBytes && out[i] == bytes[j]) {
        kept += out[i];
        ++j;
      } else {
        EXPECT_TRUE(IsInjected(out[i]));
      }
    }
    EXPECT_EQ(kept, bytes);
  }
  {
    SCOPED_TRACE("bursts: runs of 2 to 8 bytes, all corrupted or all lost");
    FakeClock clock;
    FaultSettings settings = Settings(2000, 23, kestrel_sim::kBurst);
    settings.maxBurst = 8;
    Faulty faulty = MakeLine(settings);
    const std::string out = Pass(clock, faulty, GetParam(), bytes, 1029);
    const long lost = static_cast<long>(kBytes) - static_cast<long>(out.size());
    const long bursts = static_cast<long>(faulty.line->FaultsMet());
    EXPECT_GT(bursts, 50);
    EXPECT_GT(lost, 0);
    EXPECT_LE(lost, 8 * bursts);
  }
  {
    SCOPED_TRACE("a rate of its own for the bytes that look like signals");
    FakeClock clock;
    FaultSettings settings = Settings(0, 24, kestrel_sim::kDrop);
    settings.controlPerMillion = 1000000;
    Faulty faulty = MakeLine(settings);
    std::string expected;
    for (char c : bytes) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b != 0x01 && b != 0x02 && !IsInjected(c)) expected += c;
    }
    EXPECT_EQ(Pass(clock, faulty, GetParam(), bytes, 1029), expected);
  }
  {
    SCOPED_TRACE("a line that goes dead after 1000 bytes, however the bytes are cut");
    FakeClock clock;
    FaultSettings settings = Settings(0, 25);
    settings.cutAfterBytes = 1000;
    Faulty faulty = MakeLine(settings);
    EXPECT_EQ(Pass(clock, faulty, GetParam(), bytes, 97), bytes.substr(0, 1000));
    EXPECT_TRUE(faulty.line->Cut());
  }
}

INSTANTIATE_TEST_SUITE_P(BothDirections, FaultyLineTest, ::testing::Values(Direction::In, Direction::Out),
                         [](const auto& info) { return info.param == Direction::In ? "In" : "Out"; });

TEST(FaultyLineDelayTest, AHeldIncomingByteAndEverythingBehindItWaitForTheirTime) {
  // Every byte is held: the first one for its delay, the ones behind it no less.
  FakeClock clock(0xFFFFFFF0u);  // across the wrap of the tick counter
  FaultSettings settings = Settings(1000000, 9, kestrel_sim::kDelay);
  settings.maxDelayMs = 100;
  Faulty faulty = MakeLine(settings);
  faulty.end->Put("AB");
  DWORD errors = 0;
  platform::COMSTAT stat;
  ASSERT_TRUE(faulty.line->ClearError(errors, stat));
  EXPECT_EQ(stat.cbInQue, 0u) << "nothing may be seen before its time";
  std::string got;
  std::uint32_t waited = 0;
  while (got.size() < 2 && waited < 1000) {
    clock.Advance(1);
    ++waited;
    std::uint8_t buffer[4];
    DWORD read = 0;
    ASSERT_TRUE(faulty.line->Read(buffer, sizeof buffer, read));
    got.append(reinterpret_cast<char*>(buffer), read);
  }
  EXPECT_EQ(got, "AB");
  EXPECT_GE(waited, 1u);
  EXPECT_LE(waited, 100u);
}

// A reader's wait for input (the port's idle pass) over a held byte: it sleeps until the
// byte is due, or for the cap when that comes first, and the byte is there when it wakes.
TEST(FaultyLineDelayTest, AWaitOverAHeldByteEndsWhenTheByteIsDueOrAtTheCap) {
  for (const std::uint32_t capMs : {10u, 1000u}) {
    SCOPED_TRACE(capMs);
    FakeClock clock(0xFFFFFFF0u);  // across the wrap of the tick counter
    FaultSettings settings = Settings(1000000, 9, kestrel_sim::kDelay);
    settings.maxDelayMs = 100;
    Faulty faulty = MakeLine(settings);
    faulty.end->Put("A");
    DWORD errors = 0;
    platform::COMSTAT stat;
    ASSERT_TRUE(faulty.line->ClearError(errors, stat));
    ASSERT_EQ(stat.cbInQue, 0u);
    std::uint32_t slept = 0;
    while (stat.cbInQue == 0 && slept < 1000) {
      faulty.line->WaitForInput(capMs, 1);
      ASSERT_FALSE(clock.Sleeps().empty()) << "a wait over a held byte sleeps";
      ASSERT_LE(clock.Sleeps().back(), capMs);
      slept += clock.Sleeps().back();
      ASSERT_TRUE(faulty.line->ClearError(errors, stat));
    }
    EXPECT_EQ(stat.cbInQue, 1u);
    EXPECT_GE(slept, 1u);
    EXPECT_LE(slept, 100u);
    if (capMs == 1000u) {
      EXPECT_EQ(clock.Sleeps().size(), 1u) << "one sleep, right to the byte's time";
    }
  }
}

TEST(FaultyLineDelayTest, AHeldOutgoingByteHoldsUpTheWriteAfterWhatWentBeforeIt) {
  FakeClock clock;
  FaultSettings settings = Settings(1000000, 9, kestrel_sim::kDelay);
  settings.maxDelayMs = 100;
  Faulty faulty = MakeLine(settings);
  const std::string bytes = "XMODEM";
  DWORD written = 0;
  ASSERT_TRUE(faulty.line->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), 6, written));
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(faulty.end->received, bytes);
  EXPECT_EQ(clock.Sleeps().size(), 6u);  // one hold-up per byte, each before its byte
  for (std::uint32_t ms : clock.Sleeps()) {
    EXPECT_GE(ms, 1u);
    EXPECT_LE(ms, 100u);
  }
  ASSERT_EQ(faulty.end->pieces.size(), 6u);
}

}  // namespace
}  // namespace soak_test
