// A program started as a child of this one, with its standard output on a pipe that this
// side reads line by line: how the tests and the command-line tools start the simulated
// scanner and wait for the line that says it is ready, and how a run on several ports starts
// one run per port. One interface, a backend per system (posix/, win32/).
//
// The child is only ever signalled by its own process id (POSIX) or handle (Windows), and
// never again once it has been waited for (its number may then belong to another process).
//
// One thread may read the output (ReadLine, OutputEnded) while another waits for the child,
// signals or terminates it: the two sides share nothing.
#pragma once

#include <memory>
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

  ChildProcess();
  // A child still running is terminated.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  struct StartOptions {
    Environment extraEnvironment;
    std::string stderrFile;        // standard error into this file (created or truncated)
    bool stderrToOutput = false;   // standard error onto the pipe of the output instead
    // A process group of its own: a Ctrl-C at the terminal then reaches this process only,
    // which decides what the child hears of it (PassOn, Signal). On Windows the child gets a
    // console of its own (no window), which no key pressed at this one reaches; what PassOn
    // sends it is taken by HearStopRequestsFromParent in the child.
    bool ownProcessGroup = false;
  };

  // Starts `argv[0]` (looked up on PATH when it has no "/"; on Windows a program file) with
  // the arguments `argv`; no shell is involved, so no argument is ever interpreted (on
  // Windows each is quoted so that the child's C run-time splits them back exactly, see
  // command_line.h). Standard input is /dev/null (NUL),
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
  bool OutputEnded() const;

  // The child's process id; -1 when none was started or it has been waited for.
  int Pid() const { return pid_; }

  // Waits up to `timeoutMs` for the child to end. Its exit status: the code it exited with,
  // or 128 + the signal number when a signal ended it (as a shell reports it). Nothing while
  // it is still running. Once known, the status is kept and returned again.
  std::optional<int> Wait(int timeoutMs);

  // Sends the child `signalNumber`; false when it has no child that has not been waited for.
  // On Windows, which has no signals, it is PassOn(StopKind::Interrupt) whatever the number.
  bool Signal(int signalNumber);

  // Passes a stop request on to the child, as the request of that kind (SIGINT, SIGTERM,
  // SIGHUP); false when it has no child that has not been waited for. On Windows only a child
  // of its own process group can be reached, and every kind reaches it as one Ctrl-C (it
  // ends with 130, not 143 or 129).
  bool PassOn(StopKind kind);

  // Asks the child to end (SIGTERM), waits up to `graceMs`, then kills it (SIGKILL) and
  // waits for it. Its exit status, as Wait gives it. On Windows the request is a PassOn for a
  // child of its own process group; any other child, or one that does not end in time, is
  // ended by TerminateProcess (exit status 128 + 9, as for SIGKILL).
  std::optional<int> Terminate(int graceMs = kDefaultGraceMs);

  // Why the last Start failed.
  const std::string& Error() const { return error_; }

private:
  // The system's side of the child and of its output (descriptors, handles).
  struct Native;

  void CloseOutput();
  // Appends what the child wrote to `pending_`, waiting up to `timeoutMs` for it; false once
  // the output has ended (`outputEnded_` is then set).
  bool ReadMore(int timeoutMs);

  std::unique_ptr<Native> native_;
  int pid_ = -1;
  bool outputEnded_ = true;  // until a child is started, there is no output to wait for
  std::string pending_;  // output read but not yet returned as a line
  std::optional<int> status_;
  std::string error_;
};

// The file of the program running in this process, to start it once more; empty when the
// system does not tell.
std::string ThisProgramFile();

// In a child started with its own process group: from now on, what the parent's PassOn sends
// arrives as a stop request of this process (on POSIX it does so by itself: the signal comes;
// on Windows each is noted as a Ctrl-C). Nothing for a process that no such parent started.
void HearStopRequestsFromParent();

}  // namespace platform
