// The station's rules where the end-to-end tests cannot reach them in reasonable time or with
// the simulator: the wait for a scanner to come back (a limit of minutes, on a clock of the
// test's own), scanners without a serial number, what makes a success, and what the user is
// told of a device they may not open (the tests run as root, whom no device refuses).
#include <gtest/gtest.h>

#include "tools/kestrel-cli/station/refused_devices.h"
#include "tools/kestrel-cli/station/scanner_tracker.h"

namespace kestrel_cli::station {
namespace {

using std::chrono::seconds;
using Kind = Action::Kind;

const Clock::time_point kStart{};

RunEnd Answered(const std::string& version) { return {MemberResult{Outcome::Completed, "", version, std::nullopt}, 0, false}; }
RunEnd UpdateCompleted() { return {MemberResult{Outcome::Completed, "Update completed.", "1.00", 0}, 0, false}; }

// The actions of one kind.
std::vector<Action> OfKind(const std::vector<Action>& actions, Kind kind) {
  std::vector<Action> of;
  for (const Action& action : actions) {
    if (action.kind == kind) of.push_back(action);
  }
  return of;
}

// A tracker that has updated the scanner `device`, now waiting for it to come back.
struct AwaitingReturn {
  explicit AwaitingReturn(const SeenDevice& device, TrackerRules rules = {}) : tracker(rules) {
    tracker.DevicesNow({}, kStart);
    const auto check = OfKind(tracker.DevicesNow({device}, kStart), Kind::CheckVersion);
    id = check.at(0).scanner;
    EXPECT_EQ(OfKind(tracker.RunEnded(id, Answered("1.00"), kStart), Kind::Update).size(), 1u);
    EXPECT_TRUE(OfKind(tracker.RunEnded(id, UpdateCompleted(), kStart + seconds(10)), Kind::Record).empty());
  }
  ScannerTracker tracker;
  std::uint64_t id = 0;
};

const SeenDevice kWithSerial{"/dev/ttyACM0", "1a86", "55d4", "0001"};
const SeenDevice kWithoutSerial{"/dev/ttyACM0", "1a86", "55d4", ""};

TEST(StationTrackerTest, AScannerThatDoesNotComeBackInTimeFailsAndOneThatNeverLeftIsCheckedWhereItIs) {
  {
    AwaitingReturn gone(kWithSerial);
    gone.tracker.DevicesNow({}, kStart + seconds(11));
    EXPECT_TRUE(gone.tracker.Tick(kStart + seconds(129)).empty());  // the limit is 120 s from the update's end
    const auto records = OfKind(gone.tracker.Tick(kStart + seconds(130)), Kind::Record);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record.outcome, Outcome::Failed);
    EXPECT_EQ(records[0].record.message, "Update completed., but the scanner did not come back within 120 s");
    EXPECT_EQ(records[0].record.deviceAfter, "");
  }
  {
    AwaitingReturn stayed(kWithSerial);
    const auto checks = OfKind(stayed.tracker.Tick(kStart + seconds(130)), Kind::CheckVersion);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].device, kWithSerial.path);
  }
}

TEST(StationTrackerTest, AScannerComingBackIsCheckedNotUpdatedAgainWithOrWithoutASerialNumber) {
  for (const SeenDevice& device : {kWithSerial, kWithoutSerial}) {
    SCOPED_TRACE(device.serialNumber.empty() ? "without serial" : "with serial");
    AwaitingReturn updated(device);
    updated.tracker.DevicesNow({}, kStart + seconds(11));
    SeenDevice back = device;
    back.path = "/dev/ttyACM1";
    const auto checks = updated.tracker.DevicesNow({back}, kStart + seconds(12));
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].kind, Kind::CheckVersion);
    EXPECT_EQ(checks[0].scanner, updated.id);
    const auto records = updated.tracker.RunEnded(updated.id, Answered("2.00"), kStart + seconds(13));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record.outcome, Outcome::Completed);
    EXPECT_EQ(records[0].record.device, "/dev/ttyACM0");
    EXPECT_EQ(records[0].record.deviceAfter, "/dev/ttyACM1");
    // Still plugged in: nothing more is done with it.
    EXPECT_TRUE(updated.tracker.DevicesNow({back}, kStart + seconds(14)).empty());
    // Unplugged and plugged in again: a new arrival.
    updated.tracker.DevicesNow({}, kStart + seconds(15));
    EXPECT_EQ(OfKind(updated.tracker.DevicesNow({back}, kStart + seconds(16)), Kind::CheckVersion).size(), 1u);
    EXPECT_EQ(updated.tracker.Size(), 1u);
  }
}

TEST(StationTrackerTest, TheCheckAfterTheUpdateDecidesTheOutcome) {
  struct Case {
    const char* name;
    std::string want;
    RunEnd check;
    Outcome outcome;
  };
  const RunEnd silent{MemberResult{Outcome::Failed, "ERROR: Device not exist or device power off.", "", std::nullopt}, 1, false};
  const std::vector<Case> cases = {
      {"a new version", "", Answered("2.00"), Outcome::Completed},
      {"the old version", "", Answered("1.00"), Outcome::Failed},
      {"the wanted version", "2.00", Answered("2.00"), Outcome::Completed},
      {"a new version, not the wanted one", "3.00", Answered("2.00"), Outcome::Failed},
      {"no answer", "", silent, Outcome::Failed},
      {"stopped", "", RunEnd{std::nullopt, 130, true}, Outcome::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackerRules rules;
    rules.want = c.want;
    AwaitingReturn updated(kWithSerial, rules);
    updated.tracker.DevicesNow({}, kStart + seconds(11));
    updated.tracker.DevicesNow({kWithSerial}, kStart + seconds(12));
    // An unanswered check is tried twice more before it counts.
    std::vector<Action> records;
    for (int check = 0; check < 3 && records.empty(); ++check) {
      const auto actions = updated.tracker.RunEnded(updated.id, c.check, kStart + seconds(13 + check));
      records = OfKind(actions, Kind::Record);
      if (records.empty()) {
        EXPECT_EQ(OfKind(actions, Kind::CheckVersion).size(), 1u);
      }
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record.outcome, c.outcome) << records[0].record.message;
    EXPECT_EQ(records[0].record.versionBefore, "1.00");
    // It came back, answered or not: where it came back is recorded.
    EXPECT_EQ(records[0].record.deviceAfter, kWithSerial.path);
  }
}

TEST(StationTrackerTest, AnUnansweredCheckOrUpdateIsTriedTwiceMoreOnlyWhileNothingWasWritten) {
  const RunEnd unanswered{MemberResult{Outcome::NoScanner, "Device not exist or device power off.", "", std::nullopt}, 3, false};
  const RunEnd writeFailed{MemberResult{Outcome::Failed, "Updating failed.", "1.00", 2}, 1, false};
  struct Case {
    const char* name;
    std::vector<RunEnd> checks;   // how the station's version checks end, in turn
    std::vector<RunEnd> updates;  // how the update runs end, in turn
    std::vector<Kind> next;       // what the station does after each run
    Outcome outcome;              // the record (when the last run makes one)
  };
  const std::vector<Case> cases = {
      {"a device that never answers", {unanswered, unanswered, unanswered}, {},
       {Kind::CheckVersion, Kind::CheckVersion, Kind::Record}, Outcome::NoScanner},
      {"a scanner that answers the third check", {unanswered, unanswered, Answered("1.00")}, {},
       {Kind::CheckVersion, Kind::CheckVersion, Kind::Update}, Outcome::NoScanner},
      {"an update whose own check goes unanswered", {Answered("1.00")}, {unanswered, unanswered, unanswered},
       {Kind::Update, Kind::Update, Kind::Update, Kind::Record}, Outcome::Failed},
      {"an update that wrote and failed is not tried again", {Answered("1.00")}, {writeFailed},
       {Kind::Update, Kind::Record}, Outcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScannerTracker tracker({});
    tracker.DevicesNow({}, kStart);
    const std::uint64_t id = OfKind(tracker.DevicesNow({kWithSerial}, kStart), Kind::CheckVersion).at(0).scanner;
    std::vector<RunEnd> runs = c.checks;
    runs.insert(runs.end(), c.updates.begin(), c.updates.end());
    ASSERT_EQ(runs.size(), c.next.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto actions = tracker.RunEnded(id, runs[i], kStart + seconds(static_cast<int>(i) + 1));
      ASSERT_EQ(actions.size(), 1u) << "run " << i;
      EXPECT_EQ(actions[0].kind, c.next[i]) << "run " << i;
      if (actions[0].kind == Kind::Record) {
        EXPECT_EQ(actions[0].record.outcome, c.outcome);
      }
    }
  }
}

TEST(StationTrackerTest, AScannerThatAlreadyRunsTheWantedVersionIsUpToDateAndNotUpdated) {
  TrackerRules rules;
  rules.want = "2.00";
  ScannerTracker tracker(rules);
  tracker.DevicesNow({}, kStart);
  const auto check = OfKind(tracker.DevicesNow({kWithSerial}, kStart), Kind::CheckVersion);
  ASSERT_EQ(check.size(), 1u);
  const auto actions = tracker.RunEnded(check[0].scanner, Answered("2.00"), kStart + seconds(1));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, Kind::Record);
  EXPECT_EQ(actions[0].record.outcome, Outcome::UpToDate);
  EXPECT_EQ(actions[0].record.versionBefore, "2.00");
  EXPECT_EQ(actions[0].record.versionAfter, "");
  EXPECT_EQ(actions[0].record.deviceAfter, "");
  EXPECT_TRUE(tracker.DevicesNow({kWithSerial}, kStart + seconds(2)).empty());
}

TEST(StationTrackerTest, FiltersTakeOnlyTheNamedDevicesAndPresentOnesOnlyWhenAsked) {
  TrackerRules rules;
  rules.usbIds = {{"1A86", "55D4"}};  // hex in either case
  rules.serials = {"0001", "0003"};
  ScannerTracker tracker(rules);
  const SeenDevice present{"/dev/ttyACM9", "1a86", "55d4", "0003"};
  EXPECT_TRUE(OfKind(tracker.DevicesNow({present}, kStart), Kind::CheckVersion).empty());
  const std::vector<SeenDevice> arrivals = {present, kWithSerial, {"/dev/ttyACM1", "1a86", "55d4", "0002"},
                                            {"/dev/ttyACM2", "0403", "6001", "0001"}, {"/dev/ttyS0", "", "", ""}};
  const auto checks = OfKind(tracker.DevicesNow(arrivals, kStart), Kind::CheckVersion);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].device, kWithSerial.path);

  rules.takePresent = true;
  ScannerTracker takingPresent(rules);
  EXPECT_EQ(OfKind(takingPresent.DevicesNow({present}, kStart), Kind::CheckVersion).size(), 1u);
}

TEST(StationRefusedDevicesTest, EachRefusedDeviceIsToldOnceWhenItsStateHasSettled) {
  RefusedDevices refused(seconds(5));
  const RefusedDevice dialout{"/dev/ttyACM0", "dialout"};
  const RefusedDevice rootOnly{"/dev/ttyACM1", ""};
  using Lines = std::vector<std::string>;
  // A group that may open it: told at once, and only once however often the devices are listed.
  EXPECT_EQ(refused.Seen({dialout}, kStart), Lines{RefusedLine(dialout)});
  EXPECT_EQ(refused.Seen({dialout}, kStart + seconds(1)), Lines{});
  // Only root may open it: udev may still be about to give it a group.
  EXPECT_EQ(refused.Seen({dialout, rootOnly}, kStart + seconds(2)), Lines{});
  EXPECT_TRUE(refused.Waiting());
  EXPECT_EQ(refused.Seen({dialout, rootOnly}, kStart + seconds(6)), Lines{});
  EXPECT_EQ(refused.Seen({dialout, rootOnly}, kStart + seconds(7)), Lines{RefusedLine(rootOnly)});
  EXPECT_FALSE(refused.Waiting());
  EXPECT_EQ(refused.Seen({dialout, rootOnly}, kStart + seconds(8)), Lines{});
  // What is to be done changed (a group given): told again, at once.
  const RefusedDevice nowDialout{"/dev/ttyACM1", "dialout"};
  EXPECT_EQ(refused.Seen({dialout, nowDialout}, kStart + seconds(9)), Lines{RefusedLine(nowDialout)});
  // Opened or gone, and refused again later: a new arrival, told again.
  EXPECT_EQ(refused.Seen({nowDialout}, kStart + seconds(10)), Lines{});
  EXPECT_EQ(refused.Seen({dialout, nowDialout}, kStart + seconds(11)), Lines{RefusedLine(dialout)});
}

TEST(StationRefusedDevicesTest, TheLineSaysWhatToDo) {
  const std::string group = RefusedLine({"/dev/ttyACM0", "dialout"});
  for (const char* part : {"/dev/ttyACM0: not taken: ", "join the group 'dialout'", "sudo usermod -aG dialout",
                           "start the station again", "kestrel-cli udev-rule /dev/ttyACM0"}) {
    EXPECT_NE(group.find(part), std::string::npos) << part << " in " << group;
  }
  const std::string rootOnly = RefusedLine({"/dev/ttyACM1", ""});
  EXPECT_NE(rootOnly.find("no group may open it"), std::string::npos) << rootOnly;
  EXPECT_EQ(rootOnly.find("usermod"), std::string::npos) << rootOnly;
  EXPECT_NE(rootOnly.find("kestrel-cli udev-rule /dev/ttyACM1"), std::string::npos) << rootOnly;
}

}  // namespace
}  // namespace kestrel_cli::station
