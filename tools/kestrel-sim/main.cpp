// kestrel-sim: a simulated ZR3 scanner on a pseudo-terminal, linked as a COM port in the port
// directory, so that the program (or a test) can update it exactly as it updates a real one.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/posix/pseudo_terminal.h"
#include "serial/SerialComm.h"
#include "tools/kestrel-sim/cable.h"
#include "tools/kestrel-sim/scanner.h"
#include "tools/kestrel-sim/scanner_line.h"
#include "tools/kestrel-sim/scanner_steps.h"
#include "tools/kestrel-sim/sim_options.h"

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

volatile std::sig_atomic_t g_stopRequested = 0;

// Named apart from the platform's handler: two functions of C linkage may not share a name.
extern "C" void OnSimulatorStopSignal(int) { g_stopRequested = 1; }

bool StopRequested() { return g_stopRequested != 0; }

int Fail(const std::string& message) {
  std::cerr << "kestrel-sim: " << message << std::endl;
  return kExitFailure;
}

int Run(const kestrel_sim::SimOptions& options) {
  std::signal(SIGINT, OnSimulatorStopSignal);
  std::signal(SIGTERM, OnSimulatorStopSignal);
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // whoever reads the ready line may go away
#endif

  std::string error;
  auto pty = platform::PseudoTerminal::Open(&error);
  if (!pty) return Fail("no pseudo-terminal: " + error);
  if (!pty->LinkAs(options.port, &error)) {
    return Fail("cannot appear as " + options.port + ": " + error +
                " (an existing port mapping is never replaced)");
  }

  // Pulling the cable closes the master: the port at the other end sees its device vanish.
  kestrel_sim::Cable cable([&pty] {
    pty->CloseMaster();
    std::cout << "unplugged" << std::endl;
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
  int status = kExitOk;
  {
    CSerialComm port;
    if (!port.Open(kestrel_sim::kScannerSideName)) {
      kestrel_sim::RemoveScannerSide();
      return Fail("cannot open the scanner's end of the line");
    }
    kestrel_sim::SimulatedScanner scanner(port, options, stopOrUnplugged,
                                          options.verbose ? &std::cerr : nullptr,
                                          kestrel_sim::MakeStepHook(options, cable, inTransfer));

    std::cout << "ready " << options.port << " " << pty->SlavePath() << std::endl;

    std::optional<std::uint32_t> updateEnd;  // when the --once update was over
    std::uint32_t lastLineCheck = platform::timeGetTime();
    while (!stopOrUnplugged()) {
      // A poll that finds nothing rests in the port's own wait for input (a few ms at most).
      scanner.Poll();
      if (platform::timeGetTime() - lastLineCheck >= kAbandonedLineCheckMs) {
        lastLineCheck = platform::timeGetTime();
        if (pty->ReleaseAbandonedExclusiveUse() && options.verbose) {
          std::cerr << "kestrel-sim: the line was left in exclusive use; given back" << std::endl;
        }
      }
      if (!options.once || scanner.Updates() == 0) continue;
      if (!updateEnd) {
        updateEnd = platform::timeGetTime();
        status = scanner.LastUpdateGood() ? kExitOk : kExitFailure;
      } else if (platform::timeGetTime() - *updateEnd >= kOnceLingerMs) {
        break;
      }
    }
    if (options.verbose) std::cerr << "kestrel-sim: stopping" << std::endl;
    port.Close();
  }
  if (cable.Pulled()) status = kExitOk;  // it did what it was asked to
  kestrel_sim::RemoveScannerSide();
  pty->CloseMaster();  // and the link with it
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the pseudo-terminal is opened: it must never take the number of a closed stdout.
  if (!platform::MakeStandardDescriptorsSafe()) return kExitFailure;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const kestrel_sim::ParsedCommandLine parsed = kestrel_sim::ParseCommandLine(args);
  switch (parsed.kind) {
    case kestrel_sim::ParsedCommandLine::Kind::Help:
      std::cout << kestrel_sim::UsageText();
      return kExitOk;
    case kestrel_sim::ParsedCommandLine::Kind::Error:
      std::cerr << "kestrel-sim: " << parsed.error << "\n(kestrel-sim --help lists the options)"
                << std::endl;
      return kExitUsage;
    case kestrel_sim::ParsedCommandLine::Kind::Run:
      break;
  }
  try {
    return Run(parsed.options);
  } catch (const std::exception& e) {
    return Fail(std::string("stopped: ") + e.what());
  }
}
