// The line itself: settings as the other end sees them, bytes in both directions, the write
// time-out, and a device that goes away.
#include "platform/posix/tty_device.h"
#include "port_fixture.h"

namespace kestrel_test {
namespace {

using namespace platform;

// Starts from a zeroed DCB, so each flag and field not named here is 0: passing a plain Line(rate)
// to SetCommState also turns flow control off. The arguments are not checked, which lets the tests
// build settings that must be refused.
DCB Line(DWORD rate, std::uint8_t byteSize = 8, std::uint8_t parity = NOPARITY,
         std::uint8_t stopBits = ONESTOPBIT) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = rate;
  dcb.ByteSize = byteSize;
  dcb.Parity = parity;
  dcb.StopBits = stopBits;
  return dcb;
}

TEST(LineRateAcceptedTest, AllowsThreePercentEitherWay) {
  // Three percent of 11520 is 345.6, so the edge lies between a difference of 345 and one of 346:
  // 11865 and 11175 pass, 11866 and 11174 do not. A rate of 0 is refused even when both sides
  // agree on it. In the last row a product as small as 3 * 4000000000 no longer fits in 32 bits.
  const struct {
    DWORD asked, actual;
    bool accepted;
  } cases[] = {
      {11520, 11520, true},
      {11520, 11522, true},   // what an FTDI chip makes of it
      {11520, 14400, false},  // cp210x
      {11520, 9600, false},   // pl2303
      {11520, 11865, true},   // 2.99 %
      {11520, 11866, false},  // 3.003 %
      {11520, 11175, true},
      {11520, 11174, false},
      {11520, 0, false},
      {0, 0, false},
      {4000000000u, 4000000000u, true},  // no overflow near the top of the range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineRateAccepted(c.asked, c.actual), c.accepted) << c.asked << " -> " << c.actual;
  }
}

class LineTest : public PortTest {};

TEST_F(LineTest, TheRateSetIsTheRateTheOtherEndSees) {
  const HANDLE h = OpenPort(L"COM4");
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  // 11520 and 250000 have no Bnnn constant in termios, so they pass only if the port can set
  // arbitrary rates. Neighbouring rates differ, so a call that left the old rate in place would
  // show.
  for (DWORD rate : {11520u, 9600u, 115200u, 250000u, 300u}) {
    SCOPED_TRACE(rate);
    DCB dcb = Line(rate);
    ASSERT_TRUE(SetCommState(h, &dcb));
    EXPECT_EQ(pty_->LineRate(), rate);
    // Zeroed on each round, so the values checked below must come from GetCommState and not from
    // an earlier round.
    DCB now{};
    ASSERT_TRUE(GetCommState(h, &now));
    EXPECT_EQ(now.BaudRate, rate);
    EXPECT_EQ(now.ByteSize, 8);
    EXPECT_EQ(now.Parity, NOPARITY);
    EXPECT_EQ(now.StopBits, ONESTOPBIT);
    EXPECT_EQ(now.DCBlength, 28u);
  }
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(LineTest, GetCommStateReadsTheLineAndKeepsTheRest) {
  const HANDLE h = OpenPort(L"COM4");
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  DCB initial{};
  ASSERT_TRUE(GetCommState(h, &initial));
  EXPECT_EQ(initial.DCBlength, 28u);

  // Each field set here differs from what Line(11520) gives, so the second half of the test can
  // tell a real reset from settings that merely stayed.
  DCB dcb = Line(11520, 8, NOPARITY, TWOSTOPBITS);
  dcb.fOutxCtsFlow = 1;
  dcb.fOutX = 1;
  dcb.fInX = 1;
  dcb.XonLim = 123;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;  // a pseudo-terminal has no modem lines: no error
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  ASSERT_TRUE(SetCommState(h, &dcb));
  DCB now{};
  ASSERT_TRUE(GetCommState(h, &now));
  EXPECT_EQ(now.StopBits, TWOSTOPBITS);
  EXPECT_EQ(now.fOutxCtsFlow, 1u);
  EXPECT_EQ(now.fOutX, 1u);
  EXPECT_EQ(now.fInX, 1u);
  // termios has no field for this limit, so it comes back only if the port remembers it from
  // SetCommState.
  EXPECT_EQ(now.XonLim, 123);

  dcb = Line(11520);
  ASSERT_TRUE(SetCommState(h, &dcb));
  ASSERT_TRUE(GetCommState(h, &now));
  EXPECT_EQ(now.StopBits, ONESTOPBIT);
  EXPECT_EQ(now.fOutxCtsFlow, 0u);
  EXPECT_EQ(now.fOutX, 0u);
  EXPECT_EQ(now.fInX, 0u);
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(LineTest, SettingsNoTtyCanTakeAreRefusedAndChangeNothing) {
  const HANDLE h = OpenPort(L"COM4");
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  // The baseline that must survive. Most of the cases below ask for 19200, so settings applied in
  // part before the refusal would show as a changed rate, at the far end or in GetCommState.
  DCB good = Line(11520);
  ASSERT_TRUE(SetCommState(h, &good));
  const struct {
    const char* what;
    DCB dcb;
  } cases[] = {
      {"rate 0", Line(0)},
      {"9 data bits", Line(19200, 9)},
      {"4 data bits", Line(19200, 4)},
      {"1.5 stop bits", Line(19200, 8, NOPARITY, ONE5STOPBITS)},
      {"unknown stop bits", Line(19200, 8, NOPARITY, 3)},
      {"unknown parity", Line(19200, 8, 5)},
  };
  // Copied by value because the table is const and SetCommState takes a pointer to a DCB it may
  // modify.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(SetCommState(h, &c.dcb));
    EXPECT_EQ(pty_->LineRate(), 11520u);
    DCB now{};
    ASSERT_TRUE(GetCommState(h, &now));
    EXPECT_EQ(now.BaudRate, 11520u);
    EXPECT_EQ(now.StopBits, ONESTOPBIT);
  }
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(LineTest, EveryByteValuePassesUnchangedBothWays) {
  const HANDLE h = OpenLine();
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  const std::vector<std::uint8_t> bytes = AllByteValues();

  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(ReadAtMaster(bytes.size()), bytes);

  ASSERT_TRUE(pty_->Master().Write(bytes.data(), DWORD(bytes.size()), written));
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(ReadAtPort(h, bytes.size()), bytes);

  // Nothing else arrived on either side (no echo, no added bytes).
  DWORD errors = 0;
  COMSTAT stat{};
  ASSERT_TRUE(ClearCommError(h, &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);
  EXPECT_TRUE(ReadAtMaster(1, milliseconds(50)).empty());
  EXPECT_TRUE(CloseHandle(h));
}

// The transfers wait for each packet and each ACK by watching the waiting count: bytes that
// are in the tty but not yet counted would hold every packet up until the kernel gets round
// to them. Many rounds, because the kernel often does get round to them in time by itself.
TEST_F(LineTest, WhatTheOtherEndHasWrittenIsCountedAsSoonAsTheWriteReturns) {
  const HANDLE h = OpenLine();
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  constexpr int kRounds = 2000;
  const std::vector<std::uint8_t> packet(1029, 0x5A);
  // Late rounds are added up instead of ending the test, so a failure tells how often it happens.
  // The lengths are asserted, because bytes left over from one round would falsify the counts of
  // the next.
  int lateAtPort = 0;
  int lateAtMaster = 0;
  for (int round = 0; round < kRounds; ++round) {
    DWORD written = 0;
    DWORD errors = 0;
    COMSTAT stat{};
    ASSERT_TRUE(pty_->Master().Write(packet.data(), DWORD(packet.size()), written));
    ASSERT_EQ(written, packet.size());
    // Must follow the write directly: a pause or another call in between would give the kernel
    // time to deliver and hide a late count.
    ASSERT_TRUE(ClearCommError(h, &errors, &stat));
    if (stat.cbInQue != packet.size()) ++lateAtPort;
    ASSERT_EQ(ReadAtPort(h, packet.size()).size(), packet.size());

    ASSERT_TRUE(WriteFile(h, packet.data(), DWORD(packet.size()), &written, nullptr));
    ASSERT_EQ(written, packet.size());
    ASSERT_TRUE(pty_->Master().ClearError(errors, stat));
    if (stat.cbInQue != packet.size()) ++lateAtMaster;
    ASSERT_EQ(ReadAtMaster(packet.size()).size(), packet.size());
  }
  EXPECT_EQ(lateAtPort, 0) << "rounds of " << kRounds << " in which the port counted fewer bytes than had arrived";
  EXPECT_EQ(lateAtMaster, 0) << "rounds of " << kRounds << " in which the master counted fewer bytes than had arrived";
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(LineTest, WithoutTimeOutsAWriteWaitsUntilTheOtherEndHasTakenEverything) {
  const HANDLE h = OpenLine(11520, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  std::vector<std::uint8_t> data(256 * 1024);
  // The pattern repeats every 251 bytes, which does not divide a power of two: a lost block of
  // 4096 bytes would shift what follows by 80 places and fail the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 % 251);

  std::vector<std::uint8_t> received;
  // Has to run before the write starts, since 256 KiB is more than a pseudo-terminal buffers and
  // the write has no time-out to end it.
  std::thread reader([&] { received = ReadAtMaster(data.size(), milliseconds(5000)); });
  DWORD written = 0;
  // Kept in a variable and not asserted here: ASSERT_TRUE would return with the reader still
  // joinable, and destroying such a thread ends the program.
  const bool ok = WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr);
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(written, data.size());
  EXPECT_TRUE(received == data);
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(LineTest, AWriteNobodyTakesEndsAtTheTimeOutWithTheCountThatWentOut) {
  const HANDLE h = OpenLine(11520, 200);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  std::vector<std::uint8_t> data(1024 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 13 % 253);

  const auto start = Clock::now();
  DWORD written = 0;
  // A time-out still counts as success, so only the written count tells a caller that the data
  // went out in part.
  ASSERT_TRUE(WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  // The lower bound allows 10 ms for timer rounding, the upper one 500 ms for a loaded machine.
  EXPECT_GE(took.count(), 190);
  EXPECT_LT(took.count(), 700);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());

  // The count is exactly what the other end receives: nothing lost, nothing extra.
  const std::vector<std::uint8_t> received = ReadAtMaster(data.size(), milliseconds(300));
  // Asserted first because std::equal walks the whole of received and relies on data being at
  // least as long.
  ASSERT_EQ(received.size(), written);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(LineTest, WhenTheOtherEndVanishesEveryOperationFailsAtOnce) {
  const HANDLE h = OpenLine(11520, 0);  // no write time-out: only the failure can end a write
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  pty_->CloseMaster();

  const auto start = Clock::now();
  DWORD errors = 0;
  COMSTAT stat{};
  EXPECT_FALSE(ClearCommError(h, &errors, &stat));
  std::uint8_t buffer[16];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  const std::vector<std::uint8_t> data(64 * 1024, 0x55);
  EXPECT_FALSE(WriteFile(h, data.data(), DWORD(data.size()), &n, nullptr));
  EXPECT_LT(Clock::now() - start, milliseconds(500));

  // Closing works although the line is dead, and comes before the reopening so that the refusal
  // cannot be due to this handle still holding the port.
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(OpenPort(L"COM4"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
}

}  // namespace
}  // namespace kestrel_test
