#include "tools/kestrel-cli/fleet_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/stop_request.h"
#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli {
namespace {

// The statuses of a run that a stop request ended: killed by the signal, or ended on its own
// with the status a shell gives a program that the signal ended.
bool StoppedOnRequest(int status) {
  using platform::StopKind;
  return status == platform::ExitStatusFor(StopKind::Interrupt) ||
         status == platform::ExitStatusFor(StopKind::Terminate) || status == platform::ExitStatusFor(StopKind::HangUp);
}

// A message as one line: each line break, with the blanks around it, becomes one space.
std::string OneLine(const std::string& text) {
  std::string line;
  bool pendingSpace = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\r' && text[i] != '\n') {
      if (pendingSpace && !line.empty()) line += ' ';
      pendingSpace = false;
      line += text[i++];
      continue;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == ' ' || text[i] == '\t')) ++i;
    pendingSpace = true;
  }
  return line;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

TableRow RowFor(const PortEnding& ending, const std::string& subject) {
  TableRow row;
  row.port = ending.port;
  row.version = "-";
  row.resends = "-";
  row.time = Seconds(ending.seconds);
  if (!ending.startError.empty()) {
    row.outcomeText = "could not start: " + ending.startError;
    return row;
  }
  const std::optional<MemberResult>& result = ending.result;
  if (result) {
    if (!result->version.empty()) row.version = result->version;
    if (result->resends) row.resends = std::to_string(*result->resends);
  }
  const int status = ending.exitStatus.value_or(-1);
  const std::string message = result ? OneLine(result->message) : std::string();
  if (status == kExitLeftWriting || (result && result->outcome == Outcome::LeftWriting)) {
    row.outcome = Outcome::LeftWriting;
    row.outcomeText = "left writing: the scanner has the whole image and is writing it; do not unplug it";
  } else if (StoppedOnRequest(status) || (result && result->outcome == Outcome::Cancelled)) {
    row.outcome = Outcome::Cancelled;
    row.outcomeText = subject + " cancelled";
  } else if (!result) {
    row.outcomeText = "ended without saying how (exit status " + std::to_string(status) + ")";
  } else if (result->outcome == Outcome::Completed && status == 0) {
    row.outcome = Outcome::Completed;
    row.outcomeText = message.empty() ? subject + " completed" : message;
  } else if (result->outcome == Outcome::Completed) {
    row.outcomeText = (message.empty() ? subject + " failed" : message) + " (but exit status " + std::to_string(status) + ")";
  } else {
    row.outcome = result->outcome;
    row.outcomeText = message.empty() ? subject + " " + FactsOf(result->outcome).word : message;
  }
  return row;
}

report::RunReport RunReportFor(const PortEnding& ending, const std::string& command, const std::string& subject) {
  const TableRow row = RowFor(ending, subject);
  report::RunReport record;
  record.command = command;
  record.port = ending.port;
  record.outcome = row.outcome;
  // The program's own message, line breaks and all; the tool's words where there is none.
  record.message = ending.result ? ending.result->message : row.outcomeText;
  if (ending.result && !ending.result->version.empty()) record.versionBefore = ending.result->version;
  if (ending.result) record.resends = ending.result->resends;
  record.seconds = ending.seconds;
  return record;
}

std::string Table(const std::vector<TableRow>& rows) {
  using Line = std::array<std::string, 5>;
  std::vector<Line> lines = {{"port", "outcome", "OS version", "time", "resends"}};
  // Every cell may hold text from outside (the scanner's version, a device path as given, a
  // message with a file name in it): each is shown by the one rule, and measured in columns.
  for (const TableRow& row : rows) {
    lines.push_back({Printable(row.port), Printable(row.outcomeText), Printable(row.version), row.time, row.resends});
  }
  std::array<std::size_t, 5> widths{};
  for (const Line& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], TerminalWidth(line[c]));
  }
  std::string table;
  for (const Line& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      text += line[c];
      if (c + 1 < line.size()) text += std::string(widths[c] - TerminalWidth(line[c]) + 2, ' ');
    }
    text.erase(text.find_last_not_of(' ') + 1);
    table += text + "\n";
  }
  return table;
}

}  // namespace kestrel_cli
