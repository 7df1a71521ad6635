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
#include "platform/posix/pseudo_terminal.h"
#include "serial/SerialComm.h"
#include "tools/kestrel-sim/scanner.h"
#include "tools/kestrel-sim/scanner_line.h"
#include "tools/kestrel-sim/sim_options.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Rest between polls that found nothing: this is a test tool, not the program.
constexpr std::uint32_t kIdlePollMs = 1;

// After a --once update the line stays up this long before the simulator exits: a
// pseudo-terminal drops whatever its reader has not read yet when the master closes, and the
// program at the other end is still to read the last reports. Commands are answered meanwhile.
constexpr std::uint32_t kOnceLingerMs = 1000;

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void OnStopSignal(int) { g_stopRequested = 1; }

bool StopRequested() { return g_stopRequested != 0; }

int Fail(const std::string& message) {
  std::cerr << "kestrel-sim: " << message << std::endl;
  return kExitFailure;
}

int Run(const kestrel_sim::SimOptions& options) {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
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

  kestrel_sim::InstallScannerSide(pty->Master(), options.paceBaud, StopRequested);
  int status = kExitOk;
  {
    CSerialComm port;
    if (!port.Open(kestrel_sim::kScannerSideName)) {
      kestrel_sim::RemoveScannerSide();
      return Fail("cannot open the scanner's end of the line");
    }
    kestrel_sim::SimulatedScanner scanner(port, options, StopRequested,
                                          options.verbose ? &std::cerr : nullptr);

    std::cout << "ready " << options.port << " " << pty->SlavePath() << std::endl;

    std::optional<std::uint32_t> updateEnd;  // when the --once update was over
    while (!StopRequested()) {
      if (!scanner.Poll()) platform::Sleep(kIdlePollMs);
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
  kestrel_sim::RemoveScannerSide();
  pty->CloseMaster();  // and the link with it
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
