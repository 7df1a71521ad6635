// Stop requests: a stop asked for from outside the program while it runs. On POSIX systems
// SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal gone); on Windows Ctrl-C, Ctrl-Break and
// the console window closed.
//
// One facility notes them, for every use. It only notes: the handler runs where nothing of
// the program may be touched (a signal handler, or a thread of the system's own), so a request
// is counted and its kind kept, and the program looks at them when it is ready to. The uses sit
// on top:
//   - a single run acts on the first request at its next clock reading (stop_request_run.h);
//   - a run with others working for it (several ports) takes the requests and passes each one
//     on (TakeStopRequests), and waits for the others to end.
// Only where the program cannot wait (a second request to a single run, a request during a
// question on the terminal) does the handler end the process itself: then it writes the last
// words it was given, removes the leftovers it was given, and ends with the request's status.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class StopKind {
  Interrupt,  // Ctrl-C (SIGINT); on Windows Ctrl-C and Ctrl-Break
  Terminate,  // a termination request (SIGTERM)
  HangUp,     // the terminal gone (SIGHUP); on Windows the console closed
};

// The exit status that tells how a process was stopped, as a shell reports a process that the
// signal of that meaning ended: 130 (Interrupt), 143 (Terminate), 129 (HangUp). The same on
// Windows, so that callers see one convention.
int ExitStatusFor(StopKind kind);

// From now on, stop requests are noted instead of ending the process. A kind that the process
// was started to ignore (nohup, a background job of a shell) stays ignored: whoever started it
// so meant it not to stop for that. Idempotent.
void NoteStopRequests();

// The system's own handling again; whatever was noted is forgotten, and no end at once, last
// words or leftovers remain set.
void StopNotingStopRequests();

// The requests that came since the last call, in the order they came (each as often as it
// came).
std::vector<StopKind> TakeStopRequests();

// The first request since noting began; taking the requests does not clear it.
std::optional<StopKind> FirstStopRequest();

// How many requests have come since noting began.
int StopRequestCount();

// When the handler itself ends the process: from the `nth` request on (1: the first, 2: the
// second); 0: never (the program acts on every request itself). Returns the setting before.
int EndAtOnceFrom(int nth);

// What the handler writes when it ends the process: `toError` on the standard error, then
// `toOutput` on the standard output; `exitStatus` in place of the request's own status when
// not 0. Replaces the words set before.
struct LastWords {
  std::string toError;
  std::string toOutput;
  int exitStatus = 0;
};
void SetLastWords(const LastWords& words);
LastWords CurrentLastWords();

// Ends the process now as the handler does for `kind`: the last words, the leftovers, the
// status.
[[noreturn]] void EndAtOnce(StopKind kind);

// A file, or a folder that is empty by the time its turn comes, that the handler removes when
// it ends the process; registered while this object lives (and until Release). Leftovers are
// removed newest first, so a folder registered before what is put in it goes after it.
class LeftoverOnAbruptEnd {
public:
  explicit LeftoverOnAbruptEnd(const std::filesystem::path& path);
  ~LeftoverOnAbruptEnd() { Release(); }
  LeftoverOnAbruptEnd(const LeftoverOnAbruptEnd&) = delete;
  LeftoverOnAbruptEnd& operator=(const LeftoverOnAbruptEnd&) = delete;

  // The path is no leftover any more (it has its final name, or must be kept).
  void Release();

private:
  int m_slot = -1;  // -1: none (released, or no room was left: then it is not removed)
};

}  // namespace platform
