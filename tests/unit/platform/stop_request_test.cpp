// Stop requests on POSIX, each in a process of its own (a death test): the request is only
// noted when it comes and acted on at the next clock reading; a second one, or one during a
// wait that reads no clock, ends the process at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/stop_request_run.h"

using namespace platform;

namespace {

// The action of a front end: says it ran, with which status, and ends the process so.
void WatchAndSay() {
  WatchStopRequests([](StopKind kind) {
    std::fprintf(stderr, "acted with %d\n", ExitStatusFor(kind));
    std::_Exit(ExitStatusFor(kind));
  });
}

TEST(StopRequestDeathTest, TheActionRunsAtTheNextClockReadingWithTheSignalsStatus) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          WatchAndSay();
          raise(c.signal);
          std::fprintf(stderr, "noted only;\n");  // the program goes on until its clock reading
          timeGetTime();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(c.status), "noted only;\nacted with " + std::to_string(c.status))
        << c.signal;
  }
}

// A second request ends the process from the handler, with the last words set then, and
// takes the leftovers with it: newest first, so a folder goes after what was put in it, and
// what was released stays.
TEST(StopRequestDeathTest, ASecondRequestEndsWithTheLastWordsAndLeavesNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("stop-leftovers-" + std::to_string(getpid()));
  fs::remove_all(dir);
  EXPECT_EXIT(
      {
        WatchAndSay();
        fs::create_directory(dir);
        const LeftoverOnAbruptEnd folder(dir);
        std::ofstream(dir / "link") << "x";
        const LeftoverOnAbruptEnd link(dir / "link");
        std::ofstream(dir.string() + "-kept") << "x";
        LeftoverOnAbruptEnd kept(dir.string() + "-kept");
        kept.Release();
        SetLastWords({"\nlast on stderr\n", "", 5});
        raise(SIGTERM);
        raise(SIGINT);
        std::fprintf(stderr, "still running\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(5), "^\nlast on stderr\n$");
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(fs::exists(dir.string() + "-kept"));
  fs::remove(dir.string() + "-kept");
}

// The run on several ports notes every request to pass it on, in order, and is never ended by
// one; a kind ignored at start is not noted at all.
int NoteFourRequestsOneOfThemIgnored() {
  signal(SIGHUP, SIG_IGN);
  NoteStopRequests();
  raise(SIGINT);
  raise(SIGHUP);
  raise(SIGTERM);
  raise(SIGINT);
  const std::vector<StopKind> expected = {StopKind::Interrupt, StopKind::Terminate, StopKind::Interrupt};
  const bool inOrder = TakeStopRequests() == expected;
  const bool takenOnce = TakeStopRequests().empty() && FirstStopRequest() == StopKind::Interrupt;
  return inOrder && takenOnce ? 0 : 1;
}

TEST(StopRequestDeathTest, NotedRequestsAreTakenInOrderAndIgnoredOnesNotAtAll) {
  EXPECT_EXIT(std::_Exit(NoteFourRequestsOneOfThemIgnored()), ::testing::ExitedWithCode(0), "");
}

TEST(StopRequestDeathTest, ASecondRequestEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        WatchAndSay();
        raise(SIGTERM);
        raise(SIGINT);
        std::fprintf(stderr, "still running\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(130), "^$");
}

TEST(StopRequestDeathTest, DuringAWaitThatReadsNoClockARequestEndsItAtOnceWithItsTexts) {
  EXPECT_EXIT(
      {
        WatchAndSay();
        const StopEndsAtOnce question({"\nended at once\n", "", 0});
        raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(130), "^\nended at once\n$");
  // A request that came just before such a wait is acted on before it starts.
  EXPECT_EXIT(
      {
        WatchAndSay();
        raise(SIGHUP);
        const StopEndsAtOnce question({"not written", "", 0});
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(129), "acted with 129");
  // Without a single run's action (the question of the run on several ports): its own words.
  EXPECT_EXIT(
      {
        const StopEndsAtOnce question({"\n", "", 0});
        raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(130), "^\n$");
}

TEST(StopRequestDeathTest, ASignalIgnoredBeforeTheWatchStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);  // as nohup starts a program
        WatchAndSay();
        raise(SIGHUP);
        timeGetTime();
        std::fprintf(stderr, "went on\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^went on\n$");
}

TEST(StopRequestDeathTest, WithoutAWatchASignalDoesWhatTheSystemDoes) {
  EXPECT_EXIT(
      {
        WatchAndSay();
        WatchStopRequests({});
        raise(SIGTERM);
        timeGetTime();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
