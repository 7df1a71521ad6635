// The record of one run on one port, as a script reads it: one JSON object on one line
// (kestrel-cli --json). Its fields are documented, with their types, by the schema in
// docs/report-schema.json; `kReportSchema` is that schema's version, carried in every record
// and raised whenever a field changes its meaning or goes.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli::report {

constexpr int kReportSchema = 2;

// What is known of the device behind a port when the run starts.
struct DeviceIdentity {
  std::string path;          // the device node ("/dev/ttyACM0", a pty, "\Device\Serial0"); empty: not known
  std::string vendorId;      // USB vendor and product ids, four hex digits each; empty: not USB
  std::string productId;
  std::string serialNumber;  // the USB serial number; empty: none
};

struct RunReport {
  std::string command;  // "version", "update" (and, for a station, "station")
  std::string port;     // as the user named it: "COM4" or a device path
  DeviceIdentity device;
  Outcome outcome = Outcome::Failed;
  std::string message;                       // the program's own last message; may be empty
  std::optional<std::string> versionBefore;  // the OS version the scanner gave before; nothing: not read
  std::optional<std::string> versionAfter;   // the OS version read again after an update
  std::optional<std::string> deviceAfter;    // where it was read: a scanner may come back under another name
  double seconds = 0;                        // from the run's start to its end
  std::optional<int> resends;                // of the image transfer; nothing when there was none
  std::chrono::system_clock::time_point started;
};

// Whether `id` is a USB vendor or product id as records carry it: four lower-case hex digits.
// Ids of any other form (a broken device, a strange system tree) are left out of a record.
bool IsUsbId(const std::string& id);

// The record as one line of JSON, "\n" included.
std::string RunReportLine(const RunReport& report);

}  // namespace kestrel_cli::report
