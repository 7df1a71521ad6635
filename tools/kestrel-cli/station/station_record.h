// What the station tells of each scanner it dealt with: one record when it is done with it
// (updated and checked, failed, already running the wanted version, not a scanner at all),
// as a line for people and as a JSON object on a line of its own for scripts.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli::station {


struct StationRecord {
  // completed: updated, came back and runs the new OS; up-to-date: it already ran the wanted
  // version and was left alone; no-scanner: it did not answer the version check as a scanner
  // does, and is left alone; failed, cancelled, left-writing: as for one port.
  Outcome outcome = Outcome::Failed;
  std::string device;        // the device path it had when the station took it
  std::string deviceAfter;   // the one it was seen again as after its restart; empty when it was not
  std::string vendorId, productId, serialNumber;  // the USB ids; empty when not known
  std::string message;       // the program's last message, or the station's own words
  std::string versionBefore;
  std::string versionAfter;
  double seconds = 0;        // from the version check before to the record
  std::optional<int> resends;
  std::chrono::system_clock::time_point started;
};

// One line for a log or a terminal, "\n" included; texts from the device escaped.
std::string RecordLine(const StationRecord& record);
// The record as one JSON object of the report schema ("command": "station"), "\n" included.
std::string RecordJson(const StationRecord& record);

}  // namespace kestrel_cli::station
