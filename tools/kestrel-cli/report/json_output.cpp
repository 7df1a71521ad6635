/*
 * Swaps the stream buffers of std::cout and keeps the one run record that is waiting for its
 * ending. The order matters: a JsonOutput that is on must exist before BeginRun, or no run is
 * stored, and EndRun must come before its destruction, or the record is dropped in Write.
 */
#include "tools/kestrel-cli/report/json_output.h"

#include <chrono>
#include <iostream>
#include <memory>

#include "tools/kestrel-cli/report/device_identity.h"

namespace kestrel_cli::report {
namespace {

struct State {
  std::streambuf* stdoutBuffer = nullptr;  // the real stdout's, while JSON is on
  std::unique_ptr<std::ostream> records;
  std::optional<RunReport> pending;  // the begun run, until its record is written
  std::chrono::steady_clock::time_point begun;
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

JsonOutput::JsonOutput(bool on) {
  if (!on) return;
  State& state = TheState();
  // Text already buffered must leave through the real stdout before the buffer is exchanged.
  std::cout.flush();
  state.stdoutBuffer = std::cout.rdbuf(std::cerr.rdbuf());
  state.records = std::make_unique<std::ostream>(state.stdoutBuffer);
}

JsonOutput::~JsonOutput() {
  State& state = TheState();
  if (state.stdoutBuffer == nullptr) return;
  std::cout.flush();
  // Setting the buffer also clears the error state of std::cout, so the failure of the records'
  // stream can be carried over only after this.
  std::cout.rdbuf(state.stdoutBuffer);
  // What failed on the records' stream is stdout's failure: it must show in the exit status.
  if (!*state.records) std::cout.setstate(std::ios::badbit);
  state.records.reset();
  state.stdoutBuffer = nullptr;
}

bool JsonOutput::On() { return TheState().records != nullptr; }

void JsonOutput::Write(const std::string& line) {
  State& state = TheState();
  if (!state.records) return;
  std::cerr.flush();
  *state.records << line << std::flush;
}

void BeginRun(const std::string& command, const std::string& port) {
  State& state = TheState();
  if (!state.records) return;
  RunReport run;
  run.command = command;
  run.port = port;
  run.device = IdentifyPort(port);
  run.started = std::chrono::system_clock::now();
  // The steady clock measures the duration, which a change of the system time must not bend; the
  // system clock above only dates the start.
  state.begun = std::chrono::steady_clock::now();
  state.pending = std::move(run);
}

void EndRun(Outcome outcome, const std::string& message, const std::string& version, std::optional<int> resends) {
  State& state = TheState();
  if (!state.pending) return;
  RunReport run = std::move(*state.pending);
  // A moved-from optional still holds a value, so it is the reset that makes a second call return
  // without writing.
  state.pending.reset();
  run.outcome = outcome;
  run.message = message;
  if (!version.empty()) run.versionBefore = version;
  run.resends = resends;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - state.begun).count();
  JsonOutput::Write(RunReportLine(run));
}

}  // namespace kestrel_cli::report
