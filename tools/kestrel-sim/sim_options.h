// The simulator's command line: what the simulated scanner answers, how it behaves on the
// line, and where it appears.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kestrel-sim/faulty_line.h"

namespace kestrel_sim {

// Which write reports the scanner sends after it has received an OS image.
enum class WriteResult {
  Ok,       // duplexing, write OK, power off; each ended by CR
  Ng,       // write NG
  CrLf,     // the three reports of Ok, each ended by CR LF
  Partial,  // only write OK
  Silent,   // no report at all
};

// Where injected line faults happen.
enum class FaultPhase {
  Transfer,  // only while an OS image comes in (both directions)
  All,       // everywhere: commands, transfer and reports
};

// Where the cable is pulled out of the scanner (the line vanishes and the simulator ends).
enum class UnplugAt {
  Never,
  Version,   // when the VERSION command comes in, instead of the reply
  Transfer,  // in the middle of the fourth packet of an OS image
  Reports,   // when the image is in, instead of the reports
};

// Which XMODEM-1K receiver takes the image.
enum class ScannerReceiver {
  Written,  // the scanner's own, as written for it (written_receiver.h): what a real update meets
  Ours,     // the program's receiver, CSerialComm::XmodemReceive, with its mends
};

struct SimOptions {
  std::string port = "COM4";           // the port file name in the port directory
  std::string versionText = "1.00";
  std::string osFileName = "_ZR3QUBXI.SY3";
  WriteResult result = WriteResult::Ok;
  std::string saveFile;                // empty: the image is not kept
  bool silent = false;                 // answers nothing at all
  std::uint32_t split = 1;             // pieces each reply is written in
  std::uint32_t delayMs = 0;           // before each reply to a command
  std::uint32_t reportDelayMs = 500;   // from the end of a transfer to the reports
  std::uint32_t paceBaud = 0;          // 0: bytes move as fast as the system moves them
  std::uint32_t faultsPerMillion = 0;  // bytes meeting a line fault, per million
  std::uint32_t faultSignalsPerMillion = 0;  // the same for bytes that look like a signal, when higher
  std::uint32_t faultKinds = kAllFaults;  // FaultKind bits
  std::uint32_t faultSeed = 1;
  std::uint32_t faultDelayMs = 500;    // longest hold-up of a delayed byte
  FaultPhase faultPhase = FaultPhase::Transfer;
  UnplugAt unplugAt = UnplugAt::Never;
  ScannerReceiver receiver = ScannerReceiver::Written;
  bool once = false;                   // exit after the first update
  bool verbose = false;                // log to stderr
};

struct ParsedCommandLine {
  enum class Kind { Run, Help, Error };
  Kind kind = Kind::Run;
  SimOptions options;
  std::string error;  // for Kind::Error: what is wrong, in one line
};

// Reads the arguments after the program name. Options take their value as the next
// argument or after "=" ("--delay 20", "--delay=20"); a later option replaces an earlier one.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

}  // namespace kestrel_sim
