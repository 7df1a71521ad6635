/*
 * Builds a JSON object as a growing string of "key:value" pieces, and formats the timestamps that
 * go with it. Each typed method turns its value into JSON text and passes it to Raw, which adds
 * the comma and the quoted key; the braces are put on only when the body is asked for. Calls chain
 * because each returns the same object. Keys are not checked for duplicates, so the caller must
 * keep them distinct.
 */
#include "tools/kestrel-cli/report/json_line.h"

#include <cmath>
#include <cstdio>

namespace kestrel_cli::report {
namespace {

// The length of the UTF-8 sequence at `text[i]` and its code point; 0 when the bytes there
// are not a well-formed sequence (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& point) {
  // The caller must pass an i inside the text, as the lead byte is read before any length check.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before the loop could read past it.
  // For a whole one, such as C3 A9, the lead gives 3 and the loop makes (3 << 6) | 0x29 = 0xE9.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  // Two-byte forms need no minimum here, because the leads C0 and C1 were turned away above. E0 80
  // 80 gets this far with point 0 and is refused as overlong.
  if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10FFFF ||
      (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

std::string Escape(char32_t point) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(point));
  return text;
}

}  // namespace

std::string JsonLine::Quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    const std::size_t length = Utf8Sequence(text, i, point);
    if (length == 0) {
      // Only one byte is skipped, so that decoding can resume at the next: E2 82 41 becomes two
      // replacement characters and then "A".
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Control characters (C0, DEL, C1) and the two line separators that some readers
        // take for line ends: escaped, so that a record stays one printable line.
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029) {
          out += Escape(point);
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  return out + "\"";
}

// The value goes in as it stands, so it must already be valid JSON; only the key is escaped here.
JsonLine& JsonLine::Raw(std::string_view key, const std::string& json) {
  if (!m_fields.empty()) m_fields += ",";
  m_fields += Quoted(key) + ":" + json;
  return *this;
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) { return Raw(key, Quoted(value)); }

JsonLine& JsonLine::OptionalText(std::string_view key, const std::optional<std::string>& value) {
  return value ? Text(key, *value) : Null(key);
}

JsonLine& JsonLine::Integer(std::string_view key, std::int64_t value) { return Raw(key, std::to_string(value)); }

JsonLine& JsonLine::OptionalInteger(std::string_view key, std::optional<std::int64_t> value) {
  return value ? Integer(key, *value) : Null(key);
}

JsonLine& JsonLine::Number(std::string_view key, double value, int decimals) {
  // JSON has no notation for NaN or infinity, so these become null.
  if (!std::isfinite(value)) return Null(key);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return Raw(key, text);
}

JsonLine& JsonLine::Boolean(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }

JsonLine& JsonLine::Null(std::string_view key) { return Raw(key, "null"); }

JsonLine& JsonLine::Object(std::string_view key, const JsonLine& value) { return Raw(key, value.Body()); }

std::string IsoUtc(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto millis = floor<milliseconds>(when);
  // Rounding down, not toward zero, keeps the time of day from going negative before 1970: one
  // millisecond before the epoch gives 1969-12-31T23:59:59.999Z.
  const auto day = floor<days>(millis);
  const year_month_day date{day};
  const hh_mm_ss time{millis - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

}  // namespace kestrel_cli::report
