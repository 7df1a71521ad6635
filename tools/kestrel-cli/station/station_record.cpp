/*
 * Formats one finished StationRecord in two ways: RecordLine builds a line of text part by part,
 * and RecordJson copies the fields into a RunReport for the report code to write. An empty string
 * in the record means not known: the line leaves such a part out, and the JSON path turns empty
 * versions and an empty later device path into empty optionals.
 */
#include "tools/kestrel-cli/station/station_record.h"

#include <cstdio>

#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/report/json_line.h"
#include "tools/kestrel-cli/report/run_report.h"

namespace kestrel_cli::station {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

std::optional<std::string> Known(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::string RecordLine(const StationRecord& record) {
  std::string line = report::IsoUtc(record.started) + " " + Printable(record.device);
  if (!record.serialNumber.empty()) line += " (serial " + Quoted(record.serialNumber) + ")";
  line += std::string(": ") + FactsOf(record.outcome).name;
  if (!record.message.empty()) line += ": " + Printable(record.message);
  if (!record.versionBefore.empty()) {
    line += "; OS version " + Quoted(record.versionBefore);
    if (!record.versionAfter.empty()) line += " -> " + Quoted(record.versionAfter);
  }
  // Named only when the scanner came back under another path, such as /dev/ttyACM1 after
  // /dev/ttyACM0.
  if (!record.deviceAfter.empty() && record.deviceAfter != record.device) {
    line += " (back as " + Printable(record.deviceAfter) + ")";
  }
  line += "; " + Seconds(record.seconds) + " s";
  // Tests whether the count is known, not whether it is above zero: a known 0 is printed as "0
  // resends".
  if (record.resends) line += ", " + std::to_string(*record.resends) + " resends";
  return line + "\n";
}

std::string RecordJson(const StationRecord& record) {
  report::RunReport run;
  run.command = "station";
  run.port = record.device;
  run.device = {record.device, record.vendorId, record.productId, record.serialNumber};
  run.outcome = record.outcome;
  run.message = record.message;
  run.versionBefore = Known(record.versionBefore);
  run.versionAfter = Known(record.versionAfter);
  run.deviceAfter = Known(record.deviceAfter);
  run.seconds = record.seconds;
  run.resends = record.resends;
  run.started = record.started;
  return report::RunReportLine(run);
}

}  // namespace kestrel_cli::station
