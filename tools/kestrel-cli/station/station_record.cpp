#include "tools/kestrel-cli/station/station_record.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli::station {
namespace {

// A JSON string: quotes, backslashes and every control byte escaped; other bytes as they are
// (a device may say anything: bytes that are not UTF-8 become \u00XX of their value, so that
// the line stays valid UTF-8).
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f || byte >= 0x80) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

const char* OutcomeWord(StationOutcome outcome) {
  switch (outcome) {
    case StationOutcome::Completed: return "completed";
    case StationOutcome::Failed: return "failed";
    case StationOutcome::Cancelled: return "cancelled";
    case StationOutcome::UpToDate: return "up-to-date";
    case StationOutcome::NoScanner: return "no-scanner";
  }
  return "failed";
}

std::string RecordLine(const StationRecord& record) {
  std::string line = record.startedUtc + " " + Printable(record.device);
  if (!record.serialNumber.empty()) line += " (serial " + Quoted(record.serialNumber) + ")";
  line += ": ";
  line += OutcomeWord(record.outcome);
  if (!record.message.empty()) line += ": " + Printable(record.message);
  if (!record.versionBefore.empty()) {
    line += "; OS version " + Quoted(record.versionBefore);
    if (!record.versionAfter.empty()) line += " -> " + Quoted(record.versionAfter);
  }
  if (!record.deviceAfter.empty() && record.deviceAfter != record.device) {
    line += " (back as " + Printable(record.deviceAfter) + ")";
  }
  line += "; " + Seconds(record.seconds) + " s";
  if (record.resends) line += ", " + std::to_string(*record.resends) + " resends";
  return line + "\n";
}

std::string RecordJson(const StationRecord& record) {
  std::string json = "{\"command\":\"station\"";
  json += ",\"start\":" + JsonString(record.startedUtc);
  json += ",\"device\":" + JsonString(record.device);
  json += ",\"device_after\":" + OrNull(record.deviceAfter);
  json += ",\"usb\":{\"vid\":" + OrNull(record.vendorId) + ",\"pid\":" + OrNull(record.productId) +
          ",\"serial\":" + OrNull(record.serialNumber) + "}";
  json += ",\"outcome\":" + JsonString(OutcomeWord(record.outcome));
  json += ",\"message\":" + JsonString(record.message);
  json += ",\"version_before\":" + OrNull(record.versionBefore);
  json += ",\"version_after\":" + OrNull(record.versionAfter);
  json += ",\"seconds\":" + Seconds(record.seconds);
  json += ",\"resends\":" + (record.resends ? std::to_string(*record.resends) : std::string("null"));
  return json + "}\n";
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace kestrel_cli::station
