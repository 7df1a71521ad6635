// What ends a port's wait for input on wx (internal to platform/wx/).
#pragma once

namespace platform::wxbackend {

// Makes a port's idle wait end when wx has an event to dispatch or the display connection
// brings one. Called once wx has opened the display.
void InstallWindowEventSource();

}  // namespace platform::wxbackend
