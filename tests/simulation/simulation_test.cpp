// The simulation's own checks: its turns and virtual time, that a seed is a complete and
// replayable run, and the seeds that once found a fault (each mended, and its mechanism
// pinned by a unit test of the transfers).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/simulation/run.h"
#include "tests/simulation/turns.h"

namespace simulation {
namespace {

namespace fs = std::filesystem;

struct WorkFolder {
  WorkFolder() { fs::create_directories(path); }
  ~WorkFolder() { fs::remove_all(path); }
  fs::path path = fs::temp_directory_path() / ("kestrel-simulation-test-" + std::to_string(std::random_device{}()));
};

// ---- Turns and time ------------------------------------------------------------------------

// Two sides that note what they see: each polls an empty line `polls` times.
std::vector<std::pair<int, std::uint32_t>> PollingTrace(std::uint64_t seed) {
  TurnSettings settings;
  settings.seed = seed;
  settings.longestTurn = 4;
  Turns turns(settings);
  std::vector<std::pair<int, std::uint32_t>> seen;
  auto side = [&](int id) {
    return [&, id] {
      for (int i = 0; i < 50; ++i) {
        seen.emplace_back(id, platform::timeGetTime());
        turns.Called();
        turns.Polled(i % 3 == 0);
      }
    };
  };
  EXPECT_EQ(turns.Run(side(0), side(1)), Turns::End::Finished);
  return seen;
}

TEST(SimulationTurns, TheSameSeedGivesTheSameOrderOfEventsAndTimes) {
  const auto a = PollingTrace(7);
  EXPECT_EQ(PollingTrace(7), a);
  EXPECT_NE(PollingTrace(8), a);
  // Both sides took turns.
  int switches = 0;
  for (std::size_t i = 1; i < a.size(); ++i) switches += a[i].first != a[i - 1].first ? 1 : 0;
  EXPECT_GT(switches, 10);
}

TEST(SimulationTurns, TimePassesWhileBothSidesWaitAndASleeperWakesOnTime) {
  TurnSettings settings;
  settings.startTick = 0xFFFFFFFFu - 500;  // across the wrap of the tick counter
  Turns turns(settings);
  std::uint32_t slept = 0;
  std::uint32_t waited = 0;
  const Turns::End end = turns.Run(
      [&] {
        const std::uint32_t start = platform::timeGetTime();
        platform::Sleep(2000);
        slept = platform::timeGetTime() - start;
      },
      [&] {
        // A wait of 15 s on a quiet line ends in far fewer than 15000 passes.
        const std::uint32_t start = platform::timeGetTime();
        int passes = 0;
        while (platform::timeGetTime() - start <= 15000) {
          turns.Polled(false);
          ++passes;
        }
        waited = platform::timeGetTime() - start;
        EXPECT_LT(passes, 3000);
      });
  EXPECT_EQ(end, Turns::End::Finished);
  EXPECT_GE(slept, 2000u);
  EXPECT_LT(slept, 2010u);
  EXPECT_GT(waited, 15000u);
  EXPECT_LT(waited, 15200u);
}

TEST(SimulationTurns, ASideThatNeverEndsHangsTheRunAtTheBound) {
  TurnSettings settings;
  settings.callBound = 100000;
  Turns turns(settings);
  const Turns::End end = turns.Run(
      [&] {
        for (;;) turns.Polled(false);
      },
      [] {});
  EXPECT_EQ(end, Turns::End::Hung);
  EXPECT_TRUE(turns.Calls() > settings.callBound || turns.ElapsedUs() / 1000 > settings.timeBoundMs);
}

// ---- Whole runs -----------------------------------------------------------------------------

TEST(SimulationRuns, ASeedIsACompleteRunThatReplaysExactly) {
  // Forward, then backward: nothing a run leaves behind in the process may change another.
  WorkFolder work;
  std::vector<std::uint64_t> forward;
  std::vector<std::uint64_t> kinds(3, 0);
  std::vector<std::uint64_t> receivers(2, 0);
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const RunPlan plan = DrawPlan(seed);
    ++kinds[static_cast<int>(plan.kind)];
    if (plan.kind == RunKind::Update) ++receivers[static_cast<int>(plan.scanner.receiver)];
    forward.push_back(RunOne(plan, RunSettings{work.path, {}}).digest);
  }
  for (std::uint64_t seed = 60; seed >= 1; --seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_EQ(RunOne(DrawPlan(seed), RunSettings{work.path, {}}).digest, forward[seed - 1]);
  }
  for (std::uint64_t n : kinds) EXPECT_GT(n, 0u) << "every kind of run is in the first seeds";
  for (std::uint64_t n : receivers) EXPECT_GT(n, 0u) << "both receivers of the scanner are in the first seeds";
}

TEST(SimulationRuns, SeedsThatOnceFoundAFaultEndCompletedOrCleanlyFailed) {
  // Each seed, with what it found when it was first run (and the mend):
  const std::pair<std::uint64_t, const char*> seeds[] = {
      {24524, "update cut short by a packet: a doubled ACK put the sender one packet ahead, and the "
              "receiver's purge before its ACK threw that packet away (bytes behind a packet refuse it)"},
      {39286, "the same, another order of events"},
      {42033, "the same, with the packet that came behind a repeat thrown away by the purge"},
      {45550, "an update whose packet had a byte put in by the line passed its CRC (bytes behind)"},
      {70647, "an image of EOT bytes: the data of a packet whose start was lost taken for EOTs (a lone EOT)"},
      {85422, "a send cut short by a packet, as 24524"},
      {94717, "as 24524"},
      {8182, "a sender completed on the late ACK of a resent packet (late answers let pass before the EOT)"},
      {5483, "a sender completed although the receiver had nothing: an EOT before any packet was acknowledged"},
      {13049, "a sender completed on an ACK the line put in front of the receiver's NAK (not with a NAK behind it)"},
      {1149391, "a send cut short at 11520 bit/s: two packets' start bytes lost, their block numbers 4 came alone "
                "and were taken for the EOT and its repeat (an EOT is refused twice)"},
  };
  WorkFolder work;
  for (const auto& [seed, found] : seeds) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << found);
    // They found faults of the program's own receiver, on the scanner's side then.
    RunPlan plan = DrawPlan(seed);
    plan.scanner.receiver = kestrel_sim::ScannerReceiver::Ours;
    const RunResult r = RunOne(plan, RunSettings{work.path, {}});
    EXPECT_TRUE(r.verdict == Verdict::Completed || r.verdict == Verdict::FailedCleanly) << r.detail;
  }
}

}  // namespace
}  // namespace simulation
