// The table at the end of a run on several ports: one line per port with how its run ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/kestrel-cli/fleet_record.h"
#include "tools/kestrel-cli/report/run_report.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {

// What is known of one port's run when it is over.
struct PortEnding {
  std::string port;
  std::string startError;              // why it could not be started; empty when it was
  std::optional<MemberResult> result;  // its result record, when it sent one
  std::optional<int> exitStatus;       // as a shell reports it (128 + signal when one ended it)
  double seconds = 0;                  // from its start to its end
};

struct TableRow {
  Outcome outcome = Outcome::Failed;
  std::string port;
  std::string outcomeText;  // the program's message, or the tool's words where there is none
  std::string version;
  std::string time;
  std::string resends;
};

// The row of a port's run. `subject` names the command in the tool's words ("update").
// A run counts as completed only when it said so and exited with 0; a run that exited as
// one stopped by a signal (by it, or on its own after a clean cancel) as cancelled.
TableRow RowFor(const PortEnding& ending, const std::string& subject);

// The JSON record of a port's run, with the same outcome as its row; its device and start time
// are the caller's to fill in. `command`: "version", "update".
report::RunReport RunReportFor(const PortEnding& ending, const std::string& command, const std::string& subject);

// The table with its heading, columns aligned, each line ended by "\n".
std::string Table(const std::vector<TableRow>& rows);

}  // namespace kestrel_cli
