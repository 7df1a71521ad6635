// What the station tells of each scanner it dealt with: one record when it is done with it
// (updated and checked, failed, already running the wanted version, not a scanner at all),
// as a line for people and as a JSON object on a line of its own for scripts.
#pragma once

#include <optional>
#include <string>

namespace kestrel_cli::station {

enum class StationOutcome {
  Completed,  // updated, came back, and runs the new OS
  Failed,     // the update or the check after it failed, or it did not come back
  Cancelled,  // the station was stopped while it dealt with this scanner
  UpToDate,   // it already ran the wanted version: left alone
  NoScanner,  // it did not answer the version check as a scanner does: left alone
};

const char* OutcomeWord(StationOutcome outcome);

struct StationRecord {
  StationOutcome outcome = StationOutcome::Failed;
  std::string device;        // the device path it had when the station took it
  std::string deviceAfter;   // the one it came back as; empty when it did not come back
  std::string vendorId, productId, serialNumber;  // the USB ids; empty when not known
  std::string message;       // the program's last message, or the station's own words
  std::string versionBefore;
  std::string versionAfter;
  double seconds = 0;        // from the version check before to the record
  std::optional<int> resends;
  std::string startedUtc;    // "2026-12-14T22:40:01Z"
};

// One line for a log or a terminal, "\n" included; texts from the device escaped.
std::string RecordLine(const StationRecord& record);
// The record as one JSON object, "\n" included.
std::string RecordJson(const StationRecord& record);

// The time now in UTC as the records write it.
std::string UtcNow();

}  // namespace kestrel_cli::station
