// "version" and "update" on several ports at once: the run on several ports starts
// kestrel-cli once for each port (a process each, since the program keeps its state for the
// whole process), shows their messages and progress together, passes a request to stop on to
// all of them, and ends with one table of how each went.
#pragma once

#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli {

// Exit status 0 only when every port's run completed; 5 when a stop left a scanner writing
// (whatever became of the others: the last line then says not to unplug it); 128 + the
// signal when a stop request (Ctrl-C, SIGTERM, SIGHUP) cancelled the run; 1 otherwise.
int RunFleet(const CliOptions& options);

}  // namespace kestrel_cli
