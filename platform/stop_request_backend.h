// What the common part of the stop requests (stop_request.cpp) needs from the system's
// backend: the handlers that note a request, and the note itself.
#pragma once

namespace platform::stop_backend {

void InstallHandlers();
void RemoveHandlers();
// The exit status of the request noted so far (128 + the signal's number), or 0 for none.
int RequestedStatus();
// Switches the "at once" mode on with the texts to write, or off (both null).
void SetAtOnce(const char* toError, const char* toOutput);

}  // namespace platform::stop_backend
