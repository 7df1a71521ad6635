// What the stop-request facility (stop_request.cpp) needs from the system, and what the
// system's handler calls. Everything here may run inside a signal handler or on a thread of
// the system's own: no allocation, no locks, no streams.
#pragma once

#include <filesystem>

#include "platform/stop_request.h"

namespace platform::stop_backend {

// Makes the system call HandleStopRequest for each request (a kind ignored at start stays
// ignored), or gives the system its own handling back.
void InstallHandlers();
void RemoveHandlers();

void WriteToError(const char* text);
void WriteToOutput(const char* text);
// Removes a file, or else an empty folder; nothing when neither is there.
void RemovePath(const std::filesystem::path::value_type* path);
[[noreturn]] void EndProcess(int exitStatus);

}  // namespace platform::stop_backend

namespace platform {
// Called by the system's handler for every request.
void HandleStopRequest(StopKind kind);
}  // namespace platform
