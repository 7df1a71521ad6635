// A run record for each case read from stdin, for report_schema_test.py to parse with a JSON
// reader of its own and check against the schema. A case is one line:
//   OUTCOME <TAB> VERSION-HEX <TAB> MESSAGE-HEX <TAB> RESENDS (- for none) <TAB> VID:PID (- for none)
//   <TAB> DEVICE-AFTER (- for none)
// the texts in hex, so that any byte can be given. "--outcomes" lists every outcome as
// "NAME STATUS" instead, for the exit-status table.
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kestrel-cli/report/run_report.h"
#include "tools/kestrel-cli/verdict.h"

namespace {

using namespace kestrel_cli;

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--outcomes") {
    for (const OutcomeFacts& facts : AllOutcomes()) std::cout << facts.name << " " << facts.exitStatus << "\n";
    return 0;
  }
  for (std::string line; std::getline(std::cin, line);) {
    const std::vector<std::string> fields = Split(line);
    if (fields.size() != 6) return 2;
    const std::optional<Outcome> outcome = OutcomeNamed(fields[0]);
    if (!outcome) return 2;
    report::RunReport record;
    record.command = "update";
    record.port = "COM4";
    record.outcome = *outcome;
    if (!fields[1].empty()) record.versionBefore = FromHex(fields[1]);
    record.message = FromHex(fields[2]);
    if (fields[3] != "-") record.resends = std::stoi(fields[3]);
    if (fields[4] != "-") {
      record.device = {"/dev/ttyACM0", fields[4].substr(0, fields[4].find(':')), fields[4].substr(fields[4].find(':') + 1),
                       "0001"};
    }
    if (fields[5] != "-") record.deviceAfter = fields[5];
    record.seconds = 12.3456;
    record.started = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'797'287'826'042));
    std::cout << report::RunReportLine(record);
  }
  return 0;
}
