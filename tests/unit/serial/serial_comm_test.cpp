// The port object over fake devices: which device path each port name opens, the line
// settings it builds, and how reads hand out held-over and waiting bytes.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"
#include "serial/SerialComm.h"

using namespace platform;
using namespace platform::fake;

namespace {

// Drives CSerialComm through fake ports and a fake clock. A test adds a line to the ports, opens
// it by name, tells the line what to deliver or which call to fail, and then checks both what the
// object returned and what the line recorded. Settings follow a read, change and write back order,
// so values the object does not recognise stay as the line had them. Reads hand out bytes held
// over from an earlier read first, then empty the line and hold what does not fit, counted in
// m_dwRestLen; those held bytes outlive Close.
class SerialCommTest : public ::testing::Test {
protected:
  // The order of these three members matters: the ports take the clock's address, and destruction
  // runs backwards, so comm, which closes an open port when destroyed, goes while the ports and
  // the clock still exist.
  FakeClock clock;
  FakePorts ports{&clock};
  CSerialComm comm;

  // The line must be added before the open, which fails for a name the ports do not know. EXPECT
  // is used because a fatal ASSERT cannot stand in a function that returns a value.
  FakeLine& OpenLine(const std::wstring& name = L"COM3") {
    FakeLine& line = ports.Add(name);
    EXPECT_TRUE(comm.Open(name));
    return line;
  }
};

// ---- Open: port names -------------------------------------------------------------------

struct NameCase {
  const wchar_t* name;
  const wchar_t* path;  // the device path tried, or null when the system is not touched
};

TEST_F(SerialCommTest, PortNamesOpenTheDevicePathTheNameGives) {
  const NameCase cases[] = {
      {L"COM3", L"COM3"},
      {L"COM9", L"COM9"},
      {L"COM10", L"\\\\.\\COM10"},
      {L"COM12", L"\\\\.\\COM12"},
      {L"COM99", L"\\\\.\\COM99"},
      {L"COM3x", L"COM3x"},   // the number only picks the prefix; the name stays
      {L"COM05", L"COM05"},
      {L"COM 7", L"COM 7"},   // leading blanks are skipped when reading the number
      {L"COM1/../tty", L"COM1/../tty"},  // passed on unchanged; the device layer refuses it
      {L"com3", nullptr},
      {L"LPT1", nullptr},
      {L"COM", nullptr},
      {L"CO", nullptr},
      {L"", nullptr},
      {L"COM0", nullptr},
      {L"COMX", nullptr},
      {L"COM-0", nullptr},
  };
  for (const NameCase& c : cases) {
    // Narrowing each wide character by itself is enough here, since the names are plain ASCII.
    SCOPED_TRACE(testing::Message() << "port name '" << std::string(c.name, c.name + wcslen(c.name)) << "'");
    FakeClock localClock;
    FakePorts localPorts(&localClock);
    // These are the paths that exist for this case. COM1/../tty is not among them, so it must
    // cause exactly one attempt with that text and then fail to open.
    for (const wchar_t* known : {L"COM3", L"COM9", L"\\\\.\\COM10", L"\\\\.\\COM12", L"\\\\.\\COM99",
                                 L"COM3x", L"COM05", L"COM 7"}) {
      localPorts.Add(known);
    }
    CSerialComm port;
    const bool opened = port.Open(c.name);
    if (c.path == nullptr) {
      EXPECT_FALSE(opened);
      EXPECT_TRUE(localPorts.Attempts().empty());
    } else {
      // A fatal check, because the next line indexes the first attempt.
      ASSERT_EQ(localPorts.Attempts().size(), 1u);
      EXPECT_EQ(localPorts.Attempts()[0], c.path);
      const bool known = localPorts.Find(c.path) != nullptr;
      EXPECT_EQ(opened, known);
      EXPECT_EQ(port.m_bOpen, known);
      EXPECT_EQ(port.m_hComm != nullptr, known);
    }
  }
}

TEST_F(SerialCommTest, OpenInstallsTheTimeoutsKeepingTheIntervalAsRead) {
  FakeLine& line = ports.Add(L"COM3");
  // A value that Open would not choose itself, so finding it again in the applied timeouts shows
  // they were read from the line before being changed.
  line.timeouts.ReadIntervalTimeout = 77;
  ASSERT_TRUE(comm.Open(L"COM3"));
  ASSERT_EQ(line.timeoutsApplied.size(), 1u);
  const COMMTIMEOUTS& t = line.timeoutsApplied[0];
  EXPECT_EQ(t.ReadIntervalTimeout, 77u);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 50u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 5000u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 50u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 5000u);
}

TEST_F(SerialCommTest, TimeoutTroubleNeverChangesTheResultOfOpen) {
  FakeLine& noGet = ports.Add(L"COM3");
  noGet.failGetTimeouts = true;
  EXPECT_TRUE(comm.Open(L"COM3"));
  // When the current timeouts cannot be read, none are set, yet the port still counts as open.
  EXPECT_TRUE(noGet.timeoutsApplied.empty());
  EXPECT_TRUE(comm.Close());

  FakeLine& noSet = ports.Add(L"COM4");
  noSet.failSetTimeouts = true;
  EXPECT_TRUE(comm.Open(L"COM4"));
  EXPECT_TRUE(comm.m_bOpen);
}

TEST_F(SerialCommTest, FailedOpenLeavesTheObjectClosed) {
  FakeLine& line = ports.Add(L"COM3");
  line.refuseOpen = OpenFailure::Busy;
  EXPECT_FALSE(comm.Open(L"COM3"));
  EXPECT_FALSE(comm.m_bOpen);
  EXPECT_EQ(comm.m_hComm, nullptr);
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::Busy);
  EXPECT_TRUE(line.timeoutsApplied.empty());
}

// The second object is refused while the first holds the port, and the same call succeeds once the
// first has closed it.
TEST_F(SerialCommTest, AnOpenPortIsNotShared) {
  ports.Add(L"COM3");
  ASSERT_TRUE(comm.Open(L"COM3"));
  CSerialComm second;
  EXPECT_FALSE(second.Open(L"COM3"));
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::Busy);
  EXPECT_TRUE(comm.Close());
  EXPECT_TRUE(second.Open(L"COM3"));
}

// ---- Close ------------------------------------------------------------------------------

TEST_F(SerialCommTest, CloseOnAClosedObjectSucceeds) {
  EXPECT_TRUE(comm.Close());
  EXPECT_FALSE(comm.m_bOpen);
}

TEST_F(SerialCommTest, AFailedCloseLeavesThePortOpen) {
  FakeLine& line = OpenLine();
  const HANDLE h = comm.m_hComm;
  line.failClose = true;
  // After a failed close both the open flag and the handle must stay, otherwise the later retry
  // would have nothing to close.
  EXPECT_FALSE(comm.Close());
  EXPECT_TRUE(comm.m_bOpen);
  EXPECT_EQ(comm.m_hComm, h);
  line.failClose = false;
  EXPECT_TRUE(comm.Close());
  EXPECT_FALSE(line.IsOpen());
}

TEST_F(SerialCommTest, DestructionClosesAnOpenPort) {
  // The line belongs to the ports and not to the local object, so its close count can still be
  // read after the block.
  FakeLine& line = ports.Add(L"COM3");
  {
    CSerialComm local;
    ASSERT_TRUE(local.Open(L"COM3"));
  }
  EXPECT_EQ(line.closes, 1);
  EXPECT_FALSE(line.IsOpen());
}

// ---- SetCommSettings --------------------------------------------------------------------

struct FlowCase {
  const wchar_t* name;
  int cts, dsr, outX, inX, txContinue;  // -1: kept as read
};

TEST_F(SerialCommTest, FlowControlNamesSetTheHandshakeFlags) {
  const FlowCase cases[] = {
      {L"NONE", 0, 0, 0, 0, 1},
      {L"XOn/XOff", 0, 0, 1, 1, 0},
      {L"RTS/CTS", 1, 1, 0, 0, 1},
      {L"XONOff/RTSCTS", 1, 1, 1, 1, 0},
      {L"None", -1, -1, -1, -1, -1},
      {L"Xon/Xoff", -1, -1, -1, -1, -1},
      {L"", -1, -1, -1, -1, -1},
  };
  FakeLine& line = OpenLine();
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flow control case " << (&c - cases));
    // A distinctive state as the system had it: every flag the opposite of NONE.
    line.state.fOutxCtsFlow = 1;
    line.state.fOutxDsrFlow = 1;
    line.state.fOutX = 1;
    line.state.fInX = 0;
    line.state.fTXContinueOnXoff = 0;
    ASSERT_TRUE(comm.SetCommSettings(L"11520", L"8", L"1", L"NONE", c.name));
    // The newest applied state is the one from this pass, as the line is shared by all cases and
    // keeps the earlier states too.
    const DCB& d = line.statesApplied.back();
    // A negative want means the flag must still hold what was set before the call, so the second
    // argument has to match the assignments above. For "None", which differs from "NONE" in case,
    // fOutxCtsFlow has want -1 and before 1, and 1 is expected.
    auto expect = [](int want, unsigned before) { return want < 0 ? before : unsigned(want); };
    EXPECT_EQ(d.fOutxCtsFlow, expect(c.cts, 1));
    EXPECT_EQ(d.fOutxDsrFlow, expect(c.dsr, 1));
    EXPECT_EQ(d.fOutX, expect(c.outX, 1));
    EXPECT_EQ(d.fInX, expect(c.inX, 0));
    EXPECT_EQ(d.fTXContinueOnXoff, expect(c.txContinue, 0));
    // Whatever the flow control, these are fixed.
    EXPECT_EQ(d.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(d.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(d.fParity, 1u);
    EXPECT_EQ(d.fBinary, 1u);
    // 28 is the size of the Win32 DCB structure, which DCBlength has to carry.
    EXPECT_EQ(d.DCBlength, 28u);
    EXPECT_EQ(d.fDsrSensitivity, 0u);
    EXPECT_EQ(d.fErrorChar, 0u);
    EXPECT_EQ(d.fNull, 0u);
    EXPECT_EQ(d.fAbortOnError, 0u);
  }
}

struct LineCase {
  const wchar_t *stop, *parity;
  std::uint8_t stopBits, parityValue;
};

TEST_F(SerialCommTest, StopBitAndParityTextsMapToTheirValuesOrLeaveThemAsRead) {
  constexpr std::uint8_t kOldStop = 2, kOldParity = 3;
  // Texts are compared exactly. "1.0", "None", "even" and the empty text match nothing, so the
  // last two cases expect the old values 2 and 3 back.
  const LineCase cases[] = {
      {L"1", L"NONE", ONESTOPBIT, NOPARITY},
      {L"1.5", L"ODD", ONE5STOPBITS, ODDPARITY},
      {L"2", L"EVEN", TWOSTOPBITS, EVENPARITY},
      {L"1", L"MARK", ONESTOPBIT, MARKPARITY},
      {L"1", L"SPACE", ONESTOPBIT, SPACEPARITY},
      {L"1.0", L"None", kOldStop, kOldParity},
      {L"", L"even", kOldStop, kOldParity},
  };
  FakeLine& line = OpenLine();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "line case " << (&c - cases));
    line.state.StopBits = kOldStop;
    line.state.Parity = kOldParity;
    ASSERT_TRUE(comm.SetCommSettings(L"11520", L"8", c.stop, c.parity, L"NONE"));
    EXPECT_EQ(line.state.StopBits, c.stopBits);
    EXPECT_EQ(line.state.Parity, c.parityValue);
  }
}

TEST_F(SerialCommTest, SpeedAndDataBitsAreReadAsDecimalText) {
  FakeLine& line = OpenLine();
  ASSERT_TRUE(comm.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE"));
  EXPECT_EQ(line.state.BaudRate, 11520u);  // not 115200
  EXPECT_EQ(line.state.ByteSize, 8u);
  // Number reading skips the leading blank and stops at the first character that is no digit, so "
  // 9600baud" gives 9600.
  ASSERT_TRUE(comm.SetCommSettings(L" 9600baud", L"263", L"1", L"NONE", L"NONE"));
  EXPECT_EQ(line.state.BaudRate, 9600u);
  EXPECT_EQ(line.state.ByteSize, 7u);  // 263 kept to its low 8 bits
}

TEST_F(SerialCommTest, SetCommSettingsReportsWhatTheSystemSaid) {
  EXPECT_FALSE(comm.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE"));  // not open
  FakeLine& line = OpenLine();
  line.refuseSetState = true;
  EXPECT_FALSE(comm.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE"));
  line.refuseSetState = false;
  line.failGetState = true;
  EXPECT_FALSE(comm.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE"));
  // The one entry comes from the refused call, which the line records although it fails. The call
  // on the closed object never reached a line, and the one whose state read failed stopped before
  // applying anything.
  EXPECT_EQ(line.statesApplied.size(), 1u);  // nothing applied without the state read first
}

// ---- Write / WriteByte ------------------------------------------------------------------

TEST_F(SerialCommTest, WriteWithAndWithoutACountOutput) {
  FakeLine& line = OpenLine();
  const std::uint8_t data[] = {1, 2, 3, 4};
  EXPECT_TRUE(comm.Write(data, 4));
  // Starts at a value no write here could give, so the check proves the count was really stored.
  std::uint32_t written = 99;
  EXPECT_TRUE(comm.Write(data, 2, &written));
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(comm.WriteByte(0x0D));
  EXPECT_EQ(line.written, (Bytes{1, 2, 3, 4, 1, 2, 0x0D}));
  ASSERT_EQ(line.writes.size(), 3u);
  EXPECT_EQ(line.writes[2].data, Bytes{0x0D});  // one byte, not the buffer's trailing zero
}

TEST_F(SerialCommTest, AShortWriteSucceedsWithTheSmallerCount) {
  FakeLine& line = OpenLine();
  line.shortWrite = 3;
  const std::uint8_t data[10] = {};
  std::uint32_t written = 0;
  EXPECT_TRUE(comm.Write(data, 10, &written));
  EXPECT_EQ(written, 3u);
}

TEST_F(SerialCommTest, WritesFailWhenTheSystemFailsOrThePortIsClosed) {
  const std::uint8_t data[2] = {7, 8};
  std::uint32_t written = 99;
  EXPECT_FALSE(comm.Write(data, 2, &written));
  // A write on a closed object still sets the count, to 0, so a caller never sees the stale 99.
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(comm.WriteByte(7));
  FakeLine& line = OpenLine();
  line.failWrite = true;
  EXPECT_FALSE(comm.Write(data, 2, &written));
  EXPECT_FALSE(comm.WriteByte(7));
  EXPECT_TRUE(line.written.empty());
}

// ---- Read / ClearReceive ----------------------------------------------------------------

Bytes Sequence(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

TEST_F(SerialCommTest, ASmallReadHoldsTheRestAndTheNextReadDeliversItFirst) {
  FakeLine& line = OpenLine();
  line.Deliver(Sequence(25));
  std::uint8_t buf[100];
  std::uint32_t n = 0;
  ASSERT_TRUE(comm.Read(buf, 10, &n));
  EXPECT_EQ(Bytes(buf, buf + n), Sequence(10));
  // All 25 waiting bytes were taken from the line, 10 went to the caller, and 15 (values 10 to 24)
  // are held.
  EXPECT_EQ(comm.m_dwRestLen, 15u);

  line.Deliver(Sequence(5, 100));
  ASSERT_TRUE(comm.Read(buf, 100, &n));
  // Held bytes must come before newer ones: 10 to 24 first, then 100 to 104, which is 20 bytes in
  // one read.
  Bytes expected = Sequence(15, 10);
  const Bytes later = Sequence(5, 100);
  expected.insert(expected.end(), later.begin(), later.end());
  EXPECT_EQ(Bytes(buf, buf + n), expected);
  EXPECT_EQ(comm.m_dwRestLen, 0u);
}

TEST_F(SerialCommTest, AReadThatIsFilledFromHeldBytesStillEmptiesWhatFits) {
  FakeLine& line = OpenLine();
  line.Deliver(Sequence(30));
  std::uint8_t buf[64];
  std::uint32_t n = 0;
  ASSERT_TRUE(comm.Read(buf, 10, &n));  // 10 delivered, 20 held
  line.Deliver(Sequence(7, 200));
  ASSERT_TRUE(comm.Read(buf, 5, &n));   // 5 from the held bytes; the 7 new ones are held too
  EXPECT_EQ(Bytes(buf, buf + n), Sequence(5, 10));
  // 20 held, less 5 delivered, plus 7 taken from the line makes 22.
  EXPECT_EQ(comm.m_dwRestLen, 22u);
  EXPECT_EQ(line.Waiting(), 0u);
}

TEST_F(SerialCommTest, HeldBytesAreDeliveredOnAClosedObjectWhichStillReportsFailure) {
  FakeLine& line = OpenLine();
  line.Deliver(Sequence(12));
  std::uint8_t buf[16];
  std::uint32_t n = 0;
  ASSERT_TRUE(comm.Read(buf, 4, &n));
  ASSERT_TRUE(comm.Close());
  EXPECT_EQ(comm.m_dwRestLen, 8u);  // closing keeps them
  // The result and the count are separate: the read reports failure because the port is closed,
  // yet n is 8 and the buffer holds values 4 to 11. Code that drops the buffer on failure would
  // lose them.
  EXPECT_FALSE(comm.Read(buf, 16, &n));
  EXPECT_EQ(Bytes(buf, buf + n), Sequence(8, 4));
}

TEST_F(SerialCommTest, AFailingSystemReadStillDeliversTheHeldBytes) {
  FakeLine& line = OpenLine();
  line.Deliver(Sequence(6));
  std::uint8_t buf[8];
  std::uint32_t n = 0;
  ASSERT_TRUE(comm.Read(buf, 2, &n));
  line.failClearError = true;
  EXPECT_FALSE(comm.Read(buf, 8, &n));
  // Six arrived and two were delivered, so the four held bytes come out even though querying the
  // line failed.
  EXPECT_EQ(n, 4u);
  line.failClearError = false;
  line.Deliver(Sequence(3));
  line.failRead = true;
  EXPECT_FALSE(comm.Read(buf, 8, &n));
  // Nothing is held any more, so when the line's read fails the count is 0 although three bytes
  // were waiting.
  EXPECT_EQ(n, 0u);
}

TEST_F(SerialCommTest, TheHeldBufferNeverPassesItsBoundAndNoByteIsLost) {
  FakeLine& line = OpenLine();
  const Bytes sent = [] {
    Bytes b(10000);
    // i * 7 alone would repeat every 256 bytes; adding i / 256 shifts each block by one, so byte 0
    // is 0 and byte 256 is 1. A whole block lost or doubled would therefore show.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return b;
  }();
  line.Deliver(sent);
  Bytes received;
  std::uint8_t buf[3];
  // At three bytes a read, 3334 passes are enough for 10000 bytes; the limit of 20000 only stops
  // the loop if reads keep returning nothing.
  for (int pass = 0; pass < 20000 && received.size() < sent.size(); ++pass) {
    std::uint32_t n = 0;
    ASSERT_TRUE(comm.Read(buf, 3, &n));
    received.insert(received.end(), buf, buf + n);
    ASSERT_LE(comm.m_dwRestLen, CSerialComm::kRestSize);
  }
  EXPECT_EQ(received, sent);
}

TEST_F(SerialCommTest, ClearReceiveDropsHeldAndWaitingBytes) {
  FakeLine& line = OpenLine();
  line.Deliver(Sequence(40));
  std::uint8_t buf[8];
  std::uint32_t n = 0;
  ASSERT_TRUE(comm.Read(buf, 8, &n));
  line.Deliver(Sequence(9));
  line.DeliverAfter(50, Sequence(2, 0xA0));  // not arrived yet: stays for later
  EXPECT_TRUE(comm.ClearReceive());
  // Both stores are emptied: the 32 bytes held after the first read and the 9 still waiting on the
  // line.
  EXPECT_EQ(comm.m_dwRestLen, 0u);
  EXPECT_EQ(line.Waiting(), 0u);
  clock.Advance(50);
  ASSERT_TRUE(comm.Read(buf, 8, &n));
  EXPECT_EQ(Bytes(buf, buf + n), Sequence(2, 0xA0));
}

TEST_F(SerialCommTest, ClearReceiveOnAClosedObjectEmptiesTheHeldBytesAndFails) {
  FakeLine& line = OpenLine();
  line.Deliver(Sequence(20));
  std::uint8_t buf[4];
  std::uint32_t n = 0;
  ASSERT_TRUE(comm.Read(buf, 4, &n));
  ASSERT_TRUE(comm.Close());
  // The call fails because there is no open port to clear, but the 16 held bytes are dropped all
  // the same, so the read below has nothing to deliver.
  EXPECT_FALSE(comm.ClearReceive());
  EXPECT_EQ(comm.m_dwRestLen, 0u);
  EXPECT_FALSE(comm.Read(buf, 4, &n));
  EXPECT_EQ(n, 0u);
}

TEST_F(SerialCommTest, ReadsNeverWaitForBytesStillOnTheirWay) {
  FakeLine& line = OpenLine();
  line.DeliverAfter(10, Sequence(4));
  std::uint8_t buf[8];
  std::uint32_t n = 99;
  ASSERT_TRUE(comm.Read(buf, 8, &n));
  // An empty line is a success with a count of 0, not a failure, so callers have to look at n to
  // know whether anything came.
  EXPECT_EQ(n, 0u);
  clock.Advance(10);
  ASSERT_TRUE(comm.Read(buf, 8, &n));
  EXPECT_EQ(n, 4u);
}

}  // namespace
