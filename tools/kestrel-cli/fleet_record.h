// What a run for one port tells the run on several ports that started it, over its standard
// output: one record a line, so that a text of several lines (a message box) stays one record.
//
//   @say<TAB>text        what a run of its own would have written on stdout at one flush
//   @draw<TAB>text       what it would have written on stderr (its progress) at one flush
//   @result<TAB>outcome<TAB>message<TAB>version<TAB>resends   how it ended, once, at the end
//
// Tabs, line breaks and backslashes inside a field are written \t, \n, \r and \\.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {

enum class RecordKind { Say, Draw, Result };

struct Record {
  RecordKind kind = RecordKind::Say;
  std::vector<std::string> fields;
};

// The record as one line, "\n" included.
std::string EncodeRecord(const Record& record);
// The record a line holds (without its "\n"); nothing when the line is no record (text that
// reached the output some other way, such as a message of the C library).
std::optional<Record> DecodeRecord(const std::string& line);

// How one port's run ended, as its result record carries it.
struct MemberResult {
  Outcome outcome = Outcome::Failed;
  std::string message;               // the program's last message (see LastMessage); may be empty
  std::string version;               // the OS version the scanner gave; empty when not read
  std::optional<int> resends;        // of the image transfer; nothing when there was none
};

Record ResultRecord(const MemberResult& result);
// Nothing when the record is no well-formed result.
std::optional<MemberResult> ReadResult(const Record& record);

}  // namespace kestrel_cli
