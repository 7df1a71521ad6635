// The handle table behind the communications functions, and the fake clock's wrap.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"
#include "platform/input_wait.h"

using namespace platform;
using namespace platform::fake;

namespace {

HANDLE OpenPort(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(CommRegistry, UnknownHandlesFailEveryOperation) {
  HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
  DCB dcb;
  COMMTIMEOUTS t;
  COMSTAT stat;
  DWORD n = 5, errors = 0;
  std::uint8_t b = 0;
  EXPECT_FALSE(GetCommState(bogus, &dcb));
  EXPECT_FALSE(SetCommState(nullptr, &dcb));
  EXPECT_FALSE(GetCommTimeouts(INVALID_HANDLE_VALUE, &t));
  EXPECT_FALSE(ClearCommError(bogus, &errors, &stat));
  EXPECT_FALSE(ReadFile(bogus, &b, 1, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(WriteFile(bogus, &b, 1, &n, nullptr));
  EXPECT_FALSE(CloseHandle(bogus));
}

TEST(CommRegistry, AClosedHandleIsGoneAndAFailedOpenSaysWhy) {
  FakePorts ports;
  FakeLine& line = ports.Add(L"COM4");
  HANDLE h = OpenPort(L"COM4");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::None);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(line.closes, 1);

  EXPECT_EQ(OpenPort(L"COM5"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
  EXPECT_EQ(LastOpenFailure().path, L"COM5");
}

TEST(CommRegistry, OnlyAnExclusiveReadWriteOpenOfAnExistingDeviceIsOffered) {
  FakePorts ports;
  ports.Add(L"COM4");
  EXPECT_EQ(CreateFileW(L"COM4", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(L"COM4", GENERIC_READ | GENERIC_WRITE, 1, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_TRUE(ports.Attempts().empty());
}

// A device whose waiting count the test sets, and which records the waits it is asked for.
class CountingDevice final : public CommDevice {
public:
  DWORD queued = 0;
  DWORD arrivesDuringWait = 0;  // added to the count by a wait
  std::vector<DWORD> waits;     // the cap of every wait
  std::vector<DWORD> awaited;   // the count of bytes every wait was told to gather

  bool GetState(DCB&) override { return true; }
  bool SetState(const DCB&) override { return true; }
  bool GetTimeouts(COMMTIMEOUTS&) override { return true; }
  bool SetTimeouts(const COMMTIMEOUTS&) override { return true; }
  bool ClearError(DWORD& errors, COMSTAT& stat) override {
    errors = 0;
    stat = COMSTAT{};
    stat.cbInQue = queued;
    return true;
  }
  bool Read(std::uint8_t*, DWORD, DWORD& read) override {
    read = 0;
    return true;
  }
  bool Write(const std::uint8_t*, DWORD size, DWORD& written) override {
    written = size;
    return true;
  }
  bool Close() override { return true; }
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override {
    waits.push_back(capMs);
    awaited.push_back(bytesAwaited);
    queued += arrivesDuringWait;
  }
};

HANDLE OpenCounting(CountingDevice*& device) {
  SetDeviceOpener([&device](const std::wstring&, OpenFailureInfo&) -> std::unique_ptr<CommDevice> {
    auto made = std::make_unique<CountingDevice>();
    device = made.get();
    return made;
  });
  HANDLE h = OpenPort(L"COM4");
  SetDeviceOpener({});
  return h;
}

// Which counts of the waiting bytes block: only a second "nothing" in a row with no write
// in between (the first may be the purge before a write, which must not wait).
TEST(CommRegistry, OnlyTheSecondEmptyCountInARowWithNoWriteBetweenWaits) {
  const struct {
    const char* steps;   // 0: a count finds nothing, 1: a count finds a byte, w: a write
    const char* waited;  // for each count: W when it waited, - when it did not
  } cases[] = {
      {"0", "-"},
      {"00", "-W"},
      {"000", "-WW"},
      {"0w0", "--"},
      {"00w00", "-W-W"},
      {"010", "---"},
      {"0100", "---W"},
      {"w1w0w0", "---"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    CountingDevice* device = nullptr;
    const HANDLE h = OpenCounting(device);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string waited;
    for (const char* step = c.steps; *step != '\0'; ++step) {
      if (*step == 'w') {
        const std::uint8_t byte = 0x43;
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, &byte, 1, &written, nullptr));
        continue;
      }
      device->queued = *step == '1' ? 1 : 0;
      const std::size_t before = device->waits.size();
      DWORD errors = 0;
      COMSTAT stat;
      ASSERT_TRUE(ClearCommError(h, &errors, &stat));
      waited += device->waits.size() > before ? 'W' : '-';
    }
    EXPECT_EQ(waited, c.waited);
    for (DWORD cap : device->waits) EXPECT_EQ(cap, kInputWaitCapMs);
    EXPECT_TRUE(CloseHandle(h));
  }
}

TEST(CommRegistry, WhatArrivesDuringAWaitIsCountedByTheSameCall) {
  CountingDevice* device = nullptr;
  const HANDLE h = OpenCounting(device);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  device->arrivesDuringWait = 3;
  DWORD errors = 0;
  COMSTAT stat;
  ASSERT_TRUE(ClearCommError(h, &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);
  ASSERT_TRUE(ClearCommError(h, &errors, &stat));
  EXPECT_EQ(device->waits.size(), 1u);
  EXPECT_EQ(stat.cbInQue, 3u);
  EXPECT_TRUE(CloseHandle(h));
}

// A packet's collector says how many bytes it still needs: the idle wait that comes next is
// told, once; a write in between (an answer) makes it forget, as it forgets limits.
TEST(CommRegistry, TheCountOfBytesAwaitedGoesToTheNextIdleWaitOnly) {
  CountingDevice* device = nullptr;
  const HANDLE h = OpenCounting(device);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD errors = 0;
  COMSTAT stat;
  const auto idlePass = [&] {
    ASSERT_TRUE(ClearCommError(h, &errors, &stat));
    ASSERT_TRUE(ClearCommError(h, &errors, &stat));
  };
  NoteBytesAwaited(900);
  idlePass();
  idlePass();  // nothing noted again
  NoteBytesAwaited(0);  // never less than one byte
  idlePass();
  NoteBytesAwaited(40);
  std::uint8_t ack = 0x06;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, &ack, 1, &written, nullptr));
  idlePass();
  EXPECT_EQ(device->awaited, (std::vector<DWORD>{900, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(CloseHandle(h));
}

// How long an idle wait may block: until the limit that the wait above gave with its last
// reading of the clock (the pass after it must read at the first tick past the limit), but
// never past a plain reading's short cap, never longer than the longest wait, and only once.
TEST(CommRegistry, AnIdleWaitBlocksUntilTheLimitGivenWithTheLastReading) {
  struct Case {
    const char* name;
    std::uint32_t start;                           // the fake clock's tick at the start
    std::function<void(FakeClock&, HANDLE)> pass;  // what the pass does after its count
    std::vector<DWORD> caps;                       // of the waits of the next two counts
    bool toolkitTimers = false;
  };
  const auto write = [](HANDLE h) {
    const std::uint8_t byte = 0x06;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, &byte, 1, &written, nullptr));
  };
  const Case cases[] = {
      {"no reading", 1000, [](FakeClock&, HANDLE) {}, {kInputWaitCapMs, kInputWaitCapMs}},
      {"a plain reading", 1000, [](FakeClock&, HANDLE) { timeGetTime(); }, {kInputWaitCapMs, kInputWaitCapMs}},
      {"a wait of 100 ms that starts now", 1000, [](FakeClock&, HANDLE) { timeGetTimeForWait(100); },
       {101, kInputWaitCapMs}},
      {"40 ms into a wait of 100 ms", 1000,
       [](FakeClock& c, HANDLE) {
         c.Advance(40);
         timeGetTimeForWait(1000, 100);
       },
       {61, kInputWaitCapMs}},
      {"the limit has passed", 1000,
       [](FakeClock& c, HANDLE) {
         c.Advance(101);
         timeGetTimeForWait(1000, 100);
       },
       {0, kInputWaitCapMs}},
      {"a limit far ahead", 1000, [](FakeClock&, HANDLE) { timeGetTimeForWait(1000, 60000); },
       {kLongestInputWaitMs, kInputWaitCapMs}},
      {"the largest limit", 1000, [](FakeClock&, HANDLE) { timeGetTimeForWait(1000, 0xFFFFFFFFu); },
       {kLongestInputWaitMs, kInputWaitCapMs}},
      {"a plain reading after the limit", 1000,
       [](FakeClock&, HANDLE) {
         timeGetTimeForWait(1000, 100);
         timeGetTime();
       },
       {kInputWaitCapMs, kInputWaitCapMs}},
      {"a limit nearer than a plain reading's cap", 1000,
       [](FakeClock& c, HANDLE) {
         c.Advance(95);
         timeGetTime();
         timeGetTimeForWait(1000, 100);
       },
       {6, kInputWaitCapMs}},
      {"a wait that started earlier, without a reading", 1000,
       [](FakeClock& c, HANDLE) {
         c.Advance(30);
         timeGetTimeForWait(1020, 3000);
         NoteWaitLimit(1000, 50);
       },
       {21, kInputWaitCapMs}},
      {"a write after the reading", 1000,
       [write](FakeClock&, HANDLE h) {
         timeGetTimeForWait(100);
         write(h);
       },
       {kInputWaitCapMs}},
      {"across the wrap of the tick counter", 0xFFFFFFF0u,
       [](FakeClock& c, HANDLE) {
         c.Advance(20);
         timeGetTimeForWait(0xFFFFFFF0u, 100);
       },
       {81, kInputWaitCapMs}},
      {"a toolkit with timers of its own", 1000, [](FakeClock&, HANDLE) { timeGetTimeForWait(1000, 60000); },
       {kInputWaitCapMs, kInputWaitCapMs}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock(c.start);
    WindowEventSource timers;
    timers.hasOwnTimers = true;
    SetWindowEventSource(c.toolkitTimers ? timers : WindowEventSource{});
    CountingDevice* device = nullptr;
    const HANDLE h = OpenCounting(device);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    write(h);  // nothing noted before this case counts
    DWORD errors = 0;
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(h, &errors, &stat));
    c.pass(clock, h);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(ClearCommError(h, &errors, &stat));
    EXPECT_EQ(device->waits, c.caps);
    EXPECT_TRUE(CloseHandle(h));
    SetWindowEventSource({});
  }
}

TEST(FakeClock, CountsAcrossTheWrapAndRecordsSleeps) {
  FakeClock clock(0xFFFFFFF0u);
  const std::uint32_t start = timeGetTime();
  clock.Advance(0x20);
  EXPECT_EQ(timeGetTime(), 0x10u);
  EXPECT_EQ(static_cast<std::uint32_t>(timeGetTime() - start), 0x20u);
  Sleep(1000);
  EXPECT_EQ(clock.Peek(), 0x10u + 1000u);
  EXPECT_EQ(clock.Sleeps(), std::vector<std::uint32_t>{1000});
}

TEST(FakeClock, ScriptedInputArrivesAtItsTickAcrossTheWrap) {
  FakeClock clock(0xFFFFFFFEu);
  FakeLine line(&clock);
  line.DeliverAfter(4, ToBytes("late"));
  line.DeliverAfter(1, ToBytes("early"));
  EXPECT_EQ(line.Waiting(), 0u);
  clock.Advance(1);
  EXPECT_EQ(line.Waiting(), 5u);
  clock.Advance(3);
  EXPECT_EQ(line.TakeArrived(100), ToBytes("earlylate"));
}

}  // namespace
