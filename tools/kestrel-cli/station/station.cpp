/*
 * Runs the station until a stop signal: it lists devices, hands them to the tracker and carries
 * out the actions it gives back, among them child runs of kestrel-cli. One thread does this in
 * `Run`; the device watcher and the output sinks of the runs only push events to `m_queue`, so the
 * tracker, the runs and the board need no lock. An ended run goes back to the tracker, whose
 * answer may start the next one. After a stop no new run starts, and the loop goes on until the
 * last one has ended.
 */
#include "tools/kestrel-cli/station/station.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "platform/console.h"
#include "platform/device_access.h"
#include "platform/device_watch.h"
#include "platform/stop_request.h"
#include "platform/serial_devices.h"
#include "tools/kestrel-cli/fleet_record.h"
#include "tools/kestrel-cli/fleet_runs.h"
#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/station/refused_devices.h"
#include "tools/kestrel-cli/station/station_board.h"
#include "tools/kestrel-cli/station/station_options.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli::station {
namespace {

using platform::StandardStream;

// How often the station looks at stop signals and time limits when nothing else happens: while
// scanners are at work, and while it only waits for one to be plugged in (a stop is then
// taken within a second, and the wait costs next to nothing).
constexpr std::chrono::milliseconds kTick{250};
constexpr std::chrono::milliseconds kIdleTick{1000};
// A run whose output has ended exits at once; this is only a bound.
constexpr int kExitWaitMs = 10000;
// How long a device that only root may open waits for udev to give it a group before the
// user is told.
constexpr std::chrono::seconds kRefusedSettle{5};

struct Event {
  enum class Kind { DevicesChanged, Line, OutputEnded };
  Kind kind = Kind::DevicesChanged;
  std::uint64_t scanner = 0;
  std::string line;
};

// A version check or an update of one device: a run of kestrel-cli, and what it told.
struct DeviceRun {
  ChildRun process;
  std::optional<MemberResult> result;
  std::string progress;  // its last progress line
};

struct DeviceListing {
  std::vector<SeenDevice> ready;
  std::vector<std::pair<SeenDevice, RefusedDevice>> refused;  // there, but this user may not open them
};

DeviceListing DevicesNow() {
  DeviceListing listing;
  for (const platform::SerialDevice& device : platform::ListSerialDevices()) {
    const SeenDevice seen{device.path, device.vendorId, device.productId, device.serialNumber};
    // One not ready yet is seen at the change that makes it so (its node made, its group set).
    if (!platform::DeviceReady(device.path)) {
      // Not ready covers both a node still being set up and one closed to this user; only the
      // second is listed as refused. Neither is in `ready`, so for the tracker a returning scanner
      // stays away until it can be opened.
      const platform::DeviceAccess access = platform::CheckDeviceAccess(device.path);
      if (access.state == platform::DeviceAccess::State::Refused) listing.refused.push_back({seen, {device.path, access.group}});
      continue;
    }
    listing.ready.push_back(seen);
  }
  return listing;
}

class Station {
public:
  explicit Station(const StationOptions& options)
      : m_options(options),
        m_tracker(options.rules),
        m_refused(kRefusedSettle),
        m_board(std::cerr, platform::IsTerminal(StandardStream::Error), platform::TerminalColumns(StandardStream::Error)) {}

  int Run() {
    std::string error;
    m_watch = platform::DeviceWatch::Open(&error);
    if (!m_watch) {
      Note(error);
      return Verdict("station", Outcome::Failed);
    }
    platform::NoteStopRequests();
    std::thread watcher([this] {
      while (!m_ending.load()) {
        if (m_watch->WaitForChange(-1)) m_queue.Push({Event::Kind::DevicesChanged, 0, {}});
      }
    });
    // Watched before the first listing, so that nothing plugged in between goes unseen; and
    // said after it, so that whoever waits for this line knows what counts as there at the start.
    LookAtDevices();
    Say("waiting for scanners; Ctrl-C ends");

    std::optional<platform::StopKind> stopSignal;
    // A stop does not end the loop by itself: the runs still going must end first, so that their
    // results are taken.
    while (!stopSignal || !m_runs.empty()) {
      bool devicesChanged = false;
      const bool idle = m_runs.empty() && m_tracker.Active().empty();
      // Waits for the first event, then takes whatever else is queued without waiting. Ten device
      // changes in a row thus cost one listing.
      for (auto event = m_queue.Pop(idle ? kIdleTick : kTick); event; event = m_queue.Pop(std::chrono::milliseconds(0))) {
        switch (event->kind) {
          case Event::Kind::DevicesChanged: devicesChanged = true; break;
          case Event::Kind::Line: TakeLine(event->scanner, event->line); break;
          case Event::Kind::OutputEnded: EndRun(event->scanner, stopSignal.has_value()); break;
        }
      }
      for (const platform::StopKind kind : platform::TakeStopRequests()) {
        // Only the first request begins the stop, but each one is passed on to the runs, so a
        // second Ctrl-C reaches them too.
        if (!stopSignal) {
          stopSignal = kind;
          m_board.Clear();
          Say("stopping: the scanners at work are cancelled");
          Act(m_tracker.Stop(Clock::now()));
        }
        for (auto& [id, run] : m_runs) run->process.Child().PassOn(kind);
      }
      // Past this point new runs could start: `Tick` may ask for a recheck.
      if (stopSignal) continue;
      // The end of a settle time brings no change event, so while one runs the devices are listed
      // at each turn.
      if (devicesChanged || m_refused.Waiting()) LookAtDevices();
      Act(m_tracker.Tick(Clock::now()));
      m_board.Show(m_tracker.Active(), Progress(), Clock::now());
    }
    // The flag goes first: a watcher woken before it was set could go back to waiting, and `join`
    // would not return.
    m_ending.store(true);
    m_watch->Wake();
    watcher.join();
    m_board.Clear();
    return Summary(*stopSignal);
  }

private:
  void LookAtDevices() {
    const DeviceListing listing = DevicesNow();
    std::vector<RefusedDevice> refused;
    for (const auto& [device, why] : listing.refused) {
      // The tracker filters the ready devices itself; the refused ones are not passed to it, so
      // the same filter is applied here.
      if (m_tracker.Taken(device)) refused.push_back(why);
    }
    for (const std::string& line : m_refused.Seen(refused, Clock::now())) Say(line);
    Act(m_tracker.DevicesNow(listing.ready, Clock::now()));
  }

  std::map<std::uint64_t, std::string> Progress() const {
    std::map<std::uint64_t, std::string> progress;
    for (const auto& [id, run] : m_runs) progress[id] = run->progress;
    return progress;
  }

  // A line for people: on stdout, or on stderr when stdout carries JSON.
  void Say(const std::string& text) {
    m_board.Clear();
    std::ostream& out = m_options.json ? std::cerr : std::cout;
    out << "kestrel-cli: " << text << std::endl;
  }

  void Act(const std::vector<Action>& actions) {
    for (const Action& action : actions) {
      switch (action.kind) {
        case Action::Kind::Note: Say(Printable(action.device) + ": " + action.note); break;
        case Action::Kind::Record: Write(action.record); break;
        case Action::Kind::CheckVersion:
          Say(Printable(action.device) + ": checking its version");
          Start(action.scanner, {"version", "--port", action.device, "--fleet-member=log"});
          break;
        case Action::Kind::Update:
          Say(Printable(action.device) + ": a scanner; updating it");
          // The "--" ends the options, so an image whose name begins with a dash is still taken as
          // a file.
          Start(action.scanner, {"update", "--port", action.device, "--fleet-member=log", "--yes", "--", m_options.image});
          break;
      }
    }
  }

  void Write(const StationRecord& record) {
    // `Summary` looks the counts up by these same names, so the two must agree.
    ++m_counts[FactsOf(record.outcome).name];
    m_board.Clear();
    std::cout << (m_options.json ? RecordJson(record) : RecordLine(record)) << std::flush;
  }

  void Start(std::uint64_t scanner, std::vector<std::string> args) {
    args.insert(args.begin(), ProgramFileOfRuns());
    auto run = std::make_unique<DeviceRun>();
    // Called with each line and, when the output ends, with nothing. It only queues, leaving
    // `m_runs` to the main loop, and it carries the scanner's number because the run may be gone
    // when the event is taken.
    const auto sink = [this, scanner](std::optional<std::string> line) {
      if (line) {
        m_queue.Push({Event::Kind::Line, scanner, std::move(*line)});
      } else {
        m_queue.Push({Event::Kind::OutputEnded, scanner, {}});
      }
    };
    // A run that cannot start is reported like a failed one, with no result and exit status 1. The
    // tracker may answer with a retry, which comes back here through `Act`; its limit on retries
    // bounds the nesting.
    if (!run->process.Start(args, {}, sink)) {
      Say("cannot start a run: " + run->process.Error());
      RunEnd end;
      Act(m_tracker.RunEnded(scanner, end, Clock::now()));
      return;
    }
    // Stored only after the start, yet no event is missed: the queue is emptied by this same
    // thread, later.
    m_runs[scanner] = std::move(run);
  }

  void TakeLine(std::uint64_t scanner, const std::string& line) {
    const auto found = m_runs.find(scanner);
    if (found == m_runs.end()) return;
    const std::optional<Record> record = DecodeRecord(line);
    if (!record || record->fields.empty()) return;
    if (record->kind == RecordKind::Result) {
      found->second->result = ReadResult(*record);
    } else if (record->kind == RecordKind::Draw) {
      // One draw may hold several states of the line. From "10%\r20%\r" the last "\r" is cut
      // first, then everything up to the one before, which leaves "20%"; without the first cut
      // nothing would be left. A blank draw keeps the earlier progress.
      std::string text = record->fields.front();
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      const std::size_t lastLine = text.find_last_of("\r\n");
      if (lastLine != std::string::npos) text.erase(0, lastLine + 1);
      if (!text.empty()) found->second->progress = text;
    }
  }

  void EndRun(std::uint64_t scanner, bool stopping) {
    const auto found = m_runs.find(scanner);
    if (found == m_runs.end()) return;
    std::unique_ptr<DeviceRun> run = std::move(found->second);
    // Taken out before the tracker is asked: its answer may start the next run under the same
    // number, which a later erase would remove.
    m_runs.erase(found);
    RunEnd end;
    end.result = run->result;
    platform::ChildProcess& child = run->process.Child();
    // Here -1 stands for no exit status. A child still running after the bound is terminated; if
    // that gives no status either, -1 stays and, not being 0, counts as a failure.
    end.exitStatus = child.Wait(kExitWaitMs).value_or(-1);
    if (end.exitStatus == -1) end.exitStatus = child.Terminate().value_or(-1);
    // Makes the tracker close the matter now, with no retry and no wait for a restart, so an
    // update under way still gets its record.
    end.stopped = stopping;
    run->process.JoinReader();
    run.reset();
    const std::vector<Action> actions = m_tracker.RunEnded(scanner, end, Clock::now());
    if (stopping) {
      // Only records now: nothing new starts.
      for (const Action& action : actions) {
        if (action.kind == Action::Kind::Record) Write(action.record);
      }
      return;
    }
    Act(actions);
  }

  int Summary(platform::StopKind kind) {
    // An outcome that never came reads as 0, as `operator[]` adds it. Scanners left writing count
    // as failed.
    std::string summary = "station stopped: " + std::to_string(m_counts["completed"]) + " updated, " +
                          std::to_string(m_counts["failed"] + m_counts["left-writing"]) + " failed, " +
                          std::to_string(m_counts["up-to-date"]) + " already up to date, " +
                          std::to_string(m_counts["no-scanner"]) + " not scanners, " +
                          std::to_string(m_counts["cancelled"]) + " cancelled";
    Say(summary);
    std::ostream& out = m_options.json ? std::cerr : std::cout;
    out << "kestrel-cli: station cancelled" << std::endl;
    return platform::ExitStatusFor(kind);
  }

  // A reference: the options belong to `RunStationCommand` and must outlive the station.
  const StationOptions& m_options;
  ScannerTracker m_tracker;
  RefusedDevices m_refused;
  StationBoard m_board;
  std::unique_ptr<platform::DeviceWatch> m_watch;
  // Declared before `m_runs` and so destroyed after it: the sinks of the runs push into this
  // queue.
  EventQueue<Event> m_queue;
  std::atomic<bool> m_ending{false};
  std::map<std::uint64_t, std::unique_ptr<DeviceRun>> m_runs;
  std::map<std::string, int> m_counts;
};

}  // namespace

int RunStationCommand(const std::vector<std::string>& args) {
  const ParsedStation parsed = ParseStationCommandLine(args);
  switch (parsed.kind) {
    case ParsedStation::Kind::Help:
      std::cout << StationUsage();
      return WithOutputDelivered(kExitSuccess);
    case ParsedStation::Kind::Error:
      std::cerr << "kestrel-cli: " << parsed.error << "\n" << StationUsage();
      return kExitUsage;
    case ParsedStation::Kind::Run:
      break;
  }
  // Opened only to learn early whether it can be read, so that a wrong path fails before any
  // scanner is touched. The updates are given the path, not this stream.
  if (!std::ifstream(parsed.options.image, std::ios::binary)) {
    Note("cannot read the image " + Quoted(parsed.options.image));
    return WithOutputDelivered(Verdict("station", Outcome::Failed));
  }
  Station station(parsed.options);
  return WithOutputDelivered(station.Run());
}

}  // namespace kestrel_cli::station
