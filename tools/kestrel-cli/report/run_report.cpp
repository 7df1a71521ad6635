/*
 * Turns one run's facts into a single JSON line, field by field in a fixed order. An empty device
 * path or serial number counts as unknown and goes through the optional writers; the message is
 * passed on as plain text even when empty.
 */
#include "tools/kestrel-cli/report/run_report.h"

#include "tools/kestrel-cli/report/json_line.h"

namespace kestrel_cli::report {
namespace {

std::optional<std::string> Known(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

// "1a2b" passes; "1A2B", "1a2" and an empty id do not.
bool IsUsbId(const std::string& id) {
  return id.size() == 4 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string RunReportLine(const RunReport& report) {
  JsonLine line;
  line.Integer("schema", kReportSchema).Text("record", "run").Text("command", report.command);
  line.Text("port", report.port).OptionalText("device", Known(report.device.path));
  // One bad id drops the whole USB object, serial number included: a vendor id without its product
  // id names no device.
  if (!IsUsbId(report.device.vendorId) || !IsUsbId(report.device.productId)) {
    line.Null("usb");
  } else {
    line.Object("usb", JsonLine()
                           .Text("vid", report.device.vendorId)
                           .Text("pid", report.device.productId)
                           .OptionalText("serial", Known(report.device.serialNumber)));
  }
  line.Text("outcome", FactsOf(report.outcome).name).Text("message", report.message);
  line.OptionalText("version_before", report.versionBefore).OptionalText("version_after", report.versionAfter);
  line.OptionalText("device_after", report.deviceAfter);
  line.Number("seconds", report.seconds, 3);
  line.OptionalInteger("resends", report.resends);
  line.Text("started", IsoUtc(report.started));
  return line.Line();
}

}  // namespace kestrel_cli::report
