// The part of the stop requests common to every system: the front end's action, run once,
// on the program's own thread.
#include "platform/stop_request.h"

#include "platform/stop_request_backend.h"

namespace platform {
namespace {

StopAction& Action() {
  static StopAction action;
  return action;
}

// The action ends the process; while it runs (it closes ports, it may read the clock), a
// second run must not start inside it.
bool g_bActing = false;

}  // namespace

void WatchStopRequests(StopAction action) {
  Action() = std::move(action);
  if (Action()) {
    stop_backend::InstallHandlers();
  } else {
    stop_backend::RemoveHandlers();
  }
}

void ActOnStopRequest() {
  const int status = stop_backend::RequestedStatus();
  if (status == 0 || g_bActing || !Action()) return;
  g_bActing = true;
  Action()(status);
}

StopEndsAtOnce::StopEndsAtOnce(const std::string& toError, const std::string& toOutput) {
  stop_backend::SetAtOnce(toError.c_str(), toOutput.c_str());
  // A request that came just before the wait is acted on now, not after it.
  ActOnStopRequest();
}

StopEndsAtOnce::~StopEndsAtOnce() { stop_backend::SetAtOnce(nullptr, nullptr); }

}  // namespace platform
