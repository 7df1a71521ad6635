// kestrel-sim: a simulated ZR3 scanner on a pseudo-terminal, linked as a COM port in the port
// directory, so that the program (or a test) can update it exactly as it updates a real one.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/posix/process_priority.h"
#include "platform/posix/pseudo_terminal.h"
#include "serial/SerialComm.h"
#include "tools/kestrel-sim/cable.h"
#include "tools/kestrel-sim/plug_options.h"
#include "tools/kestrel-sim/scanner.h"
#include "tools/kestrel-sim/scanner_line.h"
#include "tools/kestrel-sim/scanner_steps.h"
#include "tools/kestrel-sim/sim_options.h"
#include "tools/kestrel-sim/usb_plug.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// After a --once update the line stays up this long before the simulator exits: a
// pseudo-terminal drops whatever its reader has not read yet when the master closes, and the
// program at the other end is still to read the last reports. Commands are answered meanwhile.
constexpr std::uint32_t kOnceLingerMs = 1000;

// How often the simulator looks whether a program that had the line is gone without giving it
// back (killed), to give it back itself, as a real device is free again when its user goes.
constexpr std::uint32_t kAbandonedLineCheckMs = 200;

// A scanner that is to leave once its version has been read after its restart leaves after
// this long all the same: nobody may ever ask.
constexpr std::uint32_t kLeaveUncheckedMs = 30000;

volatile std::sig_atomic_t g_stopRequested = 0;

// Named apart from the platform's handler: two functions of C linkage may not share a name.
extern "C" void OnSimulatorStopSignal(int) { g_stopRequested = 1; }

bool StopRequested() { return g_stopRequested != 0; }

int Fail(const std::string& message) {
  std::cerr << "kestrel-sim: " << message << std::endl;
  return kExitFailure;
}

// How one stay on the line ended.
struct SessionEnd {
  int status = kExitOk;
  bool restart = false;  // a good update: the scanner restarts (--come-back-as)
};

// Rests `ms` milliseconds; false when a stop came meanwhile.
bool RestFor(std::uint32_t ms) {
  const std::uint32_t start = platform::timeGetTime();
  while (platform::timeGetTime() - start < ms) {
    if (StopRequested()) return false;
    platform::Sleep(std::min<std::uint32_t>(50, ms - (platform::timeGetTime() - start)));
  }
  return !StopRequested();
}

// One stay of the scanner on a line: from its appearance (as a port in the port directory, or
// plugged into a system tree as a USB device) to its going.
// `comingBack`: this is its stay after a restart.
SessionEnd RunSession(const kestrel_sim::SimOptions& options, const kestrel_sim::PlugOptions& plugOptions,
                      kestrel_sim::UsbPlug* plug, bool comingBack) {
  SessionEnd end;
  std::string error;
  auto pty = platform::PseudoTerminal::Open(&error);
  if (!pty) {
    Fail("no pseudo-terminal: " + error);
    return {kExitFailure, false};
  }
  std::string where = options.port;
  if (plug == nullptr && !pty->LinkAs(options.port, &error)) {
    Fail("cannot appear as " + options.port + ": " + error + " (an existing port mapping is never replaced)");
    return {kExitFailure, false};
  }
  const auto announceGone = [plug, &where] {
    if (plug == nullptr) return;
    plug->Unplug();
    std::cout << "unplugged " << where << std::endl;
  };

  // Pulling the cable closes the master: the port at the other end sees its device vanish.
  kestrel_sim::Cable cable([&pty, &announceGone, plug] {
    announceGone();
    pty->CloseMaster();
    if (plug == nullptr) std::cout << "unplugged" << std::endl;
  });
  auto stopOrUnplugged = [&cable] { return StopRequested() || cable.Pulled(); };
  bool inTransfer = false;
  kestrel_sim::ScannerSideLine line;
  line.cable = &cable;
  line.paceBaud = options.paceBaud;
  line.faults.perMillion = options.faultsPerMillion;
  line.faults.controlPerMillion = options.faultSignalsPerMillion;
  line.faults.kinds = options.faultKinds;
  line.faults.seed = options.faultSeed;
  line.faults.maxDelayMs = options.faultDelayMs;
  line.faultsActive = [&options, &inTransfer] {
    return options.faultPhase == kestrel_sim::FaultPhase::All || inTransfer;
  };
  line.stopRequested = stopOrUnplugged;
  kestrel_sim::InstallScannerSide(pty->Master(), line);
  {
    CSerialComm port;
    if (!port.Open(kestrel_sim::kScannerSideName)) {
      kestrel_sim::RemoveScannerSide();
      Fail("cannot open the scanner's end of the line");
      return {kExitFailure, false};
    }
    int versionsAsked = 0;
    kestrel_sim::StepHook steps = kestrel_sim::MakeStepHook(options, cable, inTransfer);
    kestrel_sim::StepHook counting = [&steps, &versionsAsked](kestrel_sim::ScannerStep step) {
      if (step == kestrel_sim::ScannerStep::VersionAsked) ++versionsAsked;
      return steps(step);
    };
    kestrel_sim::SimulatedScanner scanner(port, options, stopOrUnplugged, options.verbose ? &std::cerr : nullptr,
                                          counting);

    if (plug != nullptr) {
      // Plugged in only now that the scanner's end of the line is open and listening: what
      // comes before (opening a line throws away what waits in it) would go unanswered.
      where = plug->Plug(pty->SlavePath(), comingBack, &error);
      if (where.empty()) {
        port.Close();
        kestrel_sim::RemoveScannerSide();
        Fail("cannot plug in: " + error);
        return {kExitFailure, false};
      }
      std::cout << "plugged " << where << " " << pty->SlavePath() << std::endl;
    } else {
      std::cout << "ready " << options.port << " " << pty->SlavePath() << std::endl;
    }

    const bool restarts = plug != nullptr && !comingBack && plugOptions.comeBackAs.has_value();
    const bool leaves = plug != nullptr && comingBack && plugOptions.leaveAfterCheck;
    std::optional<std::uint32_t> lingerFrom;  // when what ends this stay happened
    const std::uint32_t pluggedAt = platform::timeGetTime();
    std::uint32_t lastLineCheck = pluggedAt;
    while (!stopOrUnplugged()) {
      // A poll that finds nothing rests in the port's own wait for input (a few ms at most).
      scanner.Poll();
      if (platform::timeGetTime() - lastLineCheck >= kAbandonedLineCheckMs) {
        lastLineCheck = platform::timeGetTime();
        if (pty->ReleaseAbandonedExclusiveUse() && options.verbose) {
          std::cerr << "kestrel-sim: the line was left in exclusive use; given back" << std::endl;
        }
      }
      if (!lingerFrom) {
        if (restarts && scanner.Updates() > 0 && scanner.LastUpdateGood()) {
          lingerFrom = platform::timeGetTime();
          end.restart = true;
        } else if (leaves && (versionsAsked > 0 || platform::timeGetTime() - pluggedAt >= kLeaveUncheckedMs)) {
          lingerFrom = platform::timeGetTime();
        } else if (options.once && scanner.Updates() > 0) {
          lingerFrom = platform::timeGetTime();
          end.status = scanner.LastUpdateGood() ? kExitOk : kExitFailure;
        }
      } else if (platform::timeGetTime() - *lingerFrom >= kOnceLingerMs) {
        break;
      }
    }
    if (options.verbose) std::cerr << "kestrel-sim: stopping" << std::endl;
    port.Close();
  }
  if (cable.Pulled()) end.status = kExitOk;  // it did what it was asked to
  kestrel_sim::RemoveScannerSide();
  if (!cable.Pulled()) announceGone();
  pty->CloseMaster();  // and the link with it
  return end;
}

int Run(kestrel_sim::SimOptions options, const kestrel_sim::PlugOptions& plugOptions) {
  // A scanner answers a command within a millisecond, whatever else the computer does; the
  // simulator competes for the processor with everything else, and the program gives each
  // version question 300 ms. On a machine at a load of 25 to 37 on two cores, one answer in
  // 130 to 220 came later than that (up to 1.1 s); preferred a little by the scheduler, about
  // half as many, and none after 0.45 s. Where the system does not allow it, it runs as it is.
  platform::PreferThisProcess();
  std::signal(SIGINT, OnSimulatorStopSignal);
  std::signal(SIGTERM, OnSimulatorStopSignal);
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // whoever reads the ready line may go away
#endif
  std::optional<kestrel_sim::UsbPlug> plug;
  if (!plugOptions.systemRoot.empty()) {
    plug.emplace(plugOptions);
    if (!RestFor(plugOptions.plugAfterMs)) return kExitOk;
  }
  SessionEnd end = RunSession(options, plugOptions, plug ? &*plug : nullptr, false);
  if (!end.restart) return end.status;
  // The scanner restarts on its new OS: gone for a while, then a fresh device.
  if (!RestFor(plugOptions.comeBackAfterMs)) return kExitOk;
  options.versionText = *plugOptions.comeBackAs;
  return RunSession(options, plugOptions, &*plug, true).status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the pseudo-terminal is opened: it must never take the number of a closed stdout.
  if (!platform::MakeStandardDescriptorsSafe()) return kExitFailure;
  const std::vector<std::string> all(argv + 1, argv + argc);
  const kestrel_sim::SplitPlugOptions plugging = kestrel_sim::TakePlugOptions(all);
  if (!plugging.error.empty()) {
    std::cerr << "kestrel-sim: " << plugging.error << "\n(kestrel-sim --help lists the options)" << std::endl;
    return kExitUsage;
  }
  const kestrel_sim::ParsedCommandLine parsed = kestrel_sim::ParseCommandLine(plugging.rest);
  switch (parsed.kind) {
    case kestrel_sim::ParsedCommandLine::Kind::Help:
      std::cout << kestrel_sim::UsageText() << kestrel_sim::PlugUsageText();
      return kExitOk;
    case kestrel_sim::ParsedCommandLine::Kind::Error:
      std::cerr << "kestrel-sim: " << parsed.error << "\n(kestrel-sim --help lists the options)"
                << std::endl;
      return kExitUsage;
    case kestrel_sim::ParsedCommandLine::Kind::Run:
      break;
  }
  try {
    return Run(parsed.options, plugging.plug);
  } catch (const std::exception& e) {
    return Fail(std::string("stopped: ") + e.what());
  }
}
