#include "tools/kestrel-cli/fleet.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/stop_request.h"
#include "platform/stop_request_run.h"
#include "tools/kestrel-cli/console_operator.h"
#include "tools/kestrel-cli/device_ports.h"
#include "tools/kestrel-cli/fleet_display.h"
#include "tools/kestrel-cli/fleet_record.h"
#include "tools/kestrel-cli/fleet_runs.h"
#include "tools/kestrel-cli/fleet_table.h"
#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/report/device_identity.h"
#include "tools/kestrel-cli/report/json_output.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {
namespace {

using platform::StandardStream;
using Clock = std::chrono::steady_clock;

// How often the run looks at stop signals and ended runs, and redraws, when no output comes.
constexpr std::chrono::milliseconds kTick{100};

// A line of one port's run, or the end of its output.
struct OutputEvent {
  std::size_t index = 0;
  std::optional<std::string> line;  // nothing: the output has ended
};

// One port's run: the child and its reader, and what is known of it.
struct PortRun {
  ChildRun process;
  Clock::time_point started;
  bool outputEnded = false;
  bool over = false;
  PortEnding ending;
  std::chrono::system_clock::time_point startedAt;  // for its record (--json)
  report::DeviceIdentity device;                     // what was behind the port at the start (--json)
};

std::string PortList(const std::vector<std::string>& ports) {
  std::string list;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) list += i + 1 == ports.size() ? " and " : ", ";
    list += Printable(ports[i]);
  }
  return list;
}

// Asks once for all ports, before any is touched. Each run then shows the program's own
// question and answers it as told.
bool ConfirmedForAll(const CliOptions& options, const std::string& subject) {
  Note(PortList(options.ports) + ": each scanner is to be updated with " + Printable(options.file));
  std::cerr << "OK to go on? [y/N] " << std::flush;
  std::string answer;
  bool answered = false;
  {
    // Nothing else goes on while the question waits for a line: a stop ends it there.
    const platform::StopEndsAtOnce stopEndsTheQuestion({"\n", VerdictLine(subject, Outcome::Cancelled) + "\n", 0});
    answered = static_cast<bool>(std::getline(std::cin, answer));
  }
  if (answered && IsYes(answer)) return true;
  Note("answered Cancel");
  return false;
}

// Progress as a block of lines when stderr is a terminal with room for it.
bool BlockOnTerminal(std::size_t ports) {
  if (!platform::IsTerminal(StandardStream::Error)) return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string(term) == "dumb") return false;  // no cursor movement
  const int rows = platform::TerminalRows(StandardStream::Error);
  return rows == 0 || ports + 1 < static_cast<std::size_t>(rows);
}

std::vector<std::string> MemberArguments(const CliOptions& options, const std::string& port, bool confirmed,
                                         bool terminal) {
  std::vector<std::string> args = {ProgramFileOfRuns(), CommandName(options.command), "--port", port,
                                    terminal ? "--fleet-member=terminal" : "--fleet-member=log"};
  if (confirmed) args.push_back("--yes");
  if (options.command == Command::Update) {
    // After "--", so that no file name is ever taken for an option.
    args.push_back("--");
    args.push_back(options.file);
  }
  return args;
}

// A line of a run's output: a record as it says, anything else (a message of the C library,
// say) as text it wrote.
void Show(FleetDisplay& display, PortRun& run, std::size_t index, const std::string& line) {
  const std::optional<Record> record = DecodeRecord(line);
  if (!record) {
    display.Say(index, Printable(line) + "\n");
    return;
  }
  switch (record->kind) {
    case RecordKind::Say:
      if (!record->fields.empty()) display.Say(index, record->fields.front());
      break;
    case RecordKind::Draw:
      if (!record->fields.empty()) display.Draw(index, record->fields.front());
      break;
    case RecordKind::Result:
      run.ending.result = ReadResult(*record);
      break;
  }
}

// Starts the run for port `index`; its reader thread puts its output into `queue`.
std::unique_ptr<PortRun> StartRun(const CliOptions& options, std::size_t index, bool confirmed, bool terminal,
                                  const PortFoldersOfRuns& folders, EventQueue<OutputEvent>& queue) {
  auto run = std::make_unique<PortRun>();
  run->ending.port = options.ports[index];
  run->started = Clock::now();
  run->startedAt = std::chrono::system_clock::now();
  if (report::JsonOutput::On()) run->device = report::IdentifyPort(options.ports[index]);
  const auto sink = [&queue, index](std::optional<std::string> line) { queue.Push({index, std::move(line)}); };
  if (!run->process.Start(MemberArguments(options, options.ports[index], confirmed, terminal),
                      folders.EnvironmentOfRuns(), sink)) {
    run->ending.startError = run->process.Error();
    run->outputEnded = true;
    run->over = true;
  }
  return run;
}

// Passes each stop request that came on to every run still going.
void PassOnStopRequests(std::vector<std::unique_ptr<PortRun>>& runs) {
  for (const platform::StopKind kind : platform::TakeStopRequests()) {
    for (auto& run : runs) {
      if (!run->over) run->process.Child().PassOn(kind);
    }
  }
}

// Notes the runs that have ended; true once every run is over (ended, and all it wrote shown).
// A run that is over is shown as ended, and (--json) its record written.
void ShowEnded(FleetDisplay& display, std::size_t index, const PortRun& run, const CliOptions& options) {
  const std::string subject = Subject(options.command);
  display.Ended(index, RowFor(run.ending, subject).outcomeText);
  if (!report::JsonOutput::On()) return;
  report::RunReport record = RunReportFor(run.ending, CommandName(options.command), subject);
  record.device = run.device;
  record.started = run.startedAt;
  report::JsonOutput::Write(report::RunReportLine(record));
}

bool TakeEndings(std::vector<std::unique_ptr<PortRun>>& runs, FleetDisplay& display, const CliOptions& options) {
  bool allOver = true;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    PortRun& run = *runs[i];
    if (run.over) continue;
    if (!run.ending.exitStatus) {
      run.ending.exitStatus = run.process.Child().Wait(0);
      if (run.ending.exitStatus) run.ending.seconds = std::chrono::duration<double>(Clock::now() - run.started).count();
    }
    if (run.ending.exitStatus && run.outputEnded) {
      run.over = true;
      ShowEnded(display, i, run, options);
    }
    allOver = allOver && run.over;
  }
  return allOver;
}

// The table, and the final line and exit status that agree with it: after a stop signal,
// 128 + the signal; else the worst outcome's (WorstOf).
int Conclude(const std::vector<std::unique_ptr<PortRun>>& runs, const std::string& subject,
             std::optional<platform::StopKind> stop) {
  std::vector<TableRow> rows;
  std::vector<Outcome> outcomes;
  for (const auto& run : runs) {
    rows.push_back(RowFor(run->ending, subject));
    outcomes.push_back(rows.back().outcome);
  }
  std::cout << "\n" << Table(rows);
  const Outcome worst = WorstOf(outcomes);
  // Whatever became of the others, and even after a stop, the last line must not let anyone
  // unplug a scanner that is writing.
  if (stop && worst != Outcome::LeftWriting) {
    Verdict(subject, Outcome::Cancelled);
    return platform::ExitStatusFor(*stop);
  }
  return Verdict(subject, worst);
}

}  // namespace

int RunFleet(const CliOptions& options) {
  const std::string subject = Subject(options.command);
  bool confirmed = options.yes;
  if (options.command == Command::Update && !confirmed && platform::IsTerminal(StandardStream::Input)) {
    if (!ConfirmedForAll(options, subject)) return Verdict(subject, Outcome::Declined);
    confirmed = true;
  }

  const bool terminal = BlockOnTerminal(options.ports.size());
  FleetDisplay display({std::cout, std::cerr, terminal, platform::IsTerminal(StandardStream::Output),
                        platform::TerminalColumns(StandardStream::Error)},
                       options.ports);

  // From here on a stop request goes to every run, and this one waits for them all.
  platform::NoteStopRequests();
  // Declared before the runs: it goes after every run has ended.
  const PortFoldersOfRuns folders(options.ports);
  EventQueue<OutputEvent> queue;
  std::vector<std::unique_ptr<PortRun>> runs;
  for (std::size_t i = 0; i < options.ports.size(); ++i) {
    runs.push_back(StartRun(options, i, confirmed, terminal, folders, queue));
    if (runs.back()->over) ShowEnded(display, i, *runs.back(), options);
  }

  for (bool allOver = false; !allOver;) {
    for (auto event = queue.Pop(kTick); event; event = queue.Pop(std::chrono::milliseconds(0))) {
      PortRun& run = *runs[event->index];
      if (event->line) {
        Show(display, run, event->index, *event->line);
      } else {
        run.outputEnded = true;
      }
    }
    PassOnStopRequests(runs);
    allOver = TakeEndings(runs, display, options);
    display.Refresh(Clock::now());
  }

  for (auto& run : runs) run->process.JoinReader();
  display.Finish();
  return Conclude(runs, subject, platform::FirstStopRequest());
}

}  // namespace kestrel_cli
