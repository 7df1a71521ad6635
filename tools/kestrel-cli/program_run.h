// "version" and "update": the program itself (the application object, its start-up and the
// main dialog) run on the headless toolkit, with the console as its user.
#pragma once

#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli {

// Presses "Check Ver."; succeeds when the program showed the scanner's version.
int RunVersion(const CliOptions& options);
// Presses "Update OS"; succeeds when the program showed "Update completed.".
int RunUpdate(const CliOptions& options);

}  // namespace kestrel_cli
