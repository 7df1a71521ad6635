// `kestrel-cli station IMAGE`: waits for scanners to be plugged in and updates each (the
// rules: scanner_tracker.h). Each version check and update is a run of kestrel-cli for that
// one device, as a run on several ports starts them (fleet_member.h), so a scanner that
// fails or is pulled holds up no other.
#pragma once

#include <string>
#include <vector>

#include "tools/kestrel-cli/station/station_options.h"

namespace kestrel_cli::station {

// Runs until a stop signal: then 128 + the signal. 1 when the station cannot start, 2 for a
// wrong command line.
int RunStationCommand(const std::vector<std::string>& args);

}  // namespace kestrel_cli::station
