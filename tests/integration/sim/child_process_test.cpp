// Child processes: arguments and environment as given, the output line by line, the exit
// status, and a child that will not end when asked.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/integration/tty/port_fixture.h"

namespace sim_test {
namespace {

using platform::ChildProcess;

// Longest wait for a line or an exit that the test expects to come.
constexpr int kLineWaitMs = 5000;

// With sh -c, the word after the script becomes $0. The trailing "sh" fills that place, so
// whatever a test appends to the vector reaches the script as $1.
std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script, "sh"}; }

TEST(ChildProcessTest, ArgumentsAndEnvironmentArriveAsGiven) {
  ChildProcess child;
  std::vector<std::string> argv = Shell("printf '%s|%s|%s\\n' \"$KESTREL_A\" \"$HOME\" \"$1\"");
  // A space, a semicolon, a command substitution, backquotes and a glob: a second pass through a
  // shell would change this text. The script expands "$1" inside double quotes, which does not
  // evaluate it again.
  argv.push_back("a b;$(echo x)`*`");
  ASSERT_TRUE(child.Start(argv, {{"KESTREL_A", "v w"}, {"HOME", "/nowhere"}})) << child.Error();
  EXPECT_GT(child.Pid(), 0);
  EXPECT_EQ(child.ReadLine(kLineWaitMs), "v w|/nowhere|a b;$(echo x)`*`");
  EXPECT_EQ(child.Wait(kLineWaitMs), 0);
  EXPECT_EQ(child.Pid(), -1);
}

TEST(ChildProcessTest, OutputComesLineByLineUntilItEnds) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(Shell("echo one; sleep 0.1; echo two; printf three"))) << child.Error();
  EXPECT_EQ(child.ReadLine(kLineWaitMs), "one");
  EXPECT_EQ(child.ReadLine(kLineWaitMs), "two");
  EXPECT_EQ(child.ReadLine(kLineWaitMs), "three");  // the last line, without its newline
  // At the end of the output the answer is nullopt, the same value that a time-out gives in the
  // next test.
  EXPECT_EQ(child.ReadLine(50), std::nullopt);
  EXPECT_EQ(child.Wait(kLineWaitMs), 0);
}

TEST(ChildProcessTest, ReadLineGivesUpAfterItsTimeOut) {
  ChildProcess child;
  // The text has no newline and the output stays open, so there is no whole line to return. exec
  // puts sleep in the shell's own process, so the signal reaches sleep itself.
  ASSERT_TRUE(child.Start(Shell("printf 'no end'; exec sleep 30"))) << child.Error();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.ReadLine(100), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(child.Wait(0), std::nullopt);  // still running
  EXPECT_EQ(child.Terminate(), 128 + 15);
}

TEST(ChildProcessTest, ExitStatusIsTheCodeOrTheSignal) {
  // A child ended by a signal reports 128 plus the signal number: 143 for TERM, 137 for KILL. In
  // the scripts $$ is the shell's own pid.
  const struct {
    const char* script;
    int status;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -TERM $$", 128 + 15},
      {"kill -KILL $$", 128 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child;
    ASSERT_TRUE(child.Start(Shell(c.script))) << child.Error();
    EXPECT_EQ(child.Wait(kLineWaitMs), c.status);
    EXPECT_EQ(child.Wait(0), c.status);  // kept
    EXPECT_EQ(child.Terminate(), c.status);  // nobody is signalled any more
  }
}

TEST(ChildProcessTest, AChildThatIgnoresTheRequestToEndIsKilled) {
  ChildProcess child;
  // An ignored signal stays ignored across exec, so sleep ignores TERM as well. "ready" is printed
  // after the trap is set; reading it first makes sure that Terminate does not arrive too early.
  ASSERT_TRUE(child.Start(Shell("trap '' TERM; echo ready; exec sleep 30"))) << child.Error();
  ASSERT_EQ(child.ReadLine(kLineWaitMs), "ready");
  EXPECT_EQ(child.Terminate(100), 128 + 9);
  EXPECT_EQ(child.Pid(), -1);
}

TEST(ChildProcessTest, ADroppedChildIsEnded) {
  int pid = -1;
  {
    ChildProcess child;
    ASSERT_TRUE(child.Start(Shell("echo ready; exec sleep 30"))) << child.Error();
    ASSERT_EQ(child.ReadLine(kLineWaitMs), "ready");
    pid = child.Pid();
    ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid)));
  }
  // A child that has ended but was not waited for keeps its /proc entry, so this also checks that
  // it was reaped.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(ChildProcessTest, AProgramThatCannotStartIsReported) {
  ChildProcess child;
  EXPECT_FALSE(child.Start({"/nonexistent/kestrel-nothing"}));
  EXPECT_NE(child.Error().find("/nonexistent/kestrel-nothing"), std::string::npos) << child.Error();
  EXPECT_EQ(child.Pid(), -1);
  EXPECT_FALSE(child.Start({}));
  // An environment entry is stored as NAME=value, so the name "A=B" with "c" would read back as A
  // with the value "B=c".
  EXPECT_FALSE(child.Start({"/bin/true"}, {{"A=B", "c"}}));
}

TEST(ChildProcessTest, StandardErrorCanGoToAFile) {
  const kestrel_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::filesystem::path file = dir.path() / "stderr.txt";
  {
    ChildProcess child;
    ASSERT_TRUE(child.Start(Shell("echo out; echo err >&2"), {}, file.string())) << child.Error();
    EXPECT_EQ(child.ReadLine(kLineWaitMs), "out");
    // The child must have ended before the file is read, or its text might not be there yet.
    EXPECT_EQ(child.Wait(kLineWaitMs), 0);
  }
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "err\n");
}

}  // namespace
}  // namespace sim_test
