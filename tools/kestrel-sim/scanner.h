// The simulated ZR3 on its end of the line: it answers the command words, takes an OS image
// over XMODEM-1K, and sends the write reports the options choose.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/kestrel-sim/sim_options.h"

class CSerialComm;

namespace kestrel_sim {

// The steps of the scanner at which whoever runs it may step in: to confine line faults to a
// transfer, or to pull the cable at a chosen moment.
enum class ScannerStep {
  VersionAsked,    // a VERSION command came in; the reply is next
  TransferBegins,  // REWRITE_PROGRAM_ZR3 came in; the receiver starts
  TransferEnds,    // the receiver is done, whether or not an image came in
  ReportsDue,      // the image is in; the reports are next
};
// Called at each step. False: the step does not go ahead (the line is gone).
using StepHook = std::function<bool(ScannerStep)>;

class SimulatedScanner {
public:
  // `port` is the scanner's end of the line, open. `log` (may be null) gets one line per
  // thing that happens. `onStep` (may be empty) is called at each step.
  SimulatedScanner(CSerialComm& port, const SimOptions& options,
                   std::function<bool()> stopRequested, std::ostream* log, StepHook onStep = {});

  // Reads what has arrived and acts on every command line completed by it. False when
  // nothing arrived. A poll that finds nothing after one that found nothing waits a few ms
  // for input (in the port), so a loop of polls rests while the line is quiet.
  bool Poll();

  // Updates taken so far (REWRITE_PROGRAM_ZR3 commands acted on), and whether the last one
  // brought in an image (and kept it, when asked to).
  int Updates() const { return updates_; }
  bool LastUpdateGood() const { return lastUpdateGood_; }
  // The image the last update brought in, as received (padding included); empty when its
  // reception failed.
  const std::vector<std::uint8_t>& LastImage() const { return lastImage_; }

private:
  void OnByte(std::uint8_t byte);
  void OnCommandLine(const std::string& line);
  void TakeUpdate();
  void SendReports();
  // Writes `text`, in as many pieces as the options say.
  void Send(const std::string& text);
  void WriteAll(const std::string& bytes);
  // Waits `ms` milliseconds; false when the simulator is asked to stop meanwhile.
  bool Pause(std::uint32_t ms);
  void Log(const std::string& what);
  bool Step(ScannerStep step) { return !onStep_ || onStep_(step); }

  CSerialComm& port_;
  SimOptions options_;
  std::function<bool()> stopRequested_;
  std::ostream* log_;
  StepHook onStep_;
  std::string line_;       // the command line so far
  bool overlong_ = false;  // the line grew past any command: it is dropped at its CR
  bool updatePending_ = false;
  int updates_ = 0;
  bool lastUpdateGood_ = false;
  std::vector<std::uint8_t> lastImage_;
};

}  // namespace kestrel_sim
