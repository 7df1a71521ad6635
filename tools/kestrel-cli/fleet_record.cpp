/*
 * Turns records into single lines of text and back. EncodeRecord joins a tag and the escaped
 * fields with tabs; DecodeRecord finds the tag again and has SplitFields undo the escapes.
 * ResultRecord and ReadResult work one level above, between a MemberResult and four fields whose
 * order both must share. Writer and reader use the same two tables, so a changed word changes for
 * both.
 */
#include "tools/kestrel-cli/fleet_record.h"

#include <array>
#include <charconv>
#include <utility>

namespace kestrel_cli {
namespace {

constexpr std::array<std::pair<RecordKind, const char*>, 3> kTags = {{
    {RecordKind::Say, "@say"},
    {RecordKind::Draw, "@draw"},
    {RecordKind::Result, "@result"},
}};

constexpr std::array<std::pair<Outcome, const char*>, 4> kOutcomes = {{
    {Outcome::Completed, "completed"},
    {Outcome::Failed, "failed"},
    {Outcome::Cancelled, "cancelled"},
    {Outcome::LeftWriting, "left writing"},
}};

// The backslash needs its own escape: without it, a text holding a backslash and an n would come
// back as a line break.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// The fields of a line after its tag; nothing when an escape is not one of ours.
std::optional<std::vector<std::string>> SplitFields(const std::string& text) {
  // Starts with one field, so n tabs give n + 1 fields: "a", tab, tab, "b" gives "a", "" and "b".
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c != '\\') {
      fields.back() += c;
    } else {
      if (++i == text.size()) return std::nullopt;
      switch (text[i]) {
        case '\\': fields.back() += '\\'; break;
        case 't': fields.back() += '\t'; break;
        case 'n': fields.back() += '\n'; break;
        case 'r': fields.back() += '\r'; break;
        default: return std::nullopt;
      }
    }
  }
  return fields;
}

}  // namespace

std::string EncodeRecord(const Record& record) {
  std::string line;
  for (const auto& [kind, tag] : kTags) {
    if (kind == record.kind) line = tag;
  }
  for (const std::string& field : record.fields) line += "\t" + Escaped(field);
  return line + "\n";
}

std::optional<Record> DecodeRecord(const std::string& line) {
  for (const auto& [kind, tag] : kTags) {
    // The tab belongs to the match, so neither a bare "@say" nor "@sayx" counts as a record.
    const std::string head = std::string(tag) + "\t";
    if (!line.starts_with(head)) continue;
    auto fields = SplitFields(line.substr(head.size()));
    if (!fields) return std::nullopt;
    return Record{kind, std::move(*fields)};
  }
  return std::nullopt;
}

Record ResultRecord(const MemberResult& result) {
  std::string outcome;
  for (const auto& [value, word] : kOutcomes) {
    if (value == result.outcome) outcome = word;
  }
  // An absent count becomes an empty field, distinct from "0", and keeps the four fields that
  // ReadResult insists on.
  return {RecordKind::Result,
          {outcome, result.message, result.version, result.resends ? std::to_string(*result.resends) : ""}};
}

std::optional<MemberResult> ReadResult(const Record& record) {
  if (record.kind != RecordKind::Result || record.fields.size() != 4) return std::nullopt;
  MemberResult result;
  bool known = false;
  for (const auto& [value, word] : kOutcomes) {
    if (record.fields[0] == word) {
      result.outcome = value;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  result.message = record.fields[1];
  result.version = record.fields[2];
  const std::string& resends = record.fields[3];
  if (!resends.empty()) {
    int value = 0;
    const auto [end, error] = std::from_chars(resends.data(), resends.data() + resends.size(), value);
    // The whole field must be one number: "3x" stops early, "-1" is negative, and one too large
    // for an int sets the error.
    if (error != std::errc() || end != resends.data() + resends.size() || value < 0) return std::nullopt;
    result.resends = value;
  }
  return result;
}

}  // namespace kestrel_cli
