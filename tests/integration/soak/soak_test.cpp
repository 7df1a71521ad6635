// Many OS updates over a faulty line: kestrel-cli update --yes against kestrel-sim with line
// faults, each run with its own image size, fault rate (0.01 % to 1 %) and seed. Every run
// must end in one of two ways: "Update completed." with exactly the image (and its padding)
// at the scanner, or a failure message; never success with a wrong image, never a crash
// (exit status 0 or 1 only), never a run longer than the program's own time limits allow.
//
// KESTREL_SOAK_RUNS (default 12) runs, planned from KESTREL_SOAK_SEED (default 20261214),
// KESTREL_SOAK_JOBS (default 1) of them at a time, each pair of programs in a folder and port
// directory of its own; KESTREL_SOAK_MAX_SIZE the largest image (default 16384 bytes).
// `./x soak N -j K` sets them; the tally is printed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/integration/cli/cli_fixture.h"
#include "tests/integration/soak/soak_plan.h"

namespace soak_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kCompleted = "INFORMATION: Update completed.";
const std::string kUpdatingFailed = "ERROR: Updating failed.";
const std::string kDeviceMissing = "ERROR: Device not exist or device power off.";

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' ? value : fallback;
}

enum class Verdict { Completed, CleanFailure, WrongImage, Hang, Crash, Unclear };

struct Tally {
  int runs = 0, completed = 0, cleanFailures = 0, wrongImages = 0, hangs = 0, crashes = 0, unclear = 0;
  double longestSeconds = 0, totalSeconds = 0;
  std::uint32_t lowestPerMillion = 0xFFFFFFFF, highestPerMillion = 0;
};

// One update over the line the run asks for, in `folder` (with its own port directory).
Verdict RunOnce(const fs::path& folder, const SoakRun& run, double* seconds, std::string* detail) {
  const fs::path ports = folder / "ports";
  fs::create_directories(ports);
  fs::create_directories(folder / "firmware");
  const platform::ChildProcess::Environment env = {{"KESTREL_PORT_DIR", ports.string()}};
  const fs::path saved = folder / "saved.bin";
  const fs::path image = folder / "firmware" / "_ZR3QUBXI.SY3";  // the built-in name
  fs::remove(saved);
  const std::string bytes = RandomImage(run.size, run.seed);
  std::ofstream(image, std::ios::binary) << bytes;

  std::vector<std::string> simArgs = {KESTREL_SIM_PATH, "--port", "COM4", "--save", saved.string(), "--report-delay",
                                      "50", "--faults", PercentText(run.perMillion), "--seed",
                                      std::to_string(run.seed), "--fault-delay", std::to_string(run.maxDelayMs),
                                      "--fault-phase", run.everywhere ? "all" : "transfer",
                                      // Any wrong image counts against the program here, so both ends
                                      // are the program's: the scanner's own receiver takes wrong
                                      // images on such lines by its own faults (the simulation counts
                                      // those apart).
                                      "--receiver", "ours"};
  if (run.everyKind) {
    simArgs.insert(simArgs.end(), {"--fault-kinds", "all", "--fault-signals",
                                   PercentText(std::min<std::uint32_t>(run.perMillion * 10, 1000000))});
  }
  platform::ChildProcess sim;
  if (!sim.Start(simArgs, env, (folder / "sim.err").string())) {
    *detail = "the simulator did not start: " + sim.Error();
    return Verdict::Unclear;
  }
  const auto ready = sim.ReadLine(cli_test::kReadyWaitMs);
  if (!ready || !ready->starts_with("ready COM4 ")) {
    *detail = "no ready line from the simulator";
    return Verdict::Unclear;
  }

  platform::ChildProcess cli;
  const auto start = Clock::now();
  if (!cli.Start({KESTREL_CLI_PATH, "update", "--port", "COM4", "--yes", image.string()}, env,
                 (folder / "cli.err").string())) {
    *detail = "kestrel-cli did not start: " + cli.Error();
    return Verdict::Unclear;
  }
  const auto deadline = start + std::chrono::milliseconds(RunLimitMs(run.size));
  std::string out;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const auto line = cli.ReadLine(static_cast<int>(left));
    if (!line) break;
    out += *line + "\n";
  }
  const std::optional<int> status = cli.Wait(1000);
  *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sim.Terminate();
  *detail = out;
  if (!status) {
    cli.Terminate();
    return Verdict::Hang;
  }
  if (*status != 0 && *status != 1) return Verdict::Crash;
  const bool completed = out.find(kCompleted) != std::string::npos;
  const bool failed = out.find(kUpdatingFailed) != std::string::npos || out.find(kDeviceMissing) != std::string::npos;
  if (completed && !failed && *status == 0) {
    return cli_test::ReadFile(saved) == cli_test::Padded(bytes) ? Verdict::Completed : Verdict::WrongImage;
  }
  if (failed && !completed && *status == 1) return Verdict::CleanFailure;
  return Verdict::Unclear;
}

class SoakTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }

  kestrel_test::TempDir root_;
};

TEST_F(SoakTest, EveryUpdateOverAFaultyLineEndsCompleteOrCleanlyFailed) {
  const auto runs = static_cast<int>(EnvNumber("KESTREL_SOAK_RUNS", 12));
  const std::uint64_t seed = EnvNumber("KESTREL_SOAK_SEED", 20261214);
  const auto maxSize = static_cast<std::uint32_t>(EnvNumber("KESTREL_SOAK_MAX_SIZE", 16384));
  const auto jobs = static_cast<int>(std::clamp<std::uint64_t>(EnvNumber("KESTREL_SOAK_JOBS", 1), 1, 64));
  const std::vector<SoakRun> plan = PlanRuns(runs, seed, maxSize);
  std::printf("soak: %d runs from seed %llu, images of 1 to %u bytes, %d at a time\n", runs,
              static_cast<unsigned long long>(seed), maxSize, jobs);
  const auto started = Clock::now();

  Tally tally;
  std::mutex mutex;  // the tally, the output and the test's expectations
  std::atomic<std::size_t> next{0};
  auto work = [&](int job) {
    const fs::path folder = root_.path() / ("job" + std::to_string(job));
    for (std::size_t i = next++; i < plan.size(); i = next++) {
      const SoakRun& run = plan[i];
      double seconds = 0;
      std::string detail;
      fs::remove_all(folder);
      const Verdict verdict = RunOnce(folder, run, &seconds, &detail);
      std::lock_guard lock(mutex);
      ++tally.runs;
      tally.totalSeconds += seconds;
      tally.longestSeconds = std::max(tally.longestSeconds, seconds);
      tally.lowestPerMillion = std::min(tally.lowestPerMillion, run.perMillion);
      tally.highestPerMillion = std::max(tally.highestPerMillion, run.perMillion);
      const char* said = "";
      switch (verdict) {
        case Verdict::Completed: ++tally.completed; said = "completed"; break;
        case Verdict::CleanFailure: ++tally.cleanFailures; said = "failed cleanly"; break;
        case Verdict::WrongImage: ++tally.wrongImages; said = "COMPLETED WITH A WRONG IMAGE"; break;
        case Verdict::Hang: ++tally.hangs; said = "DID NOT END IN TIME"; break;
        case Verdict::Crash: ++tally.crashes; said = "CRASHED"; break;
        case Verdict::Unclear: ++tally.unclear; said = "ENDED UNCLEARLY"; break;
      }
      std::printf("run %zu: %s: %s in %.1f s\n", i + 1, Describe(run).c_str(), said, seconds);
      std::fflush(stdout);
      const bool clean = verdict == Verdict::Completed || verdict == Verdict::CleanFailure;
      EXPECT_TRUE(clean) << "run " << i + 1 << " (" << Describe(run) << ") " << said << "; output:\n" << detail;
    }
  };
  std::vector<std::thread> threads;
  for (int job = 0; job < jobs; ++job) threads.emplace_back(work, job);
  for (std::thread& t : threads) t.join();

  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("soak tally: runs %d, fault rates %s %% to %s %%, successes %d, clean failures %d, "
              "wrong images %d, hangs %d, crashes %d, unclear %d; %.1f s a run on average, longest %.1f s; "
              "%.0f s in all, %d at a time\n",
              tally.runs, PercentText(tally.lowestPerMillion).c_str(), PercentText(tally.highestPerMillion).c_str(),
              tally.completed, tally.cleanFailures, tally.wrongImages, tally.hangs, tally.crashes, tally.unclear,
              tally.runs ? tally.totalSeconds / tally.runs : 0.0, tally.longestSeconds, wall, jobs);
}

}  // namespace
}  // namespace soak_test
