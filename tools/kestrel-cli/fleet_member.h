// kestrel-cli run for one port of a run on several ports (--fleet-member). The run is the
// same as a run of its own; only its output goes another way: what it would write on stdout
// and stderr goes to stdout as records (fleet_record.h), flush by flush, and a result record
// at the end says how it went, for the table of the run that started it.
#pragma once

#include <memory>
#include <optional>
#include <streambuf>
#include <vector>

#include "tools/kestrel-cli/cli_options.h"
#include "tools/kestrel-cli/console_operator.h"
#include "tools/kestrel-cli/fleet_record.h"

namespace kestrel_cli {

// For the life of a run: for a member, std::cout and std::cerr write records; for a run of
// its own, nothing changes.
class FleetMemberOutput {
public:
  explicit FleetMemberOutput(FleetMember member);
  ~FleetMemberOutput();
  FleetMemberOutput(const FleetMemberOutput&) = delete;
  FleetMemberOutput& operator=(const FleetMemberOutput&) = delete;

  // How the progress is drawn: for the console's stderr in a run of its own; for a member,
  // as the run that started it shows it, and never clipped (that run clips the lines itself).
  bool ProgressForTerminal() const;
  int ProgressColumns() const;

  // A member writes its result record; a run of its own nothing.
  void Report(const MemberResult& result);

private:
  FleetMember m_member;
  std::streambuf* m_pOut = nullptr;  // stdout's own buffer, where every record goes
  std::unique_ptr<std::streambuf> m_say;
  std::unique_ptr<std::streambuf> m_draw;
  std::streambuf* m_pErr = nullptr;
  bool m_bErrUnitBuffered = false;
};

// The message that says how the run ended: the text of the program's last message box, but
// for the confirmation question and the version box (the version has a column of its own).
std::string LastMessage(const std::vector<ConsoleOperator::ShownBox>& boxes);
// The OS version of the program's version box; empty when it showed none.
std::string ShownVersion(const std::vector<ConsoleOperator::ShownBox>& boxes);

}  // namespace kestrel_cli
