// How a command ends when it is asked to stop (Ctrl-C, a termination request, a hung-up
// terminal): the command's own clean-up runs (a progress line ended, a half-received file
// removed, the run's own port names taken away); a transfer under way ends with the cancel
// sequence to the far end, so that the peer is ready again at once (a line says so first, since
// that takes a few seconds); every open port is closed; and the final line says that the
// command was cancelled, with the exit status 128 + the signal's number (130 for Ctrl-C).
// A stop while the scanner writes the image it received whole cancels nothing: the final line
// says the update was left writing and the scanner must not be unplugged (exit status 5).
// A second request ends the process at once, with the same final line and no leftovers.
#pragma once

#include <functional>

#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli {

// Watches for stop requests while it lives; one at a time.
class CancelOnStop {
public:
  explicit CancelOnStop(Command command);
  ~CancelOnStop();
  CancelOnStop(const CancelOnStop&) = delete;
  CancelOnStop& operator=(const CancelOnStop&) = delete;
};

// One step of a command's clean-up on a stop, for as long as it lives. Steps run newest
// first, before the final line.
class StopCleanUp {
public:
  explicit StopCleanUp(std::function<void()> step);
  ~StopCleanUp();
  StopCleanUp(const StopCleanUp&) = delete;
  StopCleanUp& operator=(const StopCleanUp&) = delete;

private:
  std::function<void()> m_step;
  friend void RunStopCleanUps();
};

}  // namespace kestrel_cli
