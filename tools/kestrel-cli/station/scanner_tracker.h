// What the station knows of each device it has seen, and what it does next with it: the
// station's rules, apart from processes, folders and the clock, so that they can be tested
// with lists of devices and ends of runs.
//
// A device is first only asked its version. Only one that answers as a scanner is updated;
// after "Update completed." the station waits for it to go (the scanner restarts) and come
// back, found again by its USB serial number where it has one (it may come back under
// another device name), and checks its version again. Once its record is made, a scanner is
// left alone until it goes away: it is never updated twice in a row.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/kestrel-cli/fleet_record.h"
#include "tools/kestrel-cli/station/station_record.h"

namespace kestrel_cli::station {

using Clock = std::chrono::steady_clock;

struct SeenDevice {
  std::string path;
  std::string vendorId, productId, serialNumber;  // empty when not known
};

struct TrackerRules {
  std::vector<std::pair<std::string, std::string>> usbIds;  // VID:PID taken; all when empty
  std::vector<std::string> serials;                         // USB serials taken; all when empty
  bool takePresent = false;       // devices there at the station's start are taken too
  std::string want;               // a scanner that runs this version is left alone; empty: none
  std::chrono::seconds returnWait{120};  // for a scanner to come back after its update
};

// What the station is to do.
struct Action {
  enum class Kind { CheckVersion, Update, Record, Note };
  Kind kind = Kind::Note;
  std::uint64_t scanner = 0;  // for CheckVersion and Update: whose run it is
  std::string device;         // for CheckVersion and Update: the device to open
  StationRecord record;       // for Record
  std::string note;           // for Note: a line for people about `device`
};

// How a run of the program (its version check or update) ended.
struct RunEnd {
  std::optional<MemberResult> result;  // its result record; nothing when it sent none
  int exitStatus = 1;
  bool stopped = false;                // the station was being stopped
};

class ScannerTracker {
public:
  enum class Phase { Checking, Updating, AwaitingReturn, Rechecking, Done, Ignored };

  explicit ScannerTracker(TrackerRules rules) : m_rules(std::move(rules)) {}

  // The devices there now. The first call is the station's start.
  std::vector<Action> DevicesNow(const std::vector<SeenDevice>& devices, Clock::time_point now);
  // A run started by an action has ended.
  std::vector<Action> RunEnded(std::uint64_t scanner, const RunEnd& end, Clock::time_point now);
  // Time limits that ran out.
  std::vector<Action> Tick(Clock::time_point now);
  // The station stops: every scanner waiting to come back gets its record.
  std::vector<Action> Stop(Clock::time_point now);

  // Whether the filters (--usb, --serial) take `device`: only for such a device is the user
  // told that it cannot be opened.
  bool Taken(const SeenDevice& device) const;

  // The scanners and their phases, for the live table.
  struct Entry {
    std::uint64_t id = 0;
    SeenDevice device;
    Phase phase = Phase::Ignored;
    std::string versionBefore;
  };
  std::vector<Entry> Active() const;
  // How many devices the tracker keeps (for the soak: it must not grow with time).
  std::size_t Size() const { return m_scanners.size(); }

private:
  struct Scanner {
    SeenDevice device;
    std::string identity;
    Phase phase = Phase::Ignored;
    bool present = true;
    bool wentAway = false;  // since its update completed
    int retries = 0;        // runs of this phase tried again after they went unanswered
    std::string deviceBefore;
    std::string versionBefore;
    std::optional<int> resends;
    std::chrono::system_clock::time_point startedUtc;
    Clock::time_point started{};
    Clock::time_point returnDeadline{};
  };

  Action Finish(std::uint64_t id, Scanner& scanner, Outcome outcome, std::string message,
                const std::string& versionAfter, Clock::time_point now);

  TrackerRules m_rules;
  bool m_started = false;
  std::uint64_t m_nextId = 1;
  std::map<std::uint64_t, Scanner> m_scanners;
};

// How a device is known again when it comes back: by its USB serial number where it has one,
// else by its path.
std::string IdentityOf(const SeenDevice& device);

}  // namespace kestrel_cli::station
