#include "tests/integration/soak/soak_plan.h"

#include <cmath>
#include <cstdio>

#include "tools/kestrel-sim/faulty_line.h"
#include "xmodem/Protocol.h"

namespace soak_test {
namespace {

// The program's limits, from the version check to the end of the report watch.
constexpr std::uint32_t kVersionCheckMs = 5 * 300;  // five tries of the 300 ms reply window
constexpr std::uint32_t kReportWatchMs = 15000;
// Starting both programs, opening the port, a loaded machine.
constexpr std::uint32_t kStartUpRoomMs = 20000;

constexpr double kLowestPerMillion = 100;     // 0.01 %
constexpr double kHighestPerMillion = 10000;  // 1 %

}  // namespace

std::vector<SoakRun> PlanRuns(int count, std::uint64_t seed, std::uint32_t maxSize) {
  kestrel_sim::FaultDice dice(seed);
  std::vector<SoakRun> runs;
  for (int i = 0; i < count; ++i) {
    SoakRun run;
    run.size = 1 + dice.Below(std::max<std::uint32_t>(maxSize, 1));
    // Evenly on a log scale: as many runs near 0.01 % as near 1 %.
    const double share = static_cast<double>(dice.Below(1000001)) / 1000000.0;
    run.perMillion = static_cast<std::uint32_t>(
        std::lround(kLowestPerMillion * std::pow(kHighestPerMillion / kLowestPerMillion, share)));
    run.seed = static_cast<std::uint32_t>(dice.Next());
    // Mostly short hold-ups; now and then one longer than the sender waits for an answer.
    run.maxDelayMs = dice.Below(4) == 0 ? 4000 : 500;
    run.everywhere = i % 5 == 4;
    run.everyKind = i % 2 == 1;
    runs.push_back(run);
  }
  return runs;
}

std::uint32_t RunLimitMs(std::uint32_t size) {
  xmodem::ImageLayout layout;
  xmodem::LayOutImage(size, &layout);
  const std::uint32_t perPacketMs = xmodem::kSendAttempts * xmodem::kAnswerWait;
  // The sender lets late answers pass before its EOT for at most one answer wait.
  return kVersionCheckMs + xmodem::kStartRequestWait + (layout.dwBlocks + 1) * perPacketMs + xmodem::kAnswerWait +
         xmodem::kCancelPause + kReportWatchMs + kStartUpRoomMs;
}

std::string RandomImage(std::uint32_t size, std::uint32_t seed) {
  kestrel_sim::FaultDice dice(seed ^ 0x5A5A5A5Au);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(dice.Below(256));
  return bytes;
}

std::string PercentText(std::uint32_t perMillion) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%04u", perMillion / 10000, perMillion % 10000);
  return text;
}

std::string Describe(const SoakRun& run) {
  char text[200];
  std::snprintf(text, sizeof text, "%u bytes, faults %s %%%s, seed %u, hold-ups up to %u ms, faults in %s", run.size,
                PercentText(run.perMillion).c_str(), run.everyKind ? " of every kind" : "", run.seed, run.maxDelayMs,
                run.everywhere ? "all" : "transfer");
  return text;
}

}  // namespace soak_test
