// "map" and "unmap": a port name made a link to a serial device in the port directory, and
// taken away again, with what was done (or why nothing was) in words.
#pragma once

#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli {

// Maps the port (options.ports, one) to options.device (by its stable name when it has one);
// an existing link is replaced only with options.force.
int RunMap(const CliOptions& options);

// Takes the link of the port (options.ports, one) out of the port directory.
int RunUnmap(const CliOptions& options);

}  // namespace kestrel_cli
