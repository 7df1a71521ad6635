// kestrel-cli as a careless user runs it: names of any characters, Ctrl-C in the middle of
// a transfer, a file that appears where receive writes, a port directory or a device that is
// not as it should be, an output nobody can take, and a scanner that answers strangely.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/cli/cli_fixture.h"

namespace cli_test {
namespace {

constexpr int kStartedWaitMs = 20000;
// A stopped transfer waits at most the far end's answer (3 s) before it ends: a generous bound.
constexpr int kStopWaitMs = 10000;
// Half a MiB on a loaded machine: a few seconds, or tens of them.
constexpr int kTransferLimitMs = 70000;

// The names of what is in `dir`.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CliCarelessUserTest : public CliTest {
protected:
  // kestrel-cli started, not waited for; its stderr in `stderrName` in the test's folder.
  std::unique_ptr<platform::ChildProcess> StartCli(const std::vector<std::string>& args,
                                                   const std::string& stderrName) {
    auto child = std::make_unique<platform::ChildProcess>();
    std::vector<std::string> argv = {KESTREL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(child->Start(argv, Environment(), (root_.path() / stderrName).string())) << child->Error();
    return child;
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

  void TearDown() override {
    cable_.Terminate();
    CliTest::TearDown();
  }

  platform::ChildProcess cable_;
};

// ---- names -------------------------------------------------------------------------------

TEST_F(CliCarelessUserTest, AnUpdateFindsItsFileInFoldersOfAnyName) {
  StartScanner();
  const std::string image = ReadFile(MakeImage("_ZR3QUBXI.SY3", 3000));
  const struct {
    const char* folder;
    bool fromInside;  // the file named relative to it, as the current folder
  } cases[] = {
      {"d\xc3\xa9 j\xc3\xa0 vu", false},
      {"d\xc3\xa9 j\xc3\xa0 vu", true},
      {"\xe9t\xe9", false},  // Latin-1: a name the system allows that is no UTF-8
      {"\xe9t\xe9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.fromInside ? " (current folder)" : ""));
    const fs::path dir = files_ / c.folder;
    fs::create_directories(dir);
    fs::copy_file(files_ / "_ZR3QUBXI.SY3", dir / "_ZR3QUBXI.SY3", fs::copy_options::overwrite_existing);
    fs::remove(SavedPath());
    // In a UTF-8 locale, as a user's terminal has it; the current folder set by a shell.
    const CliRun run = RunCli({"-c", "cd \"$1\" && LC_ALL=C.UTF-8 exec \"$0\" update --yes \"$2\"",
                               KESTREL_CLI_PATH, c.fromInside ? dir.string() : "/",
                               c.fromInside ? "_ZR3QUBXI.SY3" : (dir / "_ZR3QUBXI.SY3").string()},
                              {}, "/bin/sh");
    // On a failure the notes say why (stderr), and the image is told apart by its size, not
    // shown whole.
    EXPECT_TRUE(run.out.ends_with("INFORMATION: Update completed.\nkestrel-cli: update completed\n"))
        << run.out << "--- stderr\n" << run.err;
    const std::string saved = ReadFile(SavedPath());
    EXPECT_TRUE(saved == Padded(image)) << "the scanner kept " << saved.size() << " bytes, not the "
                                        << Padded(image).size() << " of the image and its padding";
  }
}

// ---- stop requests -----------------------------------------------------------------------

TEST_F(CliCarelessUserTest, CtrlCDuringAnUpdateCancelsItAndTheScannerIsReadyAtOnce) {
  StartScanner({"--pace", "115200"});  // 200 KiB take about 18 s: time to step in
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 200 * 1024);
  auto cli = StartCli({"update", "--yes", image.string()}, "update-stderr.txt");
  ASSERT_TRUE(WaitForText(root_.path() / "update-stderr.txt", " blocks", kStartedWaitMs));

  ASSERT_EQ(kill(cli->Pid(), SIGINT), 0);
  const std::string out = ReadAll(*cli, kStopWaitMs);
  EXPECT_EQ(cli->Wait(kStopWaitMs), std::optional<int>(130));
  EXPECT_TRUE(out.ends_with("kestrel-cli: answered OK (--yes)\n"
                            "kestrel-cli: stopping: ending the transfer with the cancel sequence (a few seconds; "
                            "asked again, ends at once)\n"
                            "kestrel-cli: update cancelled\n"))
      << out;

  // The cancel sequence ended the scanner's reception: it answers the next command at once.
  const CliRun next = RunCli({"version"});
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_FALSE(fs::exists(SavedPath()));
}

// Each side of a bare transfer, stopped by another request, with our own program on the other
// side: the stopped side says "cancelled", the other ends at once (not after its limits), and
// nothing half-received is left.
TEST_F(CliCarelessUserTest, AStoppedTransferEndsBothSidesAndLeavesNoPartOfTheFile) {
  if (!StartCable()) GTEST_SKIP() << "no socat: " << cable_.Error();
  const fs::path image = MakeImage("image.bin", 16 * 1024 * 1024);
  const fs::path inbox = root_.path() / "inbox";
  fs::create_directory(inbox);
  const struct {
    const char* stopped;
    int signal;
    int status;
  } cases[] = {{"send", SIGTERM, 143}, {"receive", SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopped);
    auto receiver = StartCli({"receive", "--port", "COM6", (inbox / "received.bin").string()}, "receive-stderr.txt");
    auto sender = StartCli({"send", "--port", "COM5", image.string()}, "send-stderr.txt");
    ASSERT_TRUE(WaitForText(root_.path() / "send-stderr.txt", " blocks", kStartedWaitMs));

    platform::ChildProcess& stopped = std::string(c.stopped) == "send" ? *sender : *receiver;
    platform::ChildProcess& other = &stopped == sender.get() ? *receiver : *sender;
    const std::string otherName = &stopped == sender.get() ? "receive" : "send";
    ASSERT_EQ(kill(stopped.Pid(), c.signal), 0);
    const auto stoppedAt = std::chrono::steady_clock::now();

    const std::string stoppedOut = ReadAll(stopped, kStopWaitMs);
    EXPECT_EQ(stopped.Wait(kStopWaitMs), std::optional<int>(c.status));
    EXPECT_TRUE(stoppedOut.ends_with("kestrel-cli: " + std::string(c.stopped) + " cancelled\n")) << stoppedOut;
    const std::string otherOut = ReadAll(other, kStopWaitMs);
    EXPECT_EQ(other.Wait(kStopWaitMs), std::optional<int>(1));
    EXPECT_TRUE(otherOut.ends_with("kestrel-cli: " + otherName + " failed\n")) << otherOut;
    // Within the stopped side's wait for an answer and a little more, far below the other
    // side's own limits (30 s and more).
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::milliseconds(kStopWaitMs));
    EXPECT_EQ(Entries(inbox), std::vector<std::string>{});
  }
}

TEST_F(CliCarelessUserTest, CtrlCAtTheConfirmationQuestionEndsAtOnce) {
  // The question is asked on a terminal: standard input is one (in its usual line mode), on
  // which nobody answers.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  StartScanner();
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 3000);
  auto cli = std::make_unique<platform::ChildProcess>();
  ASSERT_TRUE(cli->Start({"/bin/sh", "-c", "exec \"$0\" update \"$1\" < \"$2\"",
                          KESTREL_CLI_PATH, image.string(), terminal},
                         Environment(), (root_.path() / "question.txt").string()));
  ASSERT_TRUE(WaitForText(root_.path() / "question.txt", "OK to go on? [y/N] ", kStartedWaitMs));

  ASSERT_EQ(kill(cli->Pid(), SIGINT), 0);
  const std::string out = ReadAll(*cli, kStopWaitMs);
  EXPECT_EQ(cli->Wait(kStopWaitMs), std::optional<int>(130));
  EXPECT_TRUE(out.ends_with("CONFIRMATION: Is scanner firmware to be updated?\nkestrel-cli: update cancelled\n")) << out << ReadFile(root_.path() / "question.txt");
  close(master);
}

// ---- receive never replaces --------------------------------------------------------------

TEST_F(CliCarelessUserTest, AFileThatAppearsWhereReceiveWritesStaysAndTheBytesAreKept) {
  if (!StartCable()) GTEST_SKIP() << "no socat: " << cable_.Error();
  const fs::path image = MakeImage("image.bin", 512 * 1024);
  const fs::path inbox = root_.path() / "inbox";
  fs::create_directory(inbox);
  // The longest name a folder takes, and a leftover of the old naming beside it: neither is
  // in the way any more.
  const std::string name(255, 'r');
  std::ofstream(inbox / (name.substr(0, 251) + ".tmp")) << "left over";
  auto receiver = StartCli({"receive", "--port", "COM6", (inbox / name).string()}, "receive-stderr.txt");
  auto sender = StartCli({"send", "--port", "COM5", image.string()}, "send-stderr.txt");
  ASSERT_TRUE(WaitForText(root_.path() / "send-stderr.txt", " blocks", kStartedWaitMs));
  std::ofstream(inbox / name) << "someone else's";

  const std::string out = ReadAll(*receiver, kTransferLimitMs);
  EXPECT_EQ(receiver->Wait(kStopWaitMs), std::optional<int>(1));
  EXPECT_EQ(sender->Wait(kStopWaitMs), std::optional<int>(0));
  EXPECT_EQ(ReadFile(inbox / name), "someone else's");
  // The note names where the received bytes are.
  const std::size_t kept = out.find("kept in ");
  ASSERT_NE(kept, std::string::npos) << out;
  const std::string keptPath = out.substr(kept + 8, out.find(':', kept) - kept - 8);
  EXPECT_EQ(ReadFile(keptPath), Padded(ReadFile(image)));
  EXPECT_NE(out.find("a file named " + (inbox / name).string() + " appeared meanwhile"), std::string::npos) << out;
}

// ---- advice ------------------------------------------------------------------------------

// Cases that only an ordinary user meets: run as "nobody" when the test runs as root.
class CliOrdinaryUserTest : public CliCarelessUserTest {
protected:
  void SetUp() override {
    CliCarelessUserTest::SetUp();
    fs::permissions(root_.path(), fs::perms(0755));
    fs::permissions(ports_, fs::perms(0755));
  }

  CliRun RunAsOrdinaryUser(const std::vector<std::string>& args) {
    if (geteuid() != 0) return RunCli(args);
    std::vector<std::string> argv = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", KESTREL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCli(argv, {}, "setpriv");
  }
};

TEST_F(CliOrdinaryUserTest, ADeviceNoGroupMayOpenGetsNoAdviceToJoinAGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a device that its owner alone may open";
  std::string error;
  const auto terminal = platform::PseudoTerminal::Open(&error);
  ASSERT_TRUE(terminal) << error;
  fs::create_symlink(terminal->SlavePath(), ports_ / "COM4");
  ASSERT_EQ(chown(terminal->SlavePath().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(terminal->SlavePath().c_str(), 0600), 0);

  const CliRun run = RunAsOrdinaryUser({"version"});

  EXPECT_EQ(run.out, "ERROR: Invalid port number.\n"
                     "kestrel-cli: permission denied on " + terminal->SlavePath() +
                         " (mode 600): no group may open it, so joining one will not help; its owner or root can "
                         "give a group read and write access (a udev rule with GROUP and MODE does it for good)\n"
                         "kestrel-cli: version check failed\n");
}

TEST_F(CliOrdinaryUserTest, APortDirectoryThatCannotHoldPortsIsSaidToBeSo) {
  const fs::path file = root_.path() / "a-file";
  std::ofstream(file) << "not a folder";
  const fs::path unreadable = root_.path() / "unreadable";
  fs::create_directory(unreadable);
  fs::create_symlink("/dev/null", unreadable / "COM4");
  fs::permissions(unreadable, fs::perms::none);
  const std::string tooLong = (root_.path() / std::string(300, 'd')).string();
  const struct {
    std::string dir;
    std::string portsNote;
    int portsStatus;
  } cases[] = {
      {file.string(), "the port directory " + file.string() +
                          " is not a folder (it is a file): move that out of the way, or name another folder in "
                          "KESTREL_PORT_DIR", 1},
      {(file / "ports").string(), "the port directory " + (file / "ports").string() +
                                      " is not a folder (a part of its path is a file): move that out of the way, "
                                      "or name another folder in KESTREL_PORT_DIR", 1},
      {tooLong, "the path of the port directory is longer than the system allows; name a shorter one in "
                "KESTREL_PORT_DIR (it is now " + tooLong + ")", 1},
      {unreadable.string(), "the port directory " + unreadable.string() + " cannot be read: Permission denied", 1},
      {(root_.path() / "missing").string(), "the port directory " + (root_.path() / "missing").string() +
                                               " does not exist; map the port with: kestrel-cli map COM4 "
                                               "/dev/ttyACM0, which makes it (kestrel-cli ports lists the serial "
                                               "devices)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    ports_ = c.dir;  // the environment of the runs below
    // "ports" lists what there is, then ends with what is wrong (or, for a directory not yet
    // made, with how to map a port).
    const CliRun ports = RunAsOrdinaryUser({"ports"});
    const std::vector<std::string> notes = ports.LinesStartingWith("kestrel-cli: ");
    ASSERT_FALSE(notes.empty()) << ports.out;
    if (c.portsStatus != 0) {
      EXPECT_EQ(notes.back(), "kestrel-cli: no ports: " + c.portsNote);
    } else {
      EXPECT_TRUE(notes.back().starts_with("kestrel-cli: no ports mapped; map one with: ")) << notes.back();
    }
    EXPECT_EQ(ports.status, c.portsStatus);
    const CliRun version = RunAsOrdinaryUser({"version"});
    const std::string lookedUp = c.portsStatus == 0 ? "COM4 is not mapped: " : "COM4 cannot be looked up: ";
    EXPECT_EQ(version.out, "ERROR: Invalid port number.\nkestrel-cli: " + lookedUp + c.portsNote +
                               "\nkestrel-cli: version check failed\n");
  }
  fs::permissions(unreadable, fs::perms(0755));
}

// ---- output and replies ------------------------------------------------------------------

TEST_F(CliCarelessUserTest, AnOutputThatCannotBeWrittenMakesTheStatusAFailures) {
  StartScanner();
  const CliRun run = RunCli({"-c", "exec \"$0\" version > /dev/full", KESTREL_CLI_PATH}, {}, "/bin/sh");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrel-cli: the output could not be written in full (standard output)\n");
}

TEST_F(CliCarelessUserTest, WhatTheScannerAnswersIsShownNeverObeyed) {
  const struct {
    std::string version;
    std::string expected;
  } cases[] = {
      {"\x1b[31m1.00\x1b[0m\x07", "INFOMATION: ZR3 Current Infomation \r\n OS Version : \\x1b[31m1.00\\x1b[0m\\x07\n"
                                  "kestrel-cli: version check completed\n"},
      // A C1 control sequence introducer, a right-to-left override, and a backslash.
      {"1.00 \xc2\x9b" "31m \xe2\x80\xae\\", "INFOMATION: ZR3 Current Infomation \r\n OS Version : 1.00 \\u009b31m \\u202e\\\\\n"
                                              "kestrel-cli: version check completed\n"},
      // Nothing after the command word, and a reply longer than the program takes: the
      // program's own message stays, the note says the scanner did answer.
      {"", kDeviceMissing + "kestrel-cli: the scanner answered on COM4, but with nothing usable as a version\n"
                            "kestrel-cli: version check failed\n"},
      {std::string(3000, 'x'), kDeviceMissing + "kestrel-cli: the scanner answered on COM4, but with nothing "
                                                "usable as a version\nkestrel-cli: version check failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.substr(0, 20));
    sim_.Terminate();
    StartScanner({"--version", c.version});
    const CliRun run = RunCli({"version"});
    EXPECT_EQ(run.out, c.expected);
  }
}

}  // namespace
}  // namespace cli_test
