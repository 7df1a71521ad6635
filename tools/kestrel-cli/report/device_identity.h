// Which device is behind a port, found when a run starts, for its record: on Linux through
// the port directory's link (or the device path given) and the system's serial devices; on
// Windows the system's own name for the port's device. Nothing found leaves it empty.
#pragma once

#include <string>

#include "tools/kestrel-cli/report/run_report.h"

namespace kestrel_cli::report {

// `port` as the user named it: a port name (COM4) or a device path.
DeviceIdentity IdentifyPort(const std::string& port);

}  // namespace kestrel_cli::report
