// "send" and "receive": a bare XMODEM-1K transfer on the port with the program's own port
// object and transfer procedures, at the line settings of an update (11520 bit/s, 8N1), for
// use with any XMODEM peer. The program's progress dialog counts the blocks.
#pragma once

#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli {

// Sends the whole file; succeeds when the receiver took every block and the end.
int RunSend(const CliOptions& options);
// Receives into a new file (the bytes as received, padding included); succeeds when the
// transfer completed and the file is written.
int RunReceive(const CliOptions& options);

}  // namespace kestrel_cli
