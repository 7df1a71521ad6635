// kestrel-cli stopped from outside (Ctrl-C, SIGTERM, a hang-up) in each phase of an update,
// once and twice (the second request sent once the first was heard: two sent at one go are
// one to the system), on one port and on several, and with the signal ignored at start: the last
// line, the exit status, what the scanner got and what is left on disk.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/cli/cli_fixture.h"

namespace cli_test {
namespace {

constexpr int kPhaseWaitMs = 30000;
// A stop acts within the far end's answer (3 s) and the cancel pause (1 s): a generous bound.
constexpr int kEndWaitMs = 20000;

const std::string kCancelled = "kestrel-cli: update cancelled\n";
const std::string kLeftWriting =
    "kestrel-cli: update left writing: the scanner has the whole image and is writing it; do not unplug it until "
    "it is done (only the wait for its report was given up)\n";

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A terminal for standard input, on which nobody answers.
class QuietTerminal {
public:
  QuietTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~QuietTerminal() {
    if (master_ >= 0) close(master_);
  }
  const std::string& Path() const { return path_; }

private:
  int master_ = -1;
  std::string path_;
};

enum class Phase { VersionCheck, Question, Transfer, Writing };

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::VersionCheck: return "version check";
    case Phase::Question: return "question";
    case Phase::Transfer: return "transfer";
    case Phase::Writing: return "scanner writing";
  }
  return "?";
}

class CliStopTest : public CliTest {
protected:
  void SetUp() override {
    CliTest::SetUp();
    temp_ = root_.path() / "tmp";
    fs::create_directory(temp_);
  }
  void TearDown() override {
    for (auto& sim : sims_) sim->Terminate();
    CliTest::TearDown();
  }

  // A simulated scanner as `port`, its log in sim-PORT.txt; returns its device.
  std::string Scanner(const std::string& port, std::vector<std::string> args) {
    sims_.push_back(std::make_unique<platform::ChildProcess>());
    std::vector<std::string> argv = {KESTREL_SIM_PATH, "--port", port, "--save", Saved(port).string(), "--verbose"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(sims_.back()->Start(argv, Environment(), (root_.path() / ("sim-" + port + ".txt")).string()));
    const std::optional<std::string> line = sims_.back()->ReadLine(kReadyWaitMs);
    EXPECT_TRUE(line && line->starts_with("ready " + port + " ")) << line.value_or("no ready line");
    return line ? line->substr(("ready " + port + " ").size()) : std::string();
  }

  fs::path Saved(const std::string& port) const { return root_.path() / ("saved-" + port + ".bin"); }
  fs::path ErrPath() const { return root_.path() / "cli-stderr.txt"; }

  // kestrel-cli through /bin/sh (which sets up standard input or ignored signals first), with
  // a TMPDIR of the test's own; stderr into ErrPath().
  std::unique_ptr<platform::ChildProcess> StartCli(const std::string& script, const std::vector<std::string>& args) {
    auto cli = std::make_unique<platform::ChildProcess>();
    std::vector<std::string> argv = {"/bin/sh", "-c", script, KESTREL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ChildProcess::Environment env = Environment();
    env.emplace_back("TMPDIR", temp_.string());
    EXPECT_TRUE(cli->Start(argv, env, ErrPath().string())) << cli->Error();
    return cli;
  }

  fs::path temp_;
  std::vector<std::unique_ptr<platform::ChildProcess>> sims_;
};

// ---- one port ----------------------------------------------------------------------------

TEST_F(CliStopTest, OnOnePortEachPhaseEndsInTheTruthAndLeavesNothing) {
  const struct {
    Phase phase;
    int signal;
    bool twice;
    std::string lastLine;
    int status;
    bool scannerGotTheImage;
  } cases[] = {
      {Phase::VersionCheck, SIGINT, false, kCancelled, 130, false},
      {Phase::VersionCheck, SIGTERM, false, kCancelled, 143, false},
      {Phase::Question, SIGINT, false, kCancelled, 130, false},
      {Phase::Question, SIGHUP, false, kCancelled, 129, false},
      {Phase::Transfer, SIGINT, false, kCancelled, 130, false},
      {Phase::Transfer, SIGINT, true, kCancelled, 130, false},
      {Phase::Transfer, SIGTERM, true, kCancelled, 143, false},
      {Phase::Writing, SIGINT, false, kLeftWriting, 5, true},
      {Phase::Writing, SIGTERM, false, kLeftWriting, 5, true},
      {Phase::Writing, SIGHUP, false, kLeftWriting, 5, true},
  };
  const fs::path smallDir = root_.path() / "small";
  fs::create_directory(smallDir);
  const std::string image3k = ReadFile(MakeImage("_ZR3QUBXI.SY3", 3000));
  fs::rename(files_ / "_ZR3QUBXI.SY3", smallDir / "_ZR3QUBXI.SY3");
  const fs::path big = MakeImage("_ZR3QUBXI.SY3", 200 * 1024);  // at 115200 bit/s: about 18 s

  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(PhaseName(c.phase)) + ", signal " + std::to_string(c.signal) +
                 (c.twice ? ", twice" : ", once"));
    const std::string port = "COM" + std::to_string(10 + n++);
    std::vector<std::string> simArgs;
    if (c.phase == Phase::VersionCheck) simArgs = {"--delay", "60000"};
    if (c.phase == Phase::Transfer) simArgs = {"--pace", "115200"};
    if (c.phase == Phase::Writing) simArgs = {"--report-delay", "60000"};
    // Named by its device, so that the run makes a port directory of its own (in TMPDIR).
    const std::string device = Scanner(port, simArgs);
    const fs::path image = c.phase == Phase::Transfer ? big : smallDir / "_ZR3QUBXI.SY3";
    QuietTerminal terminal;
    std::unique_ptr<platform::ChildProcess> cli =
        c.phase == Phase::Question
            ? StartCli("exec \"$0\" update --port \"$1\" \"$2\" < \"$3\"", {device, image.string(), terminal.Path()})
            : StartCli("exec \"$0\" update --yes --port \"$1\" \"$2\"", {device, image.string()});

    switch (c.phase) {
      case Phase::VersionCheck:
        ASSERT_TRUE(WaitForText(root_.path() / ("sim-" + port + ".txt"), "command VERSION", kPhaseWaitMs));
        break;
      case Phase::Question:
        ASSERT_TRUE(WaitForText(ErrPath(), "OK to go on? [y/N] ", kPhaseWaitMs));
        break;
      case Phase::Transfer:
        ASSERT_TRUE(WaitForText(ErrPath(), " blocks", kPhaseWaitMs));
        break;
      case Phase::Writing:
        ASSERT_TRUE(WaitForText(ErrPath(), "scanner writing", kPhaseWaitMs));
        break;
    }
    ASSERT_TRUE(cli->Signal(c.signal));
    std::string out;
    if (c.phase == Phase::Transfer) {
      // Heard at once: ending the transfer takes a few seconds, and a line says so first.
      out = ReadUntil(*cli, "kestrel-cli: stopping: ending the transfer with the cancel sequence", kEndWaitMs);
      ASSERT_NE(out.find("kestrel-cli: stopping:"), std::string::npos) << out;
      // Asked again while it waits for the far end: it ends at once.
      if (c.twice) {
        ASSERT_TRUE(cli->Signal(c.signal));
      }
    }
    out += ReadAll(*cli, kEndWaitMs);
    EXPECT_EQ(cli->Wait(kEndWaitMs), std::optional<int>(c.status)) << out;
    EXPECT_TRUE(out.ends_with(c.lastLine)) << out;
    if (c.scannerGotTheImage) {
      EXPECT_TRUE(WaitForText(Saved(port), Padded(image3k).substr(0, 16), kPhaseWaitMs));
      EXPECT_EQ(ReadFile(Saved(port)), Padded(image3k));
    } else {
      EXPECT_FALSE(fs::exists(Saved(port)));
    }
    // Not the run's own port directory, nor anything else.
    EXPECT_EQ(Entries(temp_), std::vector<std::string>{});
    for (const auto& entry : fs::directory_iterator(temp_)) fs::remove_all(entry.path());
  }
}

TEST_F(CliStopTest, ASignalIgnoredAtStartLeavesTheUpdateToComplete) {
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 3000);
  for (const char* ignored : {"HUP", "INT"}) {
    SCOPED_TRACE(ignored);
    const std::string port = std::string("COM") + (ignored[0] == 'H' ? "20" : "21");
    const std::string device = Scanner(port, {"--report-delay", "3000"});
    // As nohup and a shell's background job start it.
    auto cli = StartCli(std::string("trap '' ") + ignored + "; exec \"$0\" update --yes --port \"$1\" \"$2\"",
                        {device, image.string()});
    ASSERT_TRUE(WaitForText(ErrPath(), "scanner writing", kPhaseWaitMs));
    ASSERT_TRUE(cli->Signal(ignored[0] == 'H' ? SIGHUP : SIGINT));
    const std::string out = ReadAll(*cli, kEndWaitMs);
    EXPECT_EQ(cli->Wait(kEndWaitMs), std::optional<int>(0)) << out;
    EXPECT_TRUE(out.ends_with("kestrel-cli: update completed\n")) << out;
  }
}

TEST_F(CliStopTest, ReceiveStoppedTwiceLeavesNoFileAndEndsWithItsLine) {
  // A line on which nobody sends: the receiver asks and asks.
  std::string error;
  const std::unique_ptr<platform::PseudoTerminal> line = platform::PseudoTerminal::Open(&error);
  ASSERT_TRUE(line) << error;
  const fs::path inbox = root_.path() / "inbox";
  fs::create_directory(inbox);
  auto cli = StartCli("exec \"$0\" receive --port \"$1\" \"$2\"", {line->SlavePath(), (inbox / "out.bin").string()});
  // Its first request to start ('C'): the transfer is under way.
  bool asked = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPhaseWaitMs);
  while (!asked && std::chrono::steady_clock::now() < deadline) {
    pollfd p{line->MasterFd(), POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char bytes[64];
    const ssize_t n = read(line->MasterFd(), bytes, sizeof bytes);
    asked = n > 0 && std::string(bytes, static_cast<std::size_t>(n)).find('C') != std::string::npos;
  }
  ASSERT_TRUE(asked);
  ASSERT_FALSE(Entries(inbox).empty());  // the unfinished file, under its temporary name

  ASSERT_TRUE(cli->Signal(SIGINT));
  std::string out = ReadUntil(*cli, "kestrel-cli: stopping:", kEndWaitMs);
  ASSERT_NE(out.find("kestrel-cli: stopping:"), std::string::npos) << out;
  ASSERT_TRUE(cli->Signal(SIGINT));
  out += ReadAll(*cli, kEndWaitMs);
  EXPECT_EQ(cli->Wait(kEndWaitMs), std::optional<int>(130)) << out;
  EXPECT_TRUE(out.ends_with("kestrel-cli: receive cancelled\n")) << out;
  EXPECT_EQ(Entries(inbox), std::vector<std::string>{});
  EXPECT_EQ(Entries(temp_), std::vector<std::string>{});
}

// ---- several ports -----------------------------------------------------------------------

TEST_F(CliStopTest, OnSeveralPortsAStopWhileTheScannersWriteLeavesThemWriting) {
  const std::string image = ReadFile(MakeImage("_ZR3QUBXI.SY3", 3000));
  Scanner("COM4", {"--report-delay", "60000"});
  Scanner("COM5", {"--report-delay", "60000"});
  auto cli = StartCli("exec \"$0\" update --yes --port COM4 --port COM5 \"$1\"", {(files_ / "_ZR3QUBXI.SY3").string()});
  ASSERT_TRUE(WaitForText(ErrPath(), "COM4: scanner writing", kPhaseWaitMs));
  ASSERT_TRUE(WaitForText(ErrPath(), "COM5: scanner writing", kPhaseWaitMs));
  ASSERT_TRUE(cli->Signal(SIGINT));
  const std::string out = ReadAll(*cli, kEndWaitMs);
  EXPECT_EQ(cli->Wait(kEndWaitMs), std::optional<int>(5)) << out;
  EXPECT_TRUE(out.ends_with(kLeftWriting)) << out;
  for (const char* port : {"COM4", "COM5"}) {
    EXPECT_NE(out.find(std::string("\n") + port + "  left writing: the scanner has the whole image"), std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(Saved(port)), Padded(image)) << port;
  }
}

TEST_F(CliStopTest, OnSeveralPortsASignalIgnoredAtStartIsNotPassedOn) {
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 3000);
  int n = 0;
  for (const char* ignored : {"HUP", "INT"}) {
    SCOPED_TRACE(ignored);
    const std::string a = "COM" + std::to_string(30 + n++);
    const std::string b = "COM" + std::to_string(30 + n++);
    Scanner(a, {"--report-delay", "3000"});
    Scanner(b, {"--report-delay", "3000"});
    auto cli = StartCli(std::string("trap '' ") + ignored + "; exec \"$0\" update --yes --port \"$1\" --port \"$2\" \"$3\"",
                        {a, b, image.string()});
    ASSERT_TRUE(WaitForText(ErrPath(), a + ": scanner writing", kPhaseWaitMs));
    ASSERT_TRUE(cli->Signal(ignored[0] == 'H' ? SIGHUP : SIGINT));
    const std::string out = ReadAll(*cli, kEndWaitMs);
    EXPECT_EQ(cli->Wait(kEndWaitMs), std::optional<int>(0)) << out;
    EXPECT_TRUE(out.ends_with("kestrel-cli: update completed\n")) << out;
  }
}

TEST_F(CliStopTest, CtrlCAtTheOneQuestionOfSeveralPortsEndsWithTheLastLine) {
  Scanner("COM4", {});
  Scanner("COM5", {});
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 3000);
  QuietTerminal terminal;
  auto cli = StartCli("exec \"$0\" update --port COM4 --port COM5 \"$1\" < \"$2\"", {image.string(), terminal.Path()});
  ASSERT_TRUE(WaitForText(ErrPath(), "OK to go on? [y/N] ", kPhaseWaitMs));
  ASSERT_TRUE(cli->Signal(SIGINT));
  const std::string out = ReadAll(*cli, kEndWaitMs);
  EXPECT_EQ(cli->Wait(kEndWaitMs), std::optional<int>(130)) << out;
  EXPECT_TRUE(out.ends_with(kCancelled)) << out;
  EXPECT_FALSE(fs::exists(Saved("COM4")));
}

// The runs of the ports, killed outright, had no chance to remove their port directories: the
// run that started them does.
TEST_F(CliStopTest, PortDirectoriesOfRunsThatWereKilledAreRemoved) {
  const std::string a = Scanner("COM4", {"--delay", "60000"});
  const std::string b = Scanner("COM5", {"--delay", "60000"});
  auto cli = StartCli("exec \"$0\" version --port \"$1\" --port \"$2\"", {a, b});
  ASSERT_TRUE(WaitForText(root_.path() / "sim-COM4.txt", "command VERSION", kPhaseWaitMs));
  ASSERT_TRUE(WaitForText(root_.path() / "sim-COM5.txt", "command VERSION", kPhaseWaitMs));
  // Each run has made its port directory by now: it opened its port through it.
  std::ifstream childrenFile("/proc/" + std::to_string(cli->Pid()) + "/task/" + std::to_string(cli->Pid()) +
                             "/children");
  std::vector<int> children;
  for (int pid; childrenFile >> pid;) children.push_back(pid);
  ASSERT_EQ(children.size(), 2u);
  ASSERT_FALSE(Entries(temp_).empty());
  for (const int pid : children) ASSERT_EQ(kill(pid, SIGKILL), 0);
  const std::string out = ReadAll(*cli, kEndWaitMs);
  EXPECT_EQ(cli->Wait(kEndWaitMs), std::optional<int>(1)) << out;
  EXPECT_TRUE(out.ends_with("kestrel-cli: version check failed\n")) << out;
  EXPECT_EQ(Entries(temp_), std::vector<std::string>{});
}

}  // namespace
}  // namespace cli_test
