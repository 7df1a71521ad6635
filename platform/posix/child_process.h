// A program started as a child of this one, with its standard output on a pipe that this
// side reads line by line: how the tests and the command-line tools start the simulated
// scanner and wait for the line that says it is ready.
//
// The child is only ever signalled by its own process id, and never again once it has been
// waited for (its number may then belong to another process).
//
// One thread may read the output (ReadLine, OutputEnded) while another waits for the child,
// signals or terminates it: the two sides share nothing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/stop_request.h"

namespace platform {

class ChildProcess {
public:
  // Variables added to (or replacing those of) this process's environment.
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // How long Terminate waits for a child to end on its own before it kills it.
  static constexpr int kDefaultGraceMs = 2000;

  ChildProcess() = default;
  // A child still running is terminated.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  struct StartOptions {
    Environment extraEnvironment;
    std::string stderrFile;        // standard error into this file (created or truncated)
    bool stderrToOutput = false;   // standard error onto the pipe of the output instead
    // A process group of its own: a Ctrl-C at the terminal then reaches this process only,
    // which decides what the child hears of it (Signal).
    bool ownProcessGroup = false;
  };

  // Starts `argv[0]` (looked up on PATH when it has no "/") with the arguments `argv`; no
  // shell is involved, so no argument is ever interpreted. Standard input is /dev/null,
  // standard output goes to the pipe this object reads, standard error is inherited, or
  // goes where the options say. False, with the reason in Error(), when the program cannot
  // be started; also when this object already has a child.
  bool StartWith(const std::vector<std::string>& argv, const StartOptions& options);
  bool Start(const std::vector<std::string>& argv, const Environment& extraEnvironment = {},
             const std::string& stderrFile = {}) {
    return StartWith(argv, StartOptions{extraEnvironment, stderrFile});
  }

  // The next line of the child's standard output, without its "\n". Nothing when no whole
  // line came within `timeoutMs`, or when the output has ended; a last line without "\n"
  // is returned once the output ends.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Whether the output has ended and every line of it has been returned.
  bool OutputEnded() const { return (outputEnded_ || outFd_ < 0) && pending_.empty(); }

  // The child's process id; -1 when none was started or it has been waited for.
  int Pid() const { return pid_; }

  // Waits up to `timeoutMs` for the child to end. Its exit status: the code it exited with,
  // or 128 + the signal number when a signal ended it (as a shell reports it). Nothing while
  // it is still running. Once known, the status is kept and returned again.
  std::optional<int> Wait(int timeoutMs);

  // Sends the child `signalNumber`; false when it has no child that has not been waited for.
  bool Signal(int signalNumber);

  // Passes a stop request on to the child, as the request of that kind (SIGINT, SIGTERM,
  // SIGHUP); false when it has no child that has not been waited for.
  bool PassOn(StopKind kind);

  // Asks the child to end (SIGTERM), waits up to `graceMs`, then kills it (SIGKILL) and
  // waits for it. Its exit status, as Wait gives it.
  std::optional<int> Terminate(int graceMs = kDefaultGraceMs);

  // Why the last Start failed.
  const std::string& Error() const { return error_; }

private:
  void CloseOutput();

  int pid_ = -1;
  int outFd_ = -1;
  bool outputEnded_ = false;
  std::string pending_;  // output read but not yet returned as a line
  std::optional<int> status_;
  std::string error_;
};

// The file of the program running in this process, to start it once more; empty when the
// system does not tell.
std::string ThisProgramFile();

}  // namespace platform
