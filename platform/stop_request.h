// A stop asked for from outside the program while it runs: Ctrl-C, a termination request or
// a hung-up terminal (SIGINT, SIGTERM, SIGHUP on POSIX; Ctrl-C, Ctrl-Break or the console
// closed on Windows).
//
// The program runs on one thread inside its own waits, and a port operation cut off half
// way would leave the far end with half a packet. So a request is only noted when it comes;
// the front end's action runs on the program's thread, at the next clock reading or Sleep,
// which every wait makes on each pass and never in the middle of a port operation. A second
// request ends the process at once.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The exit status that tells how the process was stopped: 128 + the signal's number (130
// for Ctrl-C, 143 for a termination request, 129 for a hang-up).
using StopAction = std::function<void(int exitStatus)>;

// From now on, notes stop requests and runs `action` at the next clock reading or Sleep after
// one. A signal that was ignored when the watch began (nohup, a background job) stays so. The action ends the process (it does not return). An empty action stops watching
// and restores the system's handling.
void WatchStopRequests(StopAction action);

// Runs the action when a stop has been asked for and it has not run yet; nothing otherwise.
// The clock calls it; a front end may call it after a blocking call of its own.
void ActOnStopRequest();

// While it lives, a stop request ends the process at once, from the request itself, after
// writing `toError` to the standard error and `toOutput` to the standard output: for a wait
// that no clock reading ends, such as a question on the terminal.
class StopEndsAtOnce {
public:
  StopEndsAtOnce(const std::string& toError, const std::string& toOutput);
  ~StopEndsAtOnce();
  StopEndsAtOnce(const StopEndsAtOnce&) = delete;
  StopEndsAtOnce& operator=(const StopEndsAtOnce&) = delete;
};

}  // namespace platform
