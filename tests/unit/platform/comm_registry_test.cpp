// The handle table behind the communications functions, and the fake clock's wrap.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"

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
