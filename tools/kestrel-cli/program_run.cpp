#include "tools/kestrel-cli/program_run.h"

#include <iostream>

#include "platform/console.h"
#include "platform/toolkit.h"
#include "tools/kestrel-cli/cancel_on_stop.h"
#include "tools/kestrel-cli/console_operator.h"
#include "tools/kestrel-cli/console_progress.h"
#include "tools/kestrel-cli/fleet_member.h"
#include "tools/kestrel-cli/report/json_output.h"
#include "tools/kestrel-cli/verdict.h"
#include "ui/resource_ids.h"

namespace kestrel_cli {
namespace {

using platform::StandardStream;

// The program's message when nothing answered the version check as a scanner does.
constexpr const wchar_t* kDeviceMissing = L"Device not exist or device power off.\n Please check cable connect, device!";

bool NoScannerAnswered(const ConsoleOperator& user) { return user.Showed(L"ERROR", kDeviceMissing); }

// Runs the program with the console as its user, who does `task` in the main dialog, and
// hands the user back to tell what the program showed.
template <class Judge>
int RunProgram(const ConsoleOperator::Task& task, const CliOptions& options, Judge judge) {
  const std::string what = Subject(options.command);
  FleetMemberOutput output(options.fleetMember);
  ConsoleProgress progress(std::cerr, output.ProgressForTerminal(), output.ProgressColumns());
  ConsoleOperator user(task, {std::cout, std::cerr, std::cin, platform::IsTerminal(StandardStream::Input),
                              [&progress] { progress.FinishLine(); }, what});
  const StopCleanUp endTheProgressLine([&progress] { progress.FinishLine(); });
  // A stop ends the process inside the program: the record says so with what is known.
  const StopCleanUp recordTheStop([&user, &progress] {
    report::EndRun(OutcomeOfTheStop(), LastMessage(user.Boxes()), ShownVersion(user.Boxes()), progress.Resends());
  });
  {
    platform::headless::ScopedOperator playing(user);
    platform::headless::ScopedObserver watching(progress);
    platform::RunApplication();
  }
  progress.FinishLine();
  const Outcome outcome = user.ButtonPressed() ? judge(user) : Outcome::Failed;
  output.Report({outcome, LastMessage(user.Boxes()), ShownVersion(user.Boxes()), progress.Resends()});
  report::EndRun(outcome, LastMessage(user.Boxes()), ShownVersion(user.Boxes()), progress.Resends());
  return Verdict(what, outcome);
}

}  // namespace

int RunVersion(const CliOptions& options) {
  ConsoleOperator::Task task;
  task.port = options.ports.front();
  task.buttonId = IDC_BTN_CHECK_VER;
  return RunProgram(task, options, [](const ConsoleOperator& user) {
    // "INFOMATION" is the program's own spelling of the version box's caption.
    if (user.Showed(L"INFOMATION")) return Outcome::Completed;
    return NoScannerAnswered(user) ? Outcome::NoScanner : Outcome::Failed;
  });
}

int RunUpdate(const CliOptions& options) {
  ConsoleOperator::Task task;
  task.port = options.ports.front();
  task.buttonId = IDC_BTN_UPDATE_OS;
  task.file = options.file;
  task.confirmed = options.yes;
  return RunProgram(task, options, [](const ConsoleOperator& user) {
    if (user.Showed(L"INFORMATION", L"Update completed.")) return Outcome::Completed;
    if (user.Declined()) return Outcome::Declined;
    return NoScannerAnswered(user) ? Outcome::NoScanner : Outcome::Failed;
  });
}

}  // namespace kestrel_cli
