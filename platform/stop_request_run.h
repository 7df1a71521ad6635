// The stop requests of a single run (one port, one process): the program runs on one thread
// inside its own waits, and a port operation cut off half way would leave the far end with
// half a packet. So the front end's action runs on the program's thread at the next clock
// reading or Sleep after a request, which every wait makes on each pass and never in the
// middle of a port operation. A second request ends the process at once, from the handler,
// with the last words and leftovers set (stop_request.h).
#pragma once

#include <functional>
#include <string>

#include "platform/stop_request.h"

namespace platform {

// The front end's action on the first request. It ends the process (it does not return).
using StopAction = std::function<void(StopKind kind)>;

// From now on, notes stop requests and runs `action` at the next clock reading or Sleep after
// the first one; a second request ends the process at once. An empty action stops watching
// and restores the system's handling.
void WatchStopRequests(StopAction action);

// Runs the action when a stop has been asked for and it has not run yet; nothing otherwise.
// The clock calls it; a front end may call it after a blocking call of its own.
void ActOnStopRequest();

// While it lives, a stop request ends the process at once, from the request itself, with
// `words` (its exit status: the request's own unless the words give one): for a wait that no
// clock reading ends, such as a question on the terminal. The last words set before come back
// when it goes. A request that came just before is acted on at once.
class StopEndsAtOnce {
public:
  explicit StopEndsAtOnce(const LastWords& words);
  ~StopEndsAtOnce();
  StopEndsAtOnce(const StopEndsAtOnce&) = delete;
  StopEndsAtOnce& operator=(const StopEndsAtOnce&) = delete;

private:
  LastWords m_before;
  int m_endFromBefore = 0;
};

}  // namespace platform
