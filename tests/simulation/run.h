// One simulated run: the plan's two sides, the program and the scanner, on one faulty line
// in memory, taking turns on the virtual clock; then the verdict on how it ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/simulation/run_plan.h"
#include "tests/simulation/wire.h"

namespace simulation {

enum class Verdict {
  Completed,      // "Update completed." (or a completed transfer) with the image whole at the far end
  FailedCleanly,  // any other end, told by the program's own message (or a failed transfer)
  Wrong,          // anything else: a success without the image, a file handed out wrong, ...
  Hung,           // the run went past its bound on platform calls or time
  // An update against the scanner's receiver as written, which took a wrong image although the
  // program's sender put every packet of the image on the line right, in order: that
  // receiver's own faults on a faulty line (see written_receiver.h), which the program cannot
  // see. Counted apart from the program's own wrong runs.
  ScannerReceiverFault,
};

struct RunResult {
  Verdict verdict = Verdict::FailedCleanly;
  // A failed bare transfer whose sender nevertheless completed: on an ACK that was not the
  // receiver's acknowledgement of the EOT (our receiver acknowledges an end only when it hands
  // out the file), so one that the line made or moved. The end of an XMODEM transfer rests on
  // that one byte; the receiver handed out nothing.
  bool senderMisled = false;
  std::string detail;          // how it ended; for a wrong run, what is wrong
  std::uint64_t digest = 0;    // every byte on the line with its side and tick, and the end
  std::uint64_t calls = 0;     // platform calls of both sides
  std::uint64_t switches = 0;  // turns taken
  std::uint64_t virtualMs = 0;
};

struct RunSettings {
  std::filesystem::path workFolder;  // where an update's firmware file is written
  TraceSink trace;                   // every byte on the line and what the sides did, or nothing
  std::size_t traceBytes = 24;       // bytes of each read and write the trace shows
};

RunResult RunOne(const RunPlan& plan, const RunSettings& settings);

const char* VerdictName(Verdict verdict);

}  // namespace simulation
