// kestrel-cli and kestrel-sim misused: started with standard descriptors closed, given ports
// that lead where a port must not (a link pointed elsewhere after it was mapped, /dev/tty, a
// console), the same device under two names, a line left behind by a killed run, and names
// and texts from outside that would speak to the terminal.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/cli/cli_fixture.h"

namespace cli_test {
namespace {

constexpr int kStartedWaitMs = 20000;
constexpr int kEndWaitMs = 60000;

class CliMisuseTest : public CliTest {
protected:
  void TearDown() override {
    cable_.Terminate();
    CliTest::TearDown();
  }

  // A null-modem cable: two pseudo-terminals joined by socat, linked as COM5 and COM6.
  bool StartCable() {
    if (!cable_.Start({"socat", "PTY,rawer,link=" + (ports_ / "COM5").string(),
                       "PTY,rawer,link=" + (ports_ / "COM6").string()})) {
      return false;
    }
    for (int i = 0; i < 500 && !(fs::exists(ports_ / "COM5") && fs::exists(ports_ / "COM6")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The simulator as COM4 with its log (--verbose, on stderr) in a file of the test's own.
  void StartLoggingScanner(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {KESTREL_SIM_PATH, "--port", "COM4", "--verbose", "--save", SavedPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(sim_.Start(argv, Environment(), SimLog().string())) << sim_.Error();
    const std::optional<std::string> line = sim_.ReadLine(kReadyWaitMs);
    ASSERT_TRUE(line && line->starts_with("ready COM4 ")) << line.value_or("no ready line");
    scannerDevice_ = line->substr(std::string("ready COM4 ").size());
  }
  fs::path SimLog() const { return root_.path() / "sim-log.txt"; }

  // Whether the port's link leads to a device within a generous time.
  bool WaitForPortLink(const fs::path& link) {
    for (int i = 0; i < 2000; ++i) {
      if (fs::exists(link)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // kestrel-cli through a shell that closes descriptors first: `redirections` such as ">&-".
  CliRun RunWithShell(const std::string& redirections, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"-c", "exec \"$0\" \"$@\" " + redirections, KESTREL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCli(argv, {}, "/bin/sh");
  }

  platform::ChildProcess cable_;
};

// ---- closed standard descriptors ---------------------------------------------------------

TEST_F(CliMisuseTest, AReceiveWithoutStdoutWritesOnlyTheDataIntoItsFile) {
  if (!StartCable()) GTEST_SKIP() << "no socat: " << cable_.Error();
  const fs::path image = MakeImage("image.bin", 5000);
  const fs::path target = root_.path() / "received.bin";
  platform::ChildProcess receiver;
  ASSERT_TRUE(receiver.Start({"/bin/sh", "-c", "exec \"$0\" receive --port COM6 \"$1\" >&-", KESTREL_CLI_PATH,
                              target.string()},
                             Environment(), (root_.path() / "receive-stderr.txt").string()));
  const CliRun sent = RunCli({"send", "--port", "COM5", image.string()});
  EXPECT_EQ(sent.status, 0) << sent.out;
  EXPECT_EQ(receiver.Wait(kEndWaitMs), std::optional<int>(0)) << ReadFile(root_.path() / "receive-stderr.txt");
  // Without a stdout the tool's own lines go nowhere, and never into the file.
  EXPECT_EQ(ReadFile(target), Padded(ReadFile(image)));
}

TEST_F(CliMisuseTest, AnUpdateWithoutStdoutAndStderrPutsNothingOfItsOwnOnTheLine) {
  // Were the port to take the number of stdout or stderr, the program's messages and progress
  // would go onto the line between packets and commands.
  StartScanner();
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 20000);
  const CliRun run = RunWithShell(">&- 2>&-", {"update", "--yes", image.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(SavedPath()), Padded(ReadFile(image)));
}

TEST_F(CliMisuseTest, TheSimulatorWithoutStdoutOrStderrKeepsItsLineClean) {
  // Its ready line would go into its own line to the program when stdout is closed; its log
  // when stderr is.
  for (const std::string redirection : {">&-", "2>&-"}) {
    SCOPED_TRACE(redirection);
    platform::ChildProcess sim;
    ASSERT_TRUE(sim.Start({"/bin/sh", "-c", "exec \"$0\" --port COM4 --verbose --version 4.56 " + redirection,
                           KESTREL_SIM_PATH},
                          Environment(), SimLog().string()));
    ASSERT_TRUE(WaitForPortLink(ports_ / "COM4"));
    const CliRun run = RunCli({"version"});
    EXPECT_EQ(run.out,
              "INFOMATION: ZR3 Current Infomation \r\n OS Version : 4.56\nkestrel-cli: version check completed\n");
    sim.Terminate();
    sim.Wait(5000);
  }
}

// ---- ports that must not be opened -------------------------------------------------------

TEST_F(CliMisuseTest, AMappedPortLeadsToTheDeviceNotToTheUsersLink) {
  StartScanner({"--version", "7.00"});
  const fs::path link = root_.path() / "my-scanner";
  fs::create_symlink(scannerDevice_, link);
  const CliRun map = RunCli({"map", "COM12", link.string()});
  EXPECT_EQ(map.out, "kestrel-cli: COM12 -> " + scannerDevice_ + "\nkestrel-cli: map completed\n");

  // The user's link pointed at their own terminal afterwards: the port still leads to the scanner.
  fs::remove(link);
  fs::create_symlink("/dev/tty", link);
  const CliRun run = RunCli({"version", "--port", "COM12"});
  EXPECT_EQ(run.out, "INFOMATION: ZR3 Current Infomation \r\n OS Version : 7.00\nkestrel-cli: version check completed\n");
}

TEST_F(CliMisuseTest, AConsoleOrATerminalIsNeverOpenedAsAPort) {
  const struct {
    std::string device;
    std::string what;
  } cases[] = {
      {"/dev/tty", "the terminal of whoever opens it"},
      {"/dev/console", "the system console"},
      {"/dev/tty1", "a virtual console"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    if (!fs::exists(c.device)) continue;
    // A link made by hand, not by map; and map itself; and the device named with --port.
    fs::remove(ports_ / "COM7");
    fs::create_symlink(c.device, ports_ / "COM7");
    const CliRun version = RunCli({"version", "--port", "COM7"});
    EXPECT_EQ(version.out, "ERROR: Invalid port number.\nkestrel-cli: COM7 leads to " + c.device +
                               ", which is not a serial device (it is " + c.what + ")\n"
                               "kestrel-cli: version check failed\n");
    const CliRun map = RunCli({"map", "COM8", c.device});
    EXPECT_EQ(map.out, "kestrel-cli: " + c.device + " is not a serial device (it is " + c.what + ")\n"
                       "kestrel-cli: map failed\n");
    const CliRun named = RunCli({"version", "--port", c.device});
    EXPECT_EQ(named.out, "kestrel-cli: --port " + c.device + " is not a serial device (it is " + c.what + ")\n"
                         "kestrel-cli: version check failed\n");
    // And ports says the same of the link.
    const CliRun ports = RunCli({"ports"});
    EXPECT_NE(ports.out.find("  COM7 -> " + c.device + "  (not a serial device: " + c.what + ")\n"),
              std::string::npos)
        << ports.out;
  }
}

TEST_F(CliMisuseTest, TheProgramsOwnTerminalIsNeverOpenedAsAPort) {
  // A run whose controlling terminal is the device its port leads to: setsid makes the
  // pseudo-terminal the session's terminal, as a user's terminal window is.
  std::string error;
  const auto terminal = platform::PseudoTerminal::Open(&error);
  ASSERT_TRUE(terminal) << error;
  fs::create_symlink(terminal->SlavePath(), ports_ / "COM4");
  const CliRun run = RunCli({"-c", "exec setsid --ctty --fork --wait \"$0\" version < \"$1\"", KESTREL_CLI_PATH,
                             terminal->SlavePath()},
                            {}, "/bin/sh");
  if (run.out.empty()) GTEST_SKIP() << "setsid cannot give the run a terminal here";
  EXPECT_EQ(run.out, "ERROR: Invalid port number.\nkestrel-cli: COM4 leads to " + terminal->SlavePath() +
                         ", which is not a serial device (it is the terminal this program runs in)\n"
                         "kestrel-cli: version check failed\n");
}

TEST_F(CliMisuseTest, ALinkToDevNullIsNoGoodPort) {
  fs::create_symlink("/dev/null", ports_ / "COM9");
  const CliRun ports = RunCli({"ports"});
  EXPECT_NE(ports.out.find("  COM9 -> /dev/null  (not a serial device: a device that is no serial port)\n"),
            std::string::npos)
      << ports.out;
}

// ---- the same device twice, and notes that name what the user named -----------------------

TEST_F(CliMisuseTest, TheSameDeviceUnderTwoNamesIsRefusedBeforeAnythingRuns) {
  StartLoggingScanner();
  const fs::path link = root_.path() / "scanner-link";
  fs::create_symlink(scannerDevice_, link);
  const struct {
    std::vector<std::string> ports;
    std::string first, second;
  } cases[] = {
      {{"COM4", scannerDevice_}, "COM4", scannerDevice_},
      {{scannerDevice_, link.string()}, scannerDevice_, link.string()},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"version"};
    for (const std::string& port : c.ports) args.insert(args.end(), {"--port", port});
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.out, "kestrel-cli: --port " + c.first + " and --port " + c.second +
                           " lead to the same device; name it once\nkestrel-cli: version check failed\n");
    EXPECT_EQ(run.status, 1);
  }
  sim_.Terminate();
  EXPECT_EQ(ReadFile(SimLog()).find("command"), std::string::npos) << ReadFile(SimLog());
}

TEST_F(CliMisuseTest, NotesNameTheDeviceAsTheUserNamedIt) {
  StartScanner({"--version", ""});
  const CliRun silent = RunCli({"version", "--port", scannerDevice_});
  EXPECT_EQ(silent.out, kDeviceMissing + "kestrel-cli: the scanner answered on " + scannerDevice_ +
                            ", but with nothing usable as a version\nkestrel-cli: version check failed\n");

  // Held by another program.
  const int held = open(scannerDevice_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const CliRun busy = RunCli({"version", "--port", scannerDevice_});
  close(held);
  EXPECT_EQ(busy.out, "ERROR: Invalid port number.\nkestrel-cli: " + scannerDevice_ +
                          " is busy: locked by another program\nkestrel-cli: version check failed\n");
}

// ---- a line left behind ------------------------------------------------------------------

TEST_F(CliMisuseTest, ALineLeftByAKilledRunIsFreeForTheNext) {
  // As an ordinary user: root passes the exclusive mode a killed run leaves set.
  std::vector<std::string> asUser;
  if (geteuid() == 0) asUser = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  fs::permissions(root_.path(), fs::perms(0755));
  fs::permissions(ports_, fs::perms(0755));
  fs::permissions(files_, fs::perms(0755));
  StartScanner();
  ASSERT_EQ(chmod(scannerDevice_.c_str(), 0666), 0);
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 3000);
  fs::permissions(image, fs::perms(0644));
  // The run holds the line while it asks its question on a terminal (one in its usual line
  // mode, on which nobody answers); there it is killed.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  ASSERT_EQ(chmod(terminal.c_str(), 0666), 0);
  std::vector<std::string> argv = asUser;
  argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" update \"$1\" < \"$2\"", KESTREL_CLI_PATH, image.string(),
                           terminal});
  platform::ChildProcess update;
  ASSERT_TRUE(update.Start(argv, Environment(), (root_.path() / "update-stderr.txt").string()));
  ASSERT_TRUE(WaitForText(root_.path() / "update-stderr.txt", "OK to go on? [y/N] ", kStartedWaitMs));
  ASSERT_EQ(kill(update.Pid(), SIGKILL), 0);
  update.Wait(kEndWaitMs);
  close(master);

  // The simulator gives the line back once it sees that nobody holds it.
  const int look = open(scannerDevice_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(look, 0);
  bool released = false;
  for (int i = 0; i < 2000 && !released; ++i) {
    int exclusive = 1;
    released = ioctl(look, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
    if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(look);
  EXPECT_TRUE(released);
  std::vector<std::string> version = asUser;
  version.insert(version.end(), {KESTREL_CLI_PATH, "version"});
  const std::string runner = version.front();
  version.erase(version.begin());
  const CliRun next = RunCli(version, {}, runner);
  EXPECT_EQ(next.status, 0) << next.out;
}

// ---- text from outside -------------------------------------------------------------------

// Every place that prints a text from outside, given texts that would speak to the terminal:
// nothing of them reaches it raw, and a table stays aligned by terminal columns.
TEST_F(CliMisuseTest, TextFromOutsideIsShownNeverObeyed) {
  const std::string hostile = "\x1b]0;owned\x07\x1b[2J\t";
  const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J\\t";
  // The fleet table's version column: a hostile one and a wide one.
  platform::ChildProcess second;
  StartScanner({"--version", hostile + "1.00"});
  StartScannerAs(second, "COM5", root_.path() / "second.bin", {"--version", "\xe6\x97\xa5\xe6\x9c\xac"});
  const CliRun fleet = RunCli({"version", "--port", "COM4", "--port", "COM5"});
  std::vector<std::string> rows = fleet.LinesStartingWith("COM4  ");
  for (const std::string& row : fleet.LinesStartingWith("COM5  ")) rows.push_back(row);
  ASSERT_EQ(rows.size(), 2u) << fleet.out;
  EXPECT_NE(rows[0].find(shown + "1.00"), std::string::npos) << rows[0];
  const auto timeColumn = [](const std::string& row) {
    const std::size_t at = row.find(" s  ");  // the time's unit, then the resends
    // Columns before it: every character but the continuation bytes of UTF-8.
    std::size_t columns = 0;
    for (std::size_t i = 0; i < at; ++i) columns += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80 ? 1 : 0;
    return columns + (row.find("\xe6\x97\xa5") != std::string::npos ? 2 : 0);  // two wide characters
  };
  EXPECT_EQ(timeColumn(rows[0]), timeColumn(rows[1])) << fleet.out;
  second.Terminate();

  // A link target in an open failure's note, a device path given with --port, file names in
  // notes and in the progress line, and the command line itself.
  fs::create_symlink("/dev/gone" + hostile, ports_ / "COM7");
  const fs::path folder = files_ / ("fw" + hostile);
  fs::create_directory(folder);
  const fs::path image = folder / ("os" + hostile + ".SY3");
  std::ofstream(image) << std::string(3000, 'x');
  sim_.Terminate();
  StartScanner({"--os-file", image.filename().string()});
  const std::vector<std::vector<std::string>> commands = {
      {"version", "--port", "COM7"},
      {"version", "--port", "/dev/x" + hostile},
      {"update", "--yes", image.string()},
      {"send", (folder / "missing.bin").string()},
      {"receive", image.string()},
      {"version", "--port", "COM" + hostile},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.back());
    CliRun run = RunCli(args);
    // The scanner's answer to GET_OSFILENAME must come within the program's 10 ms: on a loaded
    // machine it may not, and the update then ends before its progress line names the file.
    for (int again = 0; again < 3 && args.front() == "update" && run.err.find(" blocks") == std::string::npos; ++again) {
      run = RunCli(args);
    }
    for (const std::string* output : {&run.out, &run.err}) {
      EXPECT_EQ(output->find('\x1b'), std::string::npos) << *output;
      EXPECT_EQ(output->find('\x07'), std::string::npos) << *output;
      EXPECT_EQ(output->find('\t'), std::string::npos) << *output;
    }
    EXPECT_NE((run.out + run.err).find(shown), std::string::npos) << run.out << run.err;
  }
}

}  // namespace
}  // namespace cli_test
