// The signals that ask a program to stop: SIGINT (Ctrl-C at the terminal), SIGTERM and
// SIGHUP (the terminal gone). A program that has others working for it catches them, so that
// it can pass them on and wait for the others to end, instead of ending at once.
//
// On Windows the console's events are counted as the signals of the same meaning: Ctrl-C and
// Ctrl-Break as SIGINT (2), the console closed, the user logging off or the system shutting
// down as SIGHUP (1).
#pragma once

#include <vector>

namespace platform {

// From now on, the stop signals no longer end this process: they are counted. Idempotent.
void CatchStopSignals();

// The stop signals that came since the last call (each as often as it came; SIGINT before
// SIGTERM before SIGHUP when several kinds came at once).
std::vector<int> TakeStopSignals();

}  // namespace platform
