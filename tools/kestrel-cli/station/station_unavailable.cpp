// Windows: the station needs to be told when a scanner is plugged in (device arrival), which
// this build does not have yet. The command is known, so that it says so instead of being
// taken for an unknown command; several ports at once (`update --port A --port B`) work.
#include <iostream>

#include "tools/kestrel-cli/station/station.h"

namespace kestrel_cli::station {

int RunStationCommand(const std::vector<std::string>&) {
  std::cerr << "kestrel-cli: station is not available on Windows yet; update several scanners at once with "
               "kestrel-cli update --port COM4 --port COM5 ... FILE\n";
  return 2;
}

}  // namespace kestrel_cli::station
