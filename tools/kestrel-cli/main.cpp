// kestrel-cli: Kestrel on the command line. The program itself (its application object and
// main dialog) runs on the headless toolkit with the console as its user; the bare transfers
// use the program's port object directly.
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "kestrel_version.h"
#include "platform/console.h"
#include "tools/kestrel-cli/bare_transfer.h"
#include "tools/kestrel-cli/cancel_on_stop.h"
#include "tools/kestrel-cli/cli_options.h"
#include "tools/kestrel-cli/device_ports.h"
#include "tools/kestrel-cli/fleet.h"
#include "tools/kestrel-cli/fleet_member.h"
#include "tools/kestrel-cli/fleet_runs.h"
#include "tools/kestrel-cli/port_list.h"
#include "tools/kestrel-cli/port_mapping.h"
#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/program_run.h"
#include "tools/kestrel-cli/report/json_output.h"
#include "tools/kestrel-cli/udev_rule.h"
#include "tools/kestrel-cli/station/station.h"
#include "tools/kestrel-cli/verdict.h"

namespace {

using namespace kestrel_cli;

int Run(const CliOptions& options) {
  if (options.ports.size() > 1) return RunFleet(options);
  switch (options.command) {
    case Command::Version: return RunVersion(options);
    case Command::Update: return RunUpdate(options);
    case Command::Send: return RunSend(options);
    case Command::Receive: return RunReceive(options);
    case Command::Ports: return RunPorts();
    case Command::Map: return RunMap(options);
    case Command::Unmap: return RunUnmap(options);
    case Command::UdevRule: return RunUdevRule(options);
  }
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a file or port must never take the number of a closed stdout.
  if (!platform::MakeStandardDescriptorsSafe()) return kExitFailure;
#ifdef SIGPIPE
  // Whoever reads the output may go away; an update under way is not cut short for that.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Noted before anything else: a run on several ports and the station start this program
  // again, and a package upgraded meanwhile takes the name of the file it came from.
  ProgramFileOfRuns();
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The station has a command line of its own.
  if (station::IsStationCommand(args)) return station::RunStationCommand(args);
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.kind) {
    case ParsedCommandLine::Kind::Help:
      std::cout << UsageText();
      return WithOutputDelivered(kExitSuccess);
    case ParsedCommandLine::Kind::Version:
      std::cout << "kestrel-cli " << KESTREL_VERSION_TEXT << "\n";
      return WithOutputDelivered(kExitSuccess);
    case ParsedCommandLine::Kind::Error:
      // The error quotes the command line, which may hold anything.
      std::cerr << "kestrel-cli: " << Printable(parsed.error) << "\n" << ShortUsage();
      return kExitUsage;
    case ParsedCommandLine::Kind::Run:
      break;
  }
  // --json: from here on stdout carries the records alone.
  report::JsonOutput json(parsed.options.json);
  const bool singleRun = parsed.options.ports.size() == 1 &&
                         (parsed.options.command == Command::Version || parsed.options.command == Command::Update);
  if (singleRun) report::BeginRun(CommandName(parsed.options.command), parsed.options.ports.front());
  // A run on several ports passes stop requests on to its runs, which each end their own.
  std::optional<CancelOnStop> stop;
  if (parsed.options.ports.size() <= 1) stop.emplace(parsed.options.command);
  try {
    CliOptions options = parsed.options;
    // A port named by its device path gets a port name for this run. On several ports, the
    // run for each port does that for its own.
    std::optional<DevicePorts> devicePorts(std::in_place);
    // A stop ends the process where it is: the run's own port directory goes all the same.
    const StopCleanUp removeTheRunsPorts([&devicePorts] { devicePorts.reset(); });
    if (options.ports.size() > 1) {
      if (const auto twice = SameDeviceTwice(options.ports)) {
        Note(*twice);
        return WithOutputDelivered(Verdict(Subject(options.command), Outcome::Failed));
      }
    }
    if (options.ports.size() == 1) {
      options.portNamed = options.ports.front();
      if (const auto refused = devicePorts->MapForRun(options.ports)) {
        FleetMemberOutput output(options.fleetMember);  // the run for a port of several tells its own
        Note(*refused);
        output.Report({Outcome::Failed, *refused, {}, std::nullopt});
        report::EndRun(Outcome::Failed, *refused, {}, std::nullopt);
        return WithOutputDelivered(Verdict(Subject(options.command), Outcome::Failed));
      }
    }
    return WithOutputDelivered(Run(options));
  } catch (const std::exception& e) {
    Note(std::string("stopped: ") + e.what());
    report::EndRun(Outcome::Failed, std::string("stopped: ") + e.what(), {}, std::nullopt);
    return WithOutputDelivered(Verdict(Subject(parsed.options.command), Outcome::Failed));
  }
}
