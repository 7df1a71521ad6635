// The command line of `kestrel-cli station`: the image, which devices to take, and how to
// report.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/kestrel-cli/station/scanner_tracker.h"

namespace kestrel_cli::station {

struct StationOptions {
  std::string image;
  TrackerRules rules;
  bool json = false;  // records as JSON lines on stdout
};

struct ParsedStation {
  enum class Kind { Run, Help, Error };
  Kind kind = Kind::Run;
  StationOptions options;
  std::string error;
};

// Whether the command line is a station's: its first word that is no option is "station".
bool IsStationCommand(const std::vector<std::string>& args);
// Reads the arguments after the program name ("station" among them).
ParsedStation ParseStationCommandLine(const std::vector<std::string>& args);
std::string StationUsage();

}  // namespace kestrel_cli::station
