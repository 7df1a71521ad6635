// A port's wait for input on a real pseudo-terminal: an idle pass blocks no longer than the
// cap, and a byte from the far end, a window event or a hang-up ends the block at once.
#include <fcntl.h>
#include <termios.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/input_wait.h"
#include "platform/posix/tty_device.h"
#include "port_fixture.h"

namespace kestrel_test {
namespace {

using namespace platform;

// Longer than any test here waits for an event that comes: a wait this long that ends early
// ended because of the event, however loaded the machine.
constexpr DWORD kLongCapMs = 20000;
constexpr milliseconds kEventAfter{100};
constexpr milliseconds kEndedEarly{10000};

milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Installs a window event source for the life of the object.
class ScopedWindowEvents {
public:
  explicit ScopedWindowEvents(WindowEventSource source) { SetWindowEventSource(std::move(source)); }
  ~ScopedWindowEvents() { SetWindowEventSource({}); }
};

class InputWaitTest : public PortTest {
protected:
  // COM4 opened as its device, for waits with a cap of the test's choosing.
  std::unique_ptr<CommDevice> OpenDevice() {
    OpenFailureInfo failure;
    auto device = OpenNativeDevice(L"COM4", failure);
    EXPECT_NE(device, nullptr) << failure.detail;
    return device;
  }

  // Writes `byte` at the far end after kEventAfter, from another thread.
  std::thread WriteLater(std::uint8_t byte) {
    return std::thread([this, byte] {
      std::this_thread::sleep_for(kEventAfter);
      DWORD written = 0;
      pty_->Master().Write(&byte, 1, written);
    });
  }
};

TEST_F(InputWaitTest, AnIdlePassBlocksForTheCapAndNoLonger) {
  const HANDLE h = OpenLine();
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  DWORD errors = 0;
  COMSTAT stat;
  ASSERT_TRUE(ClearCommError(h, &errors, &stat));  // the first "nothing" never waits
  constexpr int kPasses = 5;
  const auto start = Clock::now();
  for (int i = 0; i < kPasses; ++i) {
    ASSERT_TRUE(ClearCommError(h, &errors, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
  }
  const milliseconds took = Since(start);
  EXPECT_GE(took, milliseconds(kPasses * (kInputWaitCapMs - 1)));  // it slept, it did not spin
  EXPECT_LT(took, milliseconds(kPasses * kInputWaitCapMs + 2000));
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(InputWaitTest, AByteFromTheFarEndEndsTheWaitAndIsCountedAtOnce) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  std::thread writer = WriteLater(0x06);
  const auto start = Clock::now();
  device->WaitForInput(kLongCapMs, 1);
  const milliseconds took = Since(start);
  writer.join();
  EXPECT_LT(took, kEndedEarly);
  DWORD errors = 0;
  COMSTAT stat;
  ASSERT_TRUE(device->ClearError(errors, stat));
  EXPECT_EQ(stat.cbInQue, 1u);
}

// The count right after one that looked and found nothing answers from that look (the two
// counts of an idle pass); the wait that follows it, or the count after it, sees the byte at
// once.
TEST_F(InputWaitTest, ASecondCountInARowAnswersFromTheFirstLookAndTheWaitAfterItLooksAgain) {
  for (const bool waitBetween : {false, true}) {
    SCOPED_TRACE(waitBetween ? "a wait after the second count" : "a third count");
    auto device = OpenDevice();
    ASSERT_NE(device, nullptr);
    DWORD errors = 0;
    COMSTAT stat;
    ASSERT_TRUE(device->ClearError(errors, stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    const std::uint8_t byte = 0x06;
    DWORD written = 0;
    ASSERT_TRUE(pty_->Master().Write(&byte, 1, written));
    ASSERT_TRUE(device->ClearError(errors, stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    if (waitBetween) {
      const auto start = Clock::now();
      device->WaitForInput(kLongCapMs, 1);
      EXPECT_LT(Since(start), kEndedEarly);
    }
    ASSERT_TRUE(device->ClearError(errors, stat));
    EXPECT_EQ(stat.cbInQue, 1u);
    std::uint8_t got = 0;
    DWORD read = 0;
    ASSERT_TRUE(device->Read(&got, 1, read));
    EXPECT_EQ(read, 1u);
  }
}

// A count that finds bytes reads them into the device's own queue, and reads take them from
// there. Once a read empties a queue that took all the line had, the next two counts (the
// idle pass's) answer from that, and the one after looks at the line again.
TEST_F(InputWaitTest, ACountFetchesWhatArrivedAndTheCountsAfterADrainingReadAnswerFromIt) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  const auto farEndWrites = [this](const char* text) {
    DWORD written = 0;
    ASSERT_TRUE(pty_->Master().Write(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text), written));
  };
  const auto count = [&device] {
    DWORD errors = 0;
    COMSTAT stat;
    EXPECT_TRUE(device->ClearError(errors, stat));
    return stat.cbInQue;
  };
  const auto readOne = [&device] {
    std::uint8_t got = 0;
    DWORD read = 0;
    EXPECT_TRUE(device->Read(&got, 1, read));
    return read == 1 ? static_cast<char>(got) : '-';
  };
  farEndWrites("AB");
  EXPECT_EQ(count(), 2u);
  farEndWrites("C");
  EXPECT_EQ(readOne(), 'A');
  EXPECT_EQ(count(), 1u);  // what the first count fetched, not the line
  EXPECT_EQ(readOne(), 'B');
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(readOne(), 'C');
}

TEST_F(InputWaitTest, AWindowEventEndsTheWaitAndAPendingOneMeansNoWait) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  int display[2] = {-1, -1};  // stands in for the display connection
  ASSERT_EQ(pipe2(display, O_CLOEXEC), 0);
  bool pending = false;
  WindowEventSource source;
  source.pending = [&pending] { return pending; };
  source.descriptor = [&display] { return display[0]; };
  ScopedWindowEvents events(std::move(source));

  std::thread window([&display] {
    std::this_thread::sleep_for(kEventAfter);
    const char event = 'x';
    EXPECT_EQ(write(display[1], &event, 1), 1);
  });
  auto start = Clock::now();
  device->WaitForInput(kLongCapMs, 1);
  EXPECT_LT(Since(start), kEndedEarly);
  window.join();

  char event = 0;
  ASSERT_EQ(read(display[0], &event, 1), 1);
  pending = true;
  start = Clock::now();
  device->WaitForInput(kLongCapMs, 1);
  EXPECT_LT(Since(start), kEndedEarly);
  close(display[0]);
  close(display[1]);
}

// A wait told to gather a packet's rest sleeps through pieces short of it (until its cap)
// and ends as soon as the rest is in; either way every byte that came is counted and read
// at once after it. The master's wait leaves the line's settings alone (they are the
// slave's, the other program's).
TEST_F(InputWaitTest, AWaitThatGathersSleepsThroughPiecesShortOfTheCountAndMissesNoByte) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  const auto writeAtFarEnd = [this](std::size_t count) {
    const std::vector<std::uint8_t> bytes(count, 0x55);
    DWORD written = 0;
    ASSERT_TRUE(pty_->Master().Write(bytes.data(), static_cast<DWORD>(count), written));
    ASSERT_EQ(written, count);
  };
  const auto countAndRead = [&device](DWORD expected) {
    DWORD errors = 0;
    COMSTAT stat;
    // The kernel moves what the far end wrote on a worker thread of its own: counted again
    // until it is all there (a wait that ended early would show here as a short count).
    for (int i = 0; i < 200 && stat.cbInQue < expected; ++i) {
      ASSERT_TRUE(device->ClearError(errors, stat));
      if (stat.cbInQue < expected) std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(stat.cbInQue, expected);
    std::uint8_t buffer[512];
    DWORD read = 0;
    ASSERT_TRUE(device->Read(buffer, sizeof buffer, read));
    EXPECT_EQ(read, expected);  // VMIN is back at 0: one read takes all of it
  };

  writeAtFarEnd(10);
  constexpr DWORD kCapMs = 300;
  auto start = Clock::now();
  device->WaitForInput(kCapMs, 200);
  EXPECT_GE(Since(start), milliseconds(kCapMs - 5));  // 10 of 200 bytes did not wake it
  countAndRead(10);

  std::thread writer([&] {
    std::this_thread::sleep_for(kEventAfter);
    writeAtFarEnd(150);
    std::this_thread::sleep_for(kEventAfter);
    writeAtFarEnd(300);  // more than one byte of VMIN can ask for
  });
  start = Clock::now();
  device->WaitForInput(kLongCapMs, 1029);
  const milliseconds took = Since(start);
  writer.join();
  EXPECT_GE(took, kEventAfter * 2 - milliseconds(5));  // the first 150 bytes did not end it
  EXPECT_LT(took, kEndedEarly);
  countAndRead(450);

  device->WaitForInput(kCapMs, 1);  // the line is quiet: nothing to gather, nothing lost
  pty_->Master().WaitForInput(10, 500);
  termios slave{};
  ASSERT_EQ(tcgetattr(static_cast<TtyDevice&>(*device).Descriptor(), &slave), 0);
  EXPECT_EQ(slave.c_cc[VMIN], 0);
}

// The times this thread has given up the processor of its own accord (each sleep, and each
// wake-up to look at the line that found too little).
long VoluntarySwitches() {
  std::ifstream status("/proc/thread-self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

// A packet's rest on a line at its rate takes longer than the wait's cap: the wait sleeps
// through the pieces that come meanwhile without looking at the line (one sleep, however
// many pieces), and the count after it has them all. A rest that comes whole within such a
// sleep shows a line faster than its rate, which is waited on with VMIN from then on (it
// ends as soon as the rest is in, not at the cap).
TEST_F(InputWaitTest, AWaitThatGathersAtTheLineRateSleepsThroughThePiecesUntilTheLineOutrunsIt) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  DCB dcb{};
  ASSERT_TRUE(device->GetState(dcb));
  dcb.BaudRate = 300;  // 30 bytes a second: 200 bytes take more than six seconds
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  ASSERT_TRUE(device->SetState(dcb));
  const auto count = [&device] {
    DWORD errors = 0;
    COMSTAT stat;
    EXPECT_TRUE(device->ClearError(errors, stat));
    return stat.cbInQue;
  };

  std::atomic<int> written{0};
  std::atomic<bool> waiting{true};
  std::thread pieces([&] {
    while (waiting) {
      const std::uint8_t byte = 0x55;
      DWORD n = 0;
      if (pty_->Master().Write(&byte, 1, n) && n == 1) ++written;
      std::this_thread::sleep_for(milliseconds(2));
    }
  });
  constexpr DWORD kCapMs = 60;
  const long switchesBefore = VoluntarySwitches();
  device->WaitForInput(kCapMs, 200);
  const long switches = VoluntarySwitches() - switchesBefore;
  waiting = false;
  pieces.join();
  EXPECT_LE(switches, 2) << written << " pieces came during the wait";
  DWORD got = 0;
  for (int i = 0; i < 200 && got < static_cast<DWORD>(written); ++i) {
    got += count();
    std::uint8_t buffer[256];
    DWORD read = 0;
    ASSERT_TRUE(device->Read(buffer, sizeof buffer, read));
    if (got < static_cast<DWORD>(written)) std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(got, static_cast<DWORD>(written.load()));

  // The whole rest within one sleep: from now on the wait ends when the rest is in.
  const std::vector<std::uint8_t> rest(200, 0x55);
  DWORD n = 0;
  ASSERT_TRUE(pty_->Master().Write(rest.data(), 200, n));
  device->WaitForInput(kCapMs, 200);
  EXPECT_GE(count(), 200u);
  std::uint8_t buffer[512];
  DWORD read = 0;
  ASSERT_TRUE(device->Read(buffer, sizeof buffer, read));
  std::thread late([&] {
    std::this_thread::sleep_for(kEventAfter);
    ASSERT_TRUE(pty_->Master().Write(rest.data(), 200, n));
  });
  const auto start = Clock::now();
  device->WaitForInput(kLongCapMs, 200);
  EXPECT_LT(Since(start), kEndedEarly);
  late.join();
  EXPECT_EQ(count(), 200u);
}

TEST_F(InputWaitTest, AHangUpEndsTheWaitAndTheCountFails) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  std::thread unplug([this] {
    std::this_thread::sleep_for(kEventAfter);
    pty_->CloseMaster();
  });
  const auto start = Clock::now();
  device->WaitForInput(kLongCapMs, 1);
  EXPECT_LT(Since(start), kEndedEarly);
  unplug.join();
  DWORD errors = 0;
  COMSTAT stat;
  EXPECT_FALSE(device->ClearError(errors, stat));
}

}  // namespace
}  // namespace kestrel_test
