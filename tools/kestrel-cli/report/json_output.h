// kestrel-cli --json: stdout carries the records alone, one JSON object a line, and everything
// written for people (messages, notes, the final line, the table) goes to stderr instead. A
// run's record is begun when the run starts and written exactly once when it ends, however it
// ends: with its outcome, or as cancelled by a stop request's clean-up, or as failed when the
// run could not be set up.
#pragma once

#include <optional>
#include <string>

#include "tools/kestrel-cli/report/run_report.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli::report {

// While it lives (and `on`), std::cout writes to stderr and Write() to the real stdout.
class JsonOutput {
public:
  explicit JsonOutput(bool on);
  ~JsonOutput();
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;

  static bool On();
  // Writes one record (a line, "\n" included) and flushes it; nothing when not on.
  static void Write(const std::string& line);
};

// The record of the run of this process: begun when it starts, ended once.
void BeginRun(const std::string& command, const std::string& port);
// Writes the begun run's record with its ending, the first time only; nothing when no run
// was begun or JSON is not on.
void EndRun(Outcome outcome, const std::string& message, const std::string& version, std::optional<int> resends);

}  // namespace kestrel_cli::report
