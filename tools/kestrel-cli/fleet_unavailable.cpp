// Windows has no run on several ports yet: it needs child processes with their output on
// pipes and Ctrl-C passed on to console process groups, which the Windows platform layer
// does not offer so far.
#include <iostream>

#include "tools/kestrel-cli/fleet.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {

int RunFleet(const CliOptions& options) {
  std::cerr << "kestrel-cli: " << Subject(options.command)
            << " on several ports at once is not available on Windows yet: give one --port\n";
  return kExitUsage;
}

}  // namespace kestrel_cli
