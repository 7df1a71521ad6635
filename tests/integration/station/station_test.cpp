// kestrel-cli station as a technician runs it, against simulated scanners that plug
// themselves into a system tree of the test's own (KESTREL_SYSTEM_ROOT) one after another,
// restart after their update as fresh devices, and go again.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/tty/port_fixture.h"
#include "tests/support/fake_system.h"

namespace {

namespace fs = std::filesystem;
using kestrel_test::TempDir;

constexpr int kReadyWaitMs = 10000;
// Longest wait for one record: a version check, an update of a few blocks, the restart and
// the check after it, on a loaded machine.
constexpr int kRecordWaitMs = 90000;
constexpr std::size_t kImageSize = 5 * 1024 + 100;

// The value of `key` in a record (a flat JSON object as the station writes it): a string
// without its quotes, or the bare word (null, a number); empty when the key is missing.
std::string Field(const std::string& json, const std::string& key) {
  const std::string head = "\"" + key + "\":";
  const std::size_t at = json.find(head);
  if (at == std::string::npos) return "";
  std::size_t from = at + head.size();
  if (json[from] == '"') {
    std::string value;
    for (++from; from < json.size() && json[from] != '"'; ++from) {
      if (json[from] == '\\') ++from;
      value += json[from];
    }
    return value;
  }
  const std::size_t end = json.find_first_of(",}", from);
  return json.substr(from, end - from);
}

class StationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path() / "system";
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directories(dir_.path() / "ports");
    std::mt19937 random(7);
    std::string bytes(kImageSize, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    image_ = dir_.path() / "_ZR3QUBXI.SY3";
    std::ofstream(image_, std::ios::binary) << bytes;
  }

  void TearDown() override {
    station_.Terminate();
    for (auto& scanner : scanners_) scanner->Terminate();
  }

  platform::ChildProcess::Environment Environment() const {
    return {{"KESTREL_SYSTEM_ROOT", root_.string()}, {"KESTREL_PORT_DIR", (dir_.path() / "ports").string()}};
  }

  // Starts the station with `args` before the image, and waits until it watches. `launcher`
  // goes before the program (to run it as another user).
  void StartStation(const std::vector<std::string>& args = {}, const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> argv = launcher;
    for (const char* arg : {KESTREL_CLI_PATH, "station", "--json", "--return-wait", "60"}) argv.push_back(arg);
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(image_.string());
    platform::ChildProcess::StartOptions options;
    options.extraEnvironment = Environment();
    options.stderrToOutput = true;
    ASSERT_TRUE(station_.StartWith(argv, options)) << station_.Error();
    for (;;) {
      const std::optional<std::string> line = station_.ReadLine(kReadyWaitMs);
      ASSERT_TRUE(line) << "the station did not start:\n" << said_;
      said_ += *line + "\n";
      if (line->find("waiting for scanners") != std::string::npos) return;
    }
  }

  // The station's next record; empty when none came in time.
  std::string NextRecord() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRecordWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const std::optional<std::string> line = station_.ReadLine(static_cast<int>(left.count()) + 1);
      if (!line) break;
      said_ += *line + "\n";
      if (line->starts_with("{")) return *line;
    }
    ADD_FAILURE() << "no record came; the station said:\n" << said_;
    return "";
  }

  // Starts a simulated scanner that plugs itself into the tree with USB serial `serial`;
  // its log (every command it took) goes to LogOf(serial).
  platform::ChildProcess& PlugScanner(const std::string& serial, const std::vector<std::string>& args) {
    scanners_.push_back(std::make_unique<platform::ChildProcess>());
    std::vector<std::string> argv = {KESTREL_SIM_PATH, "--plug-into", root_.string(), "--usb-serial", serial,
                                     "--report-delay", "0", "--verbose"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ChildProcess::StartOptions options;
    options.extraEnvironment = Environment();
    options.stderrFile = LogOf(serial).string();
    EXPECT_TRUE(scanners_.back()->StartWith(argv, options)) << scanners_.back()->Error();
    return *scanners_.back();
  }

  fs::path LogOf(const std::string& serial) const { return dir_.path() / ("scanner-" + serial + ".log"); }

  // How often the scanner with `serial` took `command`.
  int Commands(const std::string& serial, const std::string& command) const {
    std::ifstream in(LogOf(serial));
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find("command " + command) != std::string::npos;
    return count;
  }

  // Makes the station look at the devices again, as any change in dev/ does.
  void Nudge() {
    fs::remove(root_ / "dev" / "nudge");
    std::ofstream(root_ / "dev" / "nudge") << "x";
  }

  // Waits for the station to say a line that holds `text`; false when none came in time.
  bool Says(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRecordWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<std::string> line = station_.ReadLine(kReadyWaitMs);
      if (!line) continue;
      said_ += *line + "\n";
      if (line->find(text) != std::string::npos) return true;
    }
    return false;
  }

  // How often the station has said `text` so far.
  int TimesSaid(const std::string& text) const {
    int count = 0;
    for (std::size_t at = said_.find(text); at != std::string::npos; at = said_.find(text, at + 1)) ++count;
    return count;
  }

  // Waits for a scanner child to end (it leaves on its own).
  static void WaitGone(platform::ChildProcess& scanner) { EXPECT_TRUE(scanner.Wait(kRecordWaitMs)); }

  TempDir dir_;
  fs::path root_;
  fs::path image_;
  platform::ChildProcess station_;
  std::string said_;
  std::vector<std::unique_ptr<platform::ChildProcess>> scanners_;
};

TEST_F(StationTest, ScannersArrivingOneAfterAnotherAreEachUpdatedAndCheckedAfterTheirRestart) {
  StartStation();
  const std::vector<std::string> serials = {"A001", "A002", "A003"};
  std::map<std::string, std::string> records;
  for (std::size_t i = 0; i < serials.size(); ++i) {
    // The next one arrives while the one before is still at work.
    PlugScanner(serials[i], {"--plug-after", std::to_string(i * 1500), "--come-back-as", "2.00", "--leave-after-check"});
  }
  for (std::size_t i = 0; i < serials.size(); ++i) {
    const std::string record = NextRecord();
    records[Field(record, "serial")] = record;
  }
  for (const std::string& serial : serials) {
    SCOPED_TRACE(serial);
    const std::string& record = records[serial];
    EXPECT_EQ(Field(record, "outcome"), "completed") << record;
    EXPECT_EQ(Field(record, "version_before"), "1.00");
    EXPECT_EQ(Field(record, "version_after"), "2.00");
    // It came back under another device name (the simulator never takes its old one again):
    // the record has both.
    EXPECT_NE(Field(record, "device_after"), "null") << record;
    EXPECT_NE(Field(record, "device_after"), Field(record, "device")) << record;
    EXPECT_EQ(Field(record, "vid"), "1a86");
    EXPECT_EQ(Field(record, "pid"), "55d4");
    EXPECT_EQ(Commands(serial, "REWRITE_PROGRAM_ZR3"), 1);
  }
  for (auto& scanner : scanners_) WaitGone(*scanner);

  // Ctrl-C: the summary, and 130.
  ASSERT_TRUE(station_.Signal(SIGINT));
  std::string rest;
  while (const auto line = station_.ReadLine(kReadyWaitMs)) rest += *line + "\n";
  EXPECT_EQ(station_.Wait(kReadyWaitMs), 130);
  EXPECT_NE(rest.find("3 updated, 0 failed"), std::string::npos) << rest;
}

TEST_F(StationTest, ADeviceThatIsNotAScannerHearsTheVersionCheckAndNothingElse) {
  StartStation();
  std::string error;
  auto pty = platform::PseudoTerminal::Open(&error);
  ASSERT_TRUE(pty) << error;
  kestrel_test::FakeSystem system(root_);
  system.AddUsbTty("ttyACM40", pty->SlavePath(), {"1a86", "55d4", "Other", "Modem", "M1"}, "");
  const std::string record = NextRecord();
  EXPECT_EQ(Field(record, "outcome"), "no-scanner") << record;
  EXPECT_EQ(Field(record, "serial"), "M1");

  // Devices come and go meanwhile: a scanner is updated, the other device stays untouched.
  PlugScanner("B001", {"--come-back-as", "2.00", "--leave-after-check"});
  EXPECT_EQ(Field(NextRecord(), "outcome"), "completed");
  Nudge();
  WaitGone(*scanners_.back());

  std::string heard;
  fcntl(pty->MasterFd(), F_SETFL, O_NONBLOCK);
  char buffer[256];
  for (ssize_t n; (n = read(pty->MasterFd(), buffer, sizeof buffer)) > 0;) heard.append(buffer, static_cast<std::size_t>(n));
  // The check, and the two tries more that an unanswered check gets.
  EXPECT_EQ(heard, "VERSION\rVERSION\rVERSION\r");
}

TEST_F(StationTest, AScannerPulledInItsTransferGetsAFailedRecordAndTheNextOneIsUpdated) {
  StartStation();
  PlugScanner("C001", {"--unplug-at", "transfer"});
  const std::string pulled = NextRecord();
  EXPECT_EQ(Field(pulled, "outcome"), "failed") << pulled;
  EXPECT_EQ(Field(pulled, "version_before"), "1.00");
  EXPECT_EQ(Field(pulled, "version_after"), "null");
  EXPECT_EQ(Field(pulled, "message"), "Updating failed.");

  PlugScanner("C002", {"--come-back-as", "2.00", "--leave-after-check"});
  const std::string next = NextRecord();
  EXPECT_EQ(Field(next, "serial"), "C002");
  EXPECT_EQ(Field(next, "outcome"), "completed") << next;
}

TEST_F(StationTest, AScannerLeftPluggedAfterItsRecordIsNotUpdatedAgain) {
  StartStation();
  PlugScanner("D001", {"--come-back-as", "2.00"});  // stays once back
  EXPECT_EQ(Field(NextRecord(), "outcome"), "completed");
  const int versionChecks = Commands("D001", "VERSION");
  Nudge();
  // Another arrives and is done: by then the station has looked at the devices again.
  PlugScanner("D002", {"--come-back-as", "2.00", "--leave-after-check"});
  const std::string second = NextRecord();
  EXPECT_EQ(Field(second, "serial"), "D002") << second;
  EXPECT_EQ(Commands("D001", "REWRITE_PROGRAM_ZR3"), 1);
  EXPECT_EQ(Commands("D001", "VERSION"), versionChecks);
}

TEST_F(StationTest, WantedVersionLeavesAScannerThatRunsItAlone) {
  StartStation({"--want", "2.00"});
  PlugScanner("E001", {"--version", "2.00"});
  const std::string upToDate = NextRecord();
  EXPECT_EQ(Field(upToDate, "outcome"), "up-to-date") << upToDate;
  EXPECT_EQ(Field(upToDate, "message"), "already runs the wanted version: left alone");
  EXPECT_EQ(Field(upToDate, "version_before"), "2.00");
  EXPECT_EQ(Field(upToDate, "version_after"), "null");
  EXPECT_EQ(Field(upToDate, "device_after"), "null");

  // One that comes back still on its old version is no success.
  PlugScanner("E002", {"--come-back-as", "1.00", "--leave-after-check"});
  const std::string stale = NextRecord();
  EXPECT_EQ(Field(stale, "serial"), "E002");
  EXPECT_EQ(Field(stale, "outcome"), "failed") << stale;
  EXPECT_EQ(Field(stale, "version_after"), "1.00");
  EXPECT_EQ(Commands("E001", "REWRITE_PROGRAM_ZR3"), 0);
  EXPECT_EQ(Commands("E001", "VERSION"), 1);
}

TEST_F(StationTest, FiltersAndDevicesPresentAtTheStartAreLeftAlone) {
  PlugScanner("F001", {});
  ASSERT_TRUE(scanners_.back()->ReadLine(kReadyWaitMs));  // plugged before the station starts
  StartStation({"--serial", "F003"});
  PlugScanner("F002", {});
  PlugScanner("F003", {"--plug-after", "500", "--come-back-as", "2.00", "--leave-after-check"});
  const std::string record = NextRecord();
  EXPECT_EQ(Field(record, "serial"), "F003") << record;
  EXPECT_EQ(Commands("F001", "VERSION"), 0);
  EXPECT_EQ(Commands("F002", "VERSION"), 0);
}

TEST_F(StationTest, ADeviceTheUserMayNotOpenIsExplainedOnceAndTakenOnceTheyMay) {
  const group* dialout = getgrnam("dialout");
  if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || dialout == nullptr) {
    GTEST_SKIP() << "needs root, setpriv and the group dialout, to run the station as a user of no group";
  }
  // The station runs as nobody: it must reach the tree, the image and the port directory.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_.path() / "ports", fs::perms::all);
  StartStation({"--want", "2.00", "--serial", "G001"},
               {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  // "plugged DEVICE PTY"
  std::vector<std::string> plugged;
  for (const std::string serial : {"G001", "G002"}) {
    const std::optional<std::string> line = PlugScanner(serial, {"--version", "2.00"}).ReadLine(kReadyWaitMs);
    ASSERT_TRUE(line && line->starts_with("plugged ")) << line.value_or("");
    plugged.push_back(*line);
    ASSERT_EQ(chmod(line->substr(line->rfind(' ') + 1).c_str(), 0600), 0);
  }
  const std::string pty = plugged[0].substr(plugged[0].rfind(' ') + 1);
  const std::string otherDevice = plugged[1].substr(8, plugged[1].rfind(' ') - 8);

  // As the kernel makes a node, for root alone: told once it has stayed so for a while.
  Nudge();
  EXPECT_TRUE(Says("no group may open it")) << said_;
  // As udev leaves it: told to join its group, once however often the devices are looked at.
  ASSERT_EQ(chown(pty.c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(pty.c_str(), 0660), 0);
  Nudge();
  EXPECT_TRUE(Says("join the group 'dialout'")) << said_;
  Nudge();
  Nudge();
  // Let in: taken as any other.
  ASSERT_EQ(chmod(pty.c_str(), 0666), 0);
  Nudge();
  const std::string record = NextRecord();
  EXPECT_EQ(Field(record, "outcome"), "up-to-date") << record;
  EXPECT_EQ(TimesSaid("no group may open it"), 1) << said_;
  EXPECT_EQ(TimesSaid("join the group 'dialout'"), 1) << said_;
  // The device the filter leaves out is none of the user's business here.
  EXPECT_EQ(TimesSaid(otherDevice), 0) << said_;
}

}  // namespace
