// simulate: runs seeded simulated updates and transfers (see run.h) and tallies how they
// ended. `simulate N [--seed S] [-j K]` runs the seeds S to S + N - 1 in K worker processes
// (a worker that hangs or crashes is replaced, and its seed counted); `simulate 1 --seed S
// --trace` replays one seed in this process and shows every byte on the line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/simulation/run.h"

namespace {

using namespace simulation;
namespace fs = std::filesystem;

constexpr int kExitUsage = 2;
// A worker that says nothing for this long is taken for hung in one run.
constexpr int kWorkerSilenceMs = 600000;

struct Options {
  std::uint64_t runs = 0;
  std::uint64_t firstSeed = 1;
  unsigned jobs = 1;
  bool trace = false;
  std::uint64_t traceBytes = 24;
  bool digests = false;  // print every run's digest (to compare replays)
  bool all = false;      // print every run's end, with its plan
  // The scanner's receiver in updates: drawn per seed (empty), or always this one.
  std::string receiver;
  // The completion table: this many runs per cell (0: not the table).
  std::uint64_t tableRuns = 0;
  // Internal: this process is a worker running seeds first, first + stride, ...
  bool worker = false;
  std::uint64_t stride = 1;
  fs::path workFolder;
};

std::optional<std::uint64_t> Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return {};
  return std::stoull(text);
}

const char* kUsage =
    "usage: simulate N [--seed S] [-j K] [--receiver written|ours] [--trace] [--trace-bytes B] [--digests] [--all]\n"
    "       simulate --table R [-j K]\n"
    "  runs N simulated updates and transfers, seeds S (default 1) to S + N - 1, in K worker processes;\n"
    "  the scanner's receiver of an update is drawn per seed (as written or ours) unless --receiver says;\n"
    "  --table: R runs of each cell of the completion table (fault rates, kinds, sizes, lines; ours->ours\n"
    "  and ours->the scanner's receiver as written), and the table\n";

std::optional<Options> Parse(int argc, char** argv, std::string& error) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  bool haveRuns = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> std::optional<std::uint64_t> {
      if (i + 1 >= args.size()) {
        error = std::string(what) + " needs a number";
        return {};
      }
      auto n = Number(args[++i]);
      if (!n) error = std::string(what) + " needs a number, not '" + args[i] + "'";
      return n;
    };
    if (a == "--seed") {
      auto n = value("--seed");
      if (!n) return {};
      o.firstSeed = *n;
    } else if (a == "-j" || a == "--jobs") {
      auto n = value("-j");
      if (!n) return {};
      if (*n < 1 || *n > 64) {
        error = "-j takes 1 to 64";
        return {};
      }
      o.jobs = static_cast<unsigned>(*n);
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--trace-bytes") {
      auto n = value("--trace-bytes");
      if (!n) return {};
      o.trace = true;
      o.traceBytes = *n;
    } else if (a == "--receiver") {
      if (i + 1 >= args.size() || (args[i + 1] != "written" && args[i + 1] != "ours")) {
        error = "--receiver takes written or ours";
        return {};
      }
      o.receiver = args[++i];
    } else if (a == "--table") {
      auto n = value("--table");
      if (!n) return {};
      if (*n < 1) {
        error = "--table needs at least 1 run a cell";
        return {};
      }
      o.tableRuns = *n;
    } else if (a == "--digests") {
      o.digests = true;
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--worker") {
      o.worker = true;
    } else if (a == "--stride") {
      auto n = value("--stride");
      if (!n) return {};
      o.stride = std::max<std::uint64_t>(*n, 1);
    } else if (a == "--work") {
      if (i + 1 >= args.size()) {
        error = "--work needs a folder";
        return {};
      }
      o.workFolder = args[++i];
    } else if (!haveRuns && Number(a)) {
      o.runs = *Number(a);
      haveRuns = true;
    } else {
      error = "unknown argument '" + a + "'";
      return {};
    }
  }
  if (o.tableRuns != 0 && !haveRuns) {
    // The whole table; with N, only the table's seeds S to S + N - 1 (a replay).
    o.runs = TableCells().size() * o.tableRuns;
    o.firstSeed = 0;
    return o;
  }
  if (!haveRuns || o.runs == 0) {
    error = "how many runs?";
    return {};
  }
  return o;
}

char Letter(Verdict v) {
  switch (v) {
    case Verdict::Completed: return 'c';
    case Verdict::FailedCleanly: return 'f';
    case Verdict::Wrong: return 'w';
    case Verdict::Hung: return 'h';
    case Verdict::ScannerReceiverFault: return 'r';
  }
  return '?';
}

// The plan of a seed: drawn from it, or (for the table) run seed % R of cell seed / R.
RunPlan PlanOf(const Options& o, std::uint64_t seed) {
  if (o.tableRuns != 0) {
    static const std::vector<TableCell> cells = TableCells();
    return TablePlan(cells.at(seed / o.tableRuns), seed % o.tableRuns);
  }
  RunPlan plan = DrawPlan(seed);
  if (!o.receiver.empty()) {
    plan.scanner.receiver =
        o.receiver == "written" ? kestrel_sim::ScannerReceiver::Written : kestrel_sim::ScannerReceiver::Ours;
  }
  return plan;
}

// One line per run on standard output: "run SEED LETTER DIGEST DETAIL", and for a wrong or
// hung run the plan too. A hung run leaves its fibers where they stopped: the worker ends.
int Work(const Options& o) {
  fs::create_directories(o.workFolder);
  for (std::uint64_t i = 0; i < o.runs; ++i) {
    const std::uint64_t seed = o.firstSeed + i * o.stride;
    const RunPlan plan = PlanOf(o, seed);
    const RunResult r = RunOne(plan, RunSettings{o.workFolder, {}});
    std::cout << "run " << seed << ' ' << (r.senderMisled ? 'm' : Letter(r.verdict)) << ' ' << r.digest << ' ' << r.calls << ' '
              << r.virtualMs << ' ' << static_cast<int>(plan.kind) << ' ' << r.detail;
    std::cout << " [" << plan.Describe() << "]";
    std::cout << std::endl;
    if (r.verdict == Verdict::Hung) std::_Exit(3);
  }
  fs::remove_all(o.workFolder);
  return 0;
}

// One seed here, with what it does.
int ReplayOne(const Options& o) {
  const fs::path folder = fs::temp_directory_path() / ("kestrel-simulate-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const RunPlan plan = PlanOf(o, o.firstSeed);
  std::cout << "simulate: seed " << o.firstSeed << ": " << plan.Describe() << std::endl;
  TraceSink trace;
  if (o.trace) trace = [](const std::string& line) { std::cout << "  " << line << "\n"; };
  const RunResult r = RunOne(plan, RunSettings{folder, trace, static_cast<std::size_t>(o.traceBytes)});
  fs::remove_all(folder);
  std::cout << "simulate: seed " << o.firstSeed << " " << VerdictName(r.verdict) << ": " << r.detail << " ("
            << r.calls << " platform calls, " << r.switches << " turns, " << r.virtualMs << " ms of virtual time";
  if (o.digests) std::cout << ", digest " << r.digest;
  std::cout << ")" << std::endl;
  const bool ok = r.verdict == Verdict::Completed || r.verdict == Verdict::FailedCleanly;
  std::cout << "simulate: 1 runs: " << (r.verdict == Verdict::Completed) << " completed, "
            << (r.verdict == Verdict::FailedCleanly) << " failed cleanly, " << (r.verdict == Verdict::Wrong)
            << " wrong, " << (r.verdict == Verdict::Hung) << " hung" << std::endl;
  return ok ? 0 : 1;
}

// The tally of a campaign, fed by the workers' reader threads.
struct Tally {
  std::mutex mutex;
  std::uint64_t completed = 0, failed = 0, wrong = 0, hung = 0;
  std::vector<std::uint64_t> misled;  // failed, with the sender completed (see RunResult)
  std::vector<std::uint64_t> receiverFaults;  // wrong at the scanner's receiver as written
  // The table: per cell, runs completed and runs.
  std::vector<std::uint64_t> cellCompleted, cellRuns;
  std::uint64_t tableRuns = 0;
  std::uint64_t byKind[3] = {0, 0, 0};
  std::uint64_t calls = 0;
  std::uint64_t virtualMs = 0;
  std::vector<std::string> findings;

  void Finding(const std::string& text) {
    findings.push_back(text);
    std::cout << "simulate: " << text << std::endl;
  }
};

std::string g_replayOptions;  // what a replay needs besides the seed (--table R, --receiver X)

std::string ReplayCommand(std::uint64_t seed) {
  return "./x simulate 1 --seed " + std::to_string(seed) + g_replayOptions + " --trace";
}

// Seeds a worker runs before a fresh one takes over: a bound on whatever one process might pile
// up over hundreds of thousands of runs. (The toolkit's windows no longer do: a destroyed
// window's record is freed, and a stale handle names no window by its generation.)
constexpr std::uint64_t kRunsPerWorker = 20000;

// Runs the seeds first, first + stride, ... (count of them) in workers, one after the other
// (a fresh one every kRunsPerWorker seeds, or when a worker dies); every run is counted.
void Drive(const std::string& self, const fs::path& folder, std::uint64_t first, std::uint64_t count,
           std::uint64_t stride, bool digests, bool all, const std::vector<std::string>& planOptions, Tally& tally) {
  std::uint64_t done = 0;
  int workerNumber = 0;
  while (done < count) {
    const std::uint64_t from = first + done * stride;
    const std::uint64_t chunkEnd = done + std::min(count - done, kRunsPerWorker);
    platform::ChildProcess child;
    const fs::path work = folder / ("w" + std::to_string(first) + "-" + std::to_string(workerNumber++));
    std::vector<std::string> argv = {self, "--worker", std::to_string(chunkEnd - done), "--seed", std::to_string(from),
                                     "--stride", std::to_string(stride), "--work", work.string()};
    argv.insert(argv.end(), planOptions.begin(), planOptions.end());
    if (!child.Start(argv)) {
      std::lock_guard lock(tally.mutex);
      tally.Finding("cannot start a worker: " + child.Error());
      tally.wrong += count - done;
      return;
    }
    auto lastLine = std::chrono::steady_clock::now();
    std::optional<int> status;
    for (;;) {
      std::optional<std::string> line = child.ReadLine(1000);
      if (!line) {
        status = child.Wait(0);
        if (status) {
          // Lines written just before the end.
          while ((line = child.ReadLine(0))) {
          }
          break;
        }
        if (std::chrono::steady_clock::now() - lastLine > std::chrono::milliseconds(kWorkerSilenceMs)) {
          child.Terminate(100);
          status = -1;
          break;
        }
        continue;
      }
      lastLine = std::chrono::steady_clock::now();
      std::istringstream in(*line);
      std::string word, detail;
      std::uint64_t seed = 0, digest = 0, calls = 0, vms = 0;
      char letter = 0;
      int kind = 0;
      in >> word >> seed >> letter >> digest >> calls >> vms >> kind;
      std::getline(in, detail);
      if (word != "run") continue;
      ++done;
      std::lock_guard lock(tally.mutex);
      if (tally.tableRuns != 0 && seed / tally.tableRuns < tally.cellRuns.size()) {
        ++tally.cellRuns[seed / tally.tableRuns];
        if (letter == 'c') ++tally.cellCompleted[seed / tally.tableRuns];
      }
      tally.calls += calls;
      tally.virtualMs += vms;
      if (kind >= 0 && kind < 3) ++tally.byKind[kind];
      if (digests) std::cout << "simulate: seed " << seed << " digest " << digest << std::endl;
      if (all) std::cout << "simulate: seed " << seed << " " << letter << detail << std::endl;
      switch (letter) {
        case 'c': ++tally.completed; break;
        case 'f': ++tally.failed; break;
        case 'm':
          ++tally.failed;
          tally.misled.push_back(seed);
          break;
        case 'r': tally.receiverFaults.push_back(seed); break;
        case 'w':
          ++tally.wrong;
          tally.Finding("seed " + std::to_string(seed) + " WRONG:" + detail + "\n  replay: " + ReplayCommand(seed));
          break;
        case 'h':
          ++tally.hung;
          tally.Finding("seed " + std::to_string(seed) + " HUNG:" + detail + "\n  replay: " + ReplayCommand(seed));
          break;
      }
    }
    if (done < chunkEnd && status && *status != 3) {
      // Died in the middle of a run (a crash, or silence): that run is a finding.
      const std::uint64_t seed = first + done * stride;
      ++done;
      std::lock_guard lock(tally.mutex);
      if (*status == -1) {
        ++tally.hung;
        tally.Finding("seed " + std::to_string(seed) + " HUNG: the worker said nothing for " +
                      std::to_string(kWorkerSilenceMs / 1000) + " s\n  replay: " + ReplayCommand(seed));
      } else {
        ++tally.wrong;
        tally.Finding("seed " + std::to_string(seed) + " WRONG: the worker ended with status " +
                      std::to_string(*status) + "\n  replay: " + ReplayCommand(seed));
      }
    }
  }
}

// The completion table in Markdown: per fault rate, kinds, size and line, the share of runs
// completed for each pairing, with the ceiling five tries per packet allow.
void PrintTable(const Tally& tally) {
  const std::vector<TableCell> cells = TableCells();
  std::printf("\n| byte-fault rate | faults | size | line | ours->ours | ours->written (update) | ceiling |\n"
              "|---|---|---|---|---:|---:|---:|\n");
  for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
    const TableCell& c = cells[i];
    auto share = [&](std::size_t k) {
      char text[64];
      std::snprintf(text, sizeof text, "%.1f %% (%llu/%llu)",
                    tally.cellRuns[k] ? 100.0 * tally.cellCompleted[k] / tally.cellRuns[k] : 0.0,
                    static_cast<unsigned long long>(tally.cellCompleted[k]),
                    static_cast<unsigned long long>(tally.cellRuns[k]));
      return std::string(text);
    };
    std::printf("| %g | %s | %u KiB | %s | %s | %s | %.1f %% |\n", c.perMillion / 1e6,
                c.faults == TableFaults::Drop ? "drop" : c.faults == TableFaults::Corrupt ? "corrupt" : "drop + corrupt",
                c.size / 1024, c.paceBaud == 0 ? "unpaced" : std::to_string(c.paceBaud).c_str(), share(i).c_str(),
                share(i + 1).c_str(), 100 * c.Ceiling());
  }
  std::printf("\n");
}

int Campaign(const Options& o, const std::string& self) {
  const fs::path folder = fs::temp_directory_path() / ("kestrel-simulate-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const auto start = std::chrono::steady_clock::now();
  Tally tally;
  std::vector<std::string> planOptions;
  if (o.tableRuns != 0) {
    planOptions = {"--table", std::to_string(o.tableRuns)};
    tally.tableRuns = o.tableRuns;
    tally.cellRuns.assign(TableCells().size(), 0);
    tally.cellCompleted.assign(TableCells().size(), 0);
  }
  if (!o.receiver.empty()) planOptions.insert(planOptions.end(), {"--receiver", o.receiver});
  for (const std::string& option : planOptions) g_replayOptions += " " + option;
  std::vector<std::thread> drivers;
  const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(o.jobs, o.runs));
  for (unsigned k = 0; k < jobs; ++k) {
    const std::uint64_t count = o.runs / jobs + (k < o.runs % jobs ? 1 : 0);
    drivers.emplace_back(Drive, self, folder, o.firstSeed + k, count, jobs, o.digests, o.all, std::cref(planOptions),
                         std::ref(tally));
  }
  // A line on stderr now and then, for long campaigns.
  std::atomic<bool> finished{false};
  std::thread progress([&] {
    auto last = std::chrono::steady_clock::now();
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::seconds(60)) continue;
      last = now;
      std::lock_guard lock(tally.mutex);
      const std::uint64_t done = tally.completed + tally.failed + tally.wrong + tally.hung;
      std::fprintf(stderr, "simulate: %llu of %llu runs, %llu wrong, %llu hung, %.0f min\n",
                   static_cast<unsigned long long>(done), static_cast<unsigned long long>(o.runs),
                   static_cast<unsigned long long>(tally.wrong), static_cast<unsigned long long>(tally.hung),
                   std::chrono::duration<double>(now - start).count() / 60);
    }
  });
  for (std::thread& t : drivers) t.join();
  finished = true;
  progress.join();
  fs::remove_all(folder);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("simulate: %llu updates, %llu sends, %llu receives in %.1f s with %u workers (%.0f runs a minute); "
              "%.1f million platform calls, %.1f hours of virtual time\n",
              static_cast<unsigned long long>(tally.byKind[0]), static_cast<unsigned long long>(tally.byKind[1]),
              static_cast<unsigned long long>(tally.byKind[2]), seconds, jobs, o.runs / seconds * 60,
              tally.calls / 1e6, tally.virtualMs / 3.6e6);
  if (!tally.misled.empty()) {
    std::sort(tally.misled.begin(), tally.misled.end());
    std::string seeds;
    for (std::size_t i = 0; i < tally.misled.size() && i < 20; ++i) seeds += " " + std::to_string(tally.misled[i]);
    if (tally.misled.size() > 20) seeds += " ...";
    std::printf("simulate: %zu of the clean failures are bare transfers whose sender completed on an ACK that the "
                "receiver did not send for its EOT (seeds%s)\n",
                tally.misled.size(), seeds.c_str());
  }
  if (!tally.receiverFaults.empty()) {
    std::sort(tally.receiverFaults.begin(), tally.receiverFaults.end());
    std::string seeds;
    for (std::size_t i = 0; i < tally.receiverFaults.size() && i < 20; ++i) {
      seeds += " " + std::to_string(tally.receiverFaults[i]);
    }
    if (tally.receiverFaults.size() > 20) seeds += " ...";
    std::printf("simulate: %zu updates ended with a wrong image that the scanner's receiver as written took from a "
                "sender that sent every packet right: its own faults, not counted below (seeds%s)\n",
                tally.receiverFaults.size(), seeds.c_str());
  }
  if (tally.tableRuns != 0) PrintTable(tally);
  std::printf("simulate: %llu runs: %llu completed, %llu failed cleanly, %llu wrong, %llu hung\n",
              static_cast<unsigned long long>(o.runs), static_cast<unsigned long long>(tally.completed),
              static_cast<unsigned long long>(tally.failed), static_cast<unsigned long long>(tally.wrong),
              static_cast<unsigned long long>(tally.hung));
  std::fflush(stdout);
  return tally.wrong == 0 && tally.hung == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> o = Parse(argc, argv, error);
  if (!o) {
    std::cerr << "simulate: " << error << "\n" << kUsage;
    return kExitUsage;
  }
  try {
    if (o->worker) return Work(*o);
    if (o->runs == 1) return ReplayOne(*o);
    return Campaign(*o, fs::canonical("/proc/self/exe").string());
  } catch (const std::exception& e) {
    std::cerr << "simulate: " << e.what() << std::endl;
    return 1;
  }
}
