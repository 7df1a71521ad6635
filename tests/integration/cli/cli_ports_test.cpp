// kestrel-cli and the ports of a Linux system: the listing, map and unmap, and a device
// named by its path with --port, on a system of the test's own (sysfs and /dev in a folder,
// device nodes that are pseudo-terminals).
#include <fstream>

#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/cli/cli_fixture.h"
#include "tests/support/fake_system.h"

namespace cli_test {
namespace {

// Runs kestrel-cli against a made-up system whose two serial devices are pseudo-terminals, and
// compares what it prints, mostly whole, with the text expected. SetUp builds that system and
// names its root in cliEnvironment_; each test then puts links into ports_, by hand or through
// map, or names a device by its path, and looks at output, status and what is left on disk. Device
// and ById ask system_ for paths, so expected texts follow the test's own folder, and both work
// only after SetUp.
class CliPortsTest : public CliTest {
protected:
  void SetUp() override {
    CliTest::SetUp();
    // A failed assertion here returns from SetUp, and gtest then skips the test body, so no test
    // reaches system_ while it is null.
    for (auto& pty : ptys_) {
      pty = platform::PseudoTerminal::Open();
      ASSERT_NE(pty, nullptr);
    }
    system_ = std::make_unique<kestrel_test::FakeSystem>(root_.path() / "system");
    // A product string with a terminal command in it: a USB device says what it likes.
    system_->AddUsbTty("ttyACM0", ptys_[0]->SlavePath(), {"1a86", "55d4", "Maker Inc.", "ZR3\x1b[2J", "0001"},
                       "usb-Maker_ZR3_0001-if00");
    // This device gets no stable name, so messages show its plain path, where those for ttyACM0
    // show the by-id link.
    system_->AddTty("ttyS0", ptys_[1]->SlavePath(), system_->PlatformDevice("serial8250"), "4");
    // This replaces the whole list; a test that needs more variables appends them afterwards.
    cliEnvironment_ = {{"KESTREL_SYSTEM_ROOT", system_->Root().string()}};
  }

  std::string Device(const std::string& name) const { return system_->DevicePath(name).string(); }
  std::string ById() const { return system_->ById("usb-Maker_ZR3_0001-if00").string(); }

  // Declared before system_ and so destroyed after it: the terminals stay open as long as the
  // nodes that lead to them.
  std::unique_ptr<platform::PseudoTerminal> ptys_[2];
  std::unique_ptr<kestrel_test::FakeSystem> system_;
};

TEST_F(CliPortsTest, PortsListsThePortDirectoryAndTheSerialDevices) {
  // The link leads to the stable name, not to the node, yet the listing must still find COM4 for
  // ttyACM0.
  fs::create_symlink(ById(), ports_ / "COM4");
  fs::create_symlink("/dev/ttyACM9", ports_ / "COM7");
  std::ofstream(ports_ / "COM8") << "notes";
  // 255 is the highest number accepted and 256 the first refused; both share one missing target,
  // so only the name can make the difference.
  fs::create_symlink("/dev/ttyACM8", ports_ / "COM255");
  fs::create_symlink("/dev/ttyACM8", ports_ / "COM256");
  // Names and targets that would forge lines of their own if printed as they are.
  fs::create_symlink("/dev/ttyACM9", ports_ / "COM9\nCOM1 -> elsewhere");
  fs::create_symlink("/dev/tty\nCOM2 -> /dev/x", ports_ / "COM10");

  const CliRun run = RunCli({"ports"});

  const std::string dir = ports_.string();
  // Rows stand in text order, so COM10 and COM255 come before COM4. The 4 counted are COM10,
  // COM255, COM4 and COM7: a missing target still counts, a bad name or a plain file does not.
  EXPECT_EQ(run.out,
            "ports mapped in " + dir + ":\n"
            "  COM10 -> /dev/tty\\nCOM2 -> /dev/x  (not there: unplugged?)\n"
            "  COM255 -> /dev/ttyACM8  (not there: unplugged?)\n"
            "  COM256: not a port (only links named COM1 to COM255 are ports)\n"
            "  COM4 -> " + ById() + "\n"
            "  COM7 -> /dev/ttyACM9  (not there: unplugged?)\n"
            "  COM8: not a port (not a link to a device)\n"
            "  COM9\\nCOM1 -> elsewhere: not a port (only links named COM1 to COM255 are ports)\n"
            "serial devices:\n"
            "  " + Device("ttyACM0") + ": USB 1a86:55d4 \"Maker Inc.\" \"ZR3\\x1b[2J\" serial \"0001\"\n"
            "    stable name: " + ById() + "\n"
            "    mapped to: COM4\n"
            "  " + Device("ttyS0") + "\n"
            "    mapped to: none\n"
            "kestrel-cli: 4 ports mapped, 2 serial devices\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(CliPortsTest, PortsWithNothingMappedTellsHowToMap) {
  // The directory itself goes, not just its links; fs::remove manages that only while it is empty.
  fs::remove(ports_);

  const CliRun run = RunCli({"ports"});

  EXPECT_TRUE(run.out.starts_with("ports mapped in " + ports_.string() + ": none (no such directory)\n")) << run.out;
  EXPECT_TRUE(run.out.ends_with("kestrel-cli: no ports mapped; map one with: kestrel-cli map COM4 " +
                                Device("ttyACM0") + "\n"))
      << run.out;
}

// The steps share one port directory and depend on their order: the forced map reports that COM4
// led to the stable name, which also shows that the refused map before it changed nothing.
TEST_F(CliPortsTest, MapAndUnmapSayWhatTheyDidOrWhyNot) {
  const std::string dir = ports_.string();
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } steps[] = {
      {{"map", "COM4", Device("ttyACM0")},
       "kestrel-cli: COM4 -> " + ById() + "\nkestrel-cli: map completed\n", 0},
      {{"map", "COM4", Device("ttyS0")},
       "kestrel-cli: COM4 is mapped already, to " + ById() + "; to map it anew: kestrel-cli map --force COM4 " +
           Device("ttyS0") + "\nkestrel-cli: map failed\n", 1},
      {{"map", "--force", "com4", Device("ttyS0")},
       "kestrel-cli: COM4 -> " + Device("ttyS0") + " (it led to " + ById() + ")\nkestrel-cli: map completed\n", 0},
      {{"map", "COM5", "/dev/null"},
       "kestrel-cli: /dev/null is not a serial device (it is a device that is no serial port)\n"
       "kestrel-cli: map failed\n", 1},
      {{"map", "COM5", Device("ttyACM9")},
       "kestrel-cli: " + Device("ttyACM9") + ": no such device (is the scanner plugged in?)\nkestrel-cli: map failed\n",
       1},
      {{"unmap", "COM4"}, "kestrel-cli: COM4 unmapped (it led to " + Device("ttyS0") + ")\nkestrel-cli: unmap completed\n",
       0},
      {{"unmap", "COM4"},
       "kestrel-cli: COM4 is not mapped: there is no link COM4 in " + dir + "\nkestrel-cli: unmap failed\n", 1},
  };
  for (const auto& step : steps) {
    std::string line;
    for (const auto& a : step.args) line += " " + a;
    const CliRun run = RunCli(step.args);
    EXPECT_EQ(run.out, step.out) << line;
    EXPECT_EQ(run.status, step.status) << line;
  }
  // Also shows that the two failed maps of COM5 left no link behind.
  EXPECT_TRUE(fs::is_empty(ports_));
}

TEST_F(CliPortsTest, ADevicePathIsAPortOfThisRunOnly) {
  StartScanner({"--version", "3.14"});
  const fs::path tmp = root_.path() / "tmp";
  fs::create_directory(tmp);
  // Never created here, so if it exists after the run, the run made it.
  const fs::path elsewhere = root_.path() / "no-ports-here";
  cliEnvironment_.push_back({"KESTREL_PORT_DIR", elsewhere.string()});
  cliEnvironment_.push_back({"TMPDIR", tmp.string()});

  const CliRun run = RunCli({"version", "--port", scannerDevice_});

  EXPECT_EQ(run.out,
            "INFOMATION: ZR3 Current Infomation \r\n OS Version : 3.14\n"
            "kestrel-cli: version check completed\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::is_empty(tmp)) << "the run's own port directory is left behind";
  EXPECT_FALSE(fs::exists(elsewhere));
}

// The image is never made either, yet the port's refusal is all that may be printed.
TEST_F(CliPortsTest, ADevicePathThatIsNoSerialDeviceIsRefusedBeforeTheProgramStarts) {
  const struct {
    std::string device;
    std::string why;
  } cases[] = {
      {"/dev/null", "is not a serial device (it is a device that is no serial port)"},
      {Device("ttyACM9"), ": no such device (is the scanner plugged in?)"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli({"update", "--yes", "--port", c.device, (files_ / "_ZR3QUBXI.SY3").string()});
    // A reason that starts with a colon follows the path directly; the other needs a blank
    // between.
    const std::string space = c.why.starts_with(":") ? "" : " ";
    EXPECT_EQ(run.out, "kestrel-cli: --port " + c.device + space + c.why + "\nkestrel-cli: update failed\n");
    EXPECT_EQ(run.status, 1);
  }
}

TEST_F(CliPortsTest, OnSeveralPortsTheRunOfEachMapsItsOwnDevice) {
  StartScanner({"--version", "2.72"});

  const CliRun run = RunCli({"version", "--port", scannerDevice_, "--port", "/dev/null"});

  // The table's rows, by the ports as given: the port and its outcome, two blanks apart or more.
  const auto row = [&run](const std::string& port) {
    // The two blanks keep a longer port name with the same beginning from matching. Without a row
    // the result is empty, and the checks below fail and print the output.
    for (const std::string& line : run.LinesStartingWith(port + "  ")) return line;
    return std::string();
  };
  EXPECT_NE(row(scannerDevice_).find("  version check completed  "), std::string::npos) << run.out;
  EXPECT_NE(row(scannerDevice_).find("  2.72  "), std::string::npos) << run.out;
  EXPECT_NE(row("/dev/null").find("  --port /dev/null is not a serial device"), std::string::npos) << run.out;
  // One failed port decides the closing line and the status, though the scanner's own row says
  // completed.
  EXPECT_TRUE(run.out.ends_with("kestrel-cli: version check failed\n")) << run.out;
  EXPECT_EQ(run.status, 1);
}

TEST_F(CliPortsTest, VersionIsTheProjects) {
  const CliRun run = RunCli({"--version"});
  EXPECT_EQ(run.out, std::string("kestrel-cli ") + KESTREL_PROJECT_VERSION + "\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace cli_test
