// One JSON object on one line, written field by field in the order given. Text is taken as
// UTF-8 and written so that any reader takes it back exactly: quotes, backslashes and every
// control character (a CR inside a scanner's version, an escape byte) as escapes, never raw;
// a byte that is not UTF-8 as U+FFFD, since JSON text must be UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel_cli::report {

class JsonLine {
public:
  JsonLine& Text(std::string_view key, std::string_view value);
  // null when there is no value
  JsonLine& OptionalText(std::string_view key, const std::optional<std::string>& value);
  JsonLine& Integer(std::string_view key, std::int64_t value);
  JsonLine& OptionalInteger(std::string_view key, std::optional<std::int64_t> value);
  JsonLine& Number(std::string_view key, double value, int decimals);
  JsonLine& Boolean(std::string_view key, bool value);
  JsonLine& Null(std::string_view key);
  // A nested object, written by another JsonLine.
  JsonLine& Object(std::string_view key, const JsonLine& value);
  // A list of texts.
  template <class Texts>
  JsonLine& TextList(std::string_view key, const Texts& texts) {
    std::string list = "[";
    for (const auto& text : texts) list += (list.size() > 1 ? "," : "") + Quoted(text);
    return Raw(key, list + "]");
  }

  // "{...}" without a line end.
  std::string Body() const { return "{" + m_fields + "}"; }
  // "{...}\n": one record.
  std::string Line() const { return Body() + "\n"; }

  // `text` as a JSON string, quotes included.
  static std::string Quoted(std::string_view text);

private:
  JsonLine& Raw(std::string_view key, const std::string& json);
  std::string m_fields;
};

// A moment as UTC in ISO 8601 with milliseconds: "2026-12-14T22:17:06.042Z".
std::string IsoUtc(std::chrono::system_clock::time_point when);

}  // namespace kestrel_cli::report
