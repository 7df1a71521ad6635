// The stop requests of a single run: the front end's action, run once, on the program's own
// thread.
#include "platform/stop_request_run.h"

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
    NoteStopRequests();
    EndAtOnceFrom(2);  // asked twice: no more waiting for the program
  } else {
    StopNotingStopRequests();
  }
}

void ActOnStopRequest() {
  if (g_bActing || !Action()) return;
  const std::optional<StopKind> kind = FirstStopRequest();
  if (!kind) return;
  g_bActing = true;
  Action()(*kind);
}

StopEndsAtOnce::StopEndsAtOnce(const LastWords& words) : m_before(CurrentLastWords()) {
  NoteStopRequests();
  SetLastWords(words);
  m_endFromBefore = EndAtOnceFrom(1);
  // A request that came before the switch is acted on now, not after the wait.
  if (Action()) {
    ActOnStopRequest();
  } else if (const std::optional<StopKind> kind = FirstStopRequest()) {
    EndAtOnce(*kind);
  }
}

StopEndsAtOnce::~StopEndsAtOnce() {
  EndAtOnceFrom(m_endFromBefore);
  SetLastWords(m_before);
}

}  // namespace platform
