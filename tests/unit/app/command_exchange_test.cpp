// The command exchange: exact bytes on the wire, the reply windows to the millisecond, the
// unframing, the bounds of a reply and the five attempts.
#include <algorithm>

#include "tests/unit/app/app_fixture.h"

namespace apptest {
namespace {

// The dialog is created without a modal loop and its port opened directly, so the tests can call
// the exchange without buttons or message boxes in between.
class CommandExchangeTest : public MainDialogTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(IDD_KESTREL_DIALOG));
    ASSERT_TRUE(dlg.m_SerialComm.Open(L"COM4"));
    // This cuts off the fixture's scanner, which would otherwise answer VERSION by itself after 5
    // ms, beside the scripted reply.
    line.onWrite = nullptr;  // the replies here are scripted by each test
  }

  // Sends a command; the reply is scripted relative to the tick the exchange starts at.
  bool Send(const std::wstring& command, std::wstring& reply) { return dlg.SendCommand(command, reply); }

  // A member of the derived class, so it is destroyed before the fixture's line, ports and clock.
  CKestrelDlg dlg;
};

TEST_F(CommandExchangeTest, VersionGoesOutAsExactlyItsEightBytes) {
  std::wstring reply;
  ASSERT_TRUE(Send(L"VERSION", reply));
  EXPECT_EQ(line.written, (Bytes{0x56, 0x45, 0x52, 0x53, 0x49, 0x4F, 0x4E, 0x0D}));
  ASSERT_EQ(line.writes.size(), 2u);  // the word in one write, the CR on its own
  EXPECT_EQ(line.writes[1].data, Bytes{0x0D});
}

struct ReplyCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::string>> arrivals;  // ms after the start, bytes
  std::wstring expected;
};

// Every CR is dropped, wherever it stands, and the pieces are joined; an LF is kept. The text with
// a zero byte is given with its length, as a string made from the bare literal would stop at the
// zero. The literal is in two parts so that the digits behind the zero are not read as part of its
// octal escape.
TEST_F(CommandExchangeTest, RepliesAreJoinedAndUnframed) {
  const ReplyCase cases[] = {
      {"one read", {{5, "VERSION1.00\r"}}, L"VERSION1.00"},
      {"split over reads", {{3, "VERS"}, {40, "ION1."}, {250, "00\r"}}, L"VERSION1.00"},
      {"two lines", {{5, "VERSION\r1.00\r"}}, L"VERSION1.00"},
      {"LF stays", {{5, "VERSION\r\n1.00\r\n"}}, L"VERSION\n1.00\n"},
      {"zero byte ends the text", {{5, std::string("VERSION1\0" "23\r", 13)}}, L"VERSION1"},
      {"silence", {}, L""},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each row, since the exchange before it has moved the clock on.
    const std::uint32_t start = clock.Peek();
    for (const auto& [ms, text] : c.arrivals) line.DeliverAt(start + ms, ToBytes(text));
    // A preset text shows that silence is a success that empties the reply, not one that leaves it
    // alone.
    std::wstring reply = L"unchanged";
    ASSERT_TRUE(Send(L"VERSION", reply));
    EXPECT_EQ(reply, c.expected);
  }
}

TEST_F(CommandExchangeTest, EachExchangeStartsByDiscardingWhatWasWaiting) {
  line.Deliver("stale\r");
  std::wstring reply;
  line.DeliverAt(clock.Peek() + 5, ToBytes("VERSION2.00\r"));
  ASSERT_TRUE(Send(L"VERSION", reply));
  EXPECT_EQ(reply, L"VERSION2.00");
}

struct WindowCase {
  const wchar_t* command;
  std::uint32_t arrival;  // ms after the start of the window
  bool seen;
};

// The last millisecond still counts: 300 is seen, 301 is not. VERSIONX must miss a reply at 11 ms,
// which shows that the long window belongs to the exact word and not to whatever begins with it.
TEST_F(CommandExchangeTest, TheReplyWindowIs300MsForVersionAnd10MsOtherwise) {
  const WindowCase cases[] = {
      {L"VERSION", 300, true},
      {L"VERSION", 301, false},
      {L"GET_OSFILENAME", 10, true},
      {L"GET_OSFILENAME", 11, false},
      {L"VERSIONX", 11, false},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arrival);
    // A row whose reply came too late can leave it on the line, where the next row must not find
    // it.
    ASSERT_TRUE(dlg.m_SerialComm.ClearReceive());
    const std::uint32_t start = clock.Peek();
    line.DeliverAt(start + c.arrival, ToBytes("X\r"));
    std::wstring reply;
    ASSERT_TRUE(Send(c.command, reply));
    EXPECT_EQ(reply, c.seen ? L"X" : L"");
  }
}

TEST_F(CommandExchangeTest, TheWindowCountsAcrossTheWrapOfTheTickCounter) {
  // Puts the clock at 0xFFFFFF9B. The arrival at start + 250 then wraps to tick 149, so comparing
  // plain tick values would go wrong.
  clock.Advance(0xFFFFFFFFu - clock.Peek() - 100);  // 100 ms before the wrap
  const std::uint32_t start = clock.Peek();
  line.DeliverAt(start + 250, ToBytes("VERSION3.00\r"));
  std::wstring reply;
  ASSERT_TRUE(Send(L"VERSION", reply));
  EXPECT_EQ(reply, L"VERSION3.00");
  // Unsigned subtraction gives the right span across the wrap: 200 - 0xFFFFFF9B is 301.
  EXPECT_EQ(static_cast<std::uint32_t>(clock.Peek() - start), 301u);  // the whole window, no less
}

TEST_F(CommandExchangeTest, AReplyOfExactly3000BytesWithACrIsTaken) {
  // 7 + 2992 + 1 bytes fill the buffer exactly. Dropping the CR leaves 2999 characters and room
  // for the terminating zero.
  const std::string reply = "VERSION" + std::string(2992, 'v') + "\r";
  ASSERT_EQ(reply.size(), 3000u);
  line.DeliverAt(clock.Peek() + 1, ToBytes(reply));
  std::wstring text;
  ASSERT_TRUE(Send(L"VERSION", text));
  EXPECT_EQ(text.size(), 2999u);
}

TEST_F(CommandExchangeTest, RepliesTooLongForTheBufferCountAsFailedAttempts) {
  struct Case {
    const char* name;
    std::string reply;
  } cases[] = {
      {"3001 bytes", "VERSION" + std::string(2993, 'v') + "\r"},
      {"3000 bytes and no CR: no room for the terminating zero", std::string(3000, 'v')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    line.written.clear();
    std::uint8_t buffer[3000];
    std::int32_t size = -1;
    std::uint8_t delm = 0;
    const std::uint8_t cr = 0x0D;
    line.DeliverAt(clock.Peek() + 1, ToBytes(c.reply));
    // The single exchange is called first, to see its own result: 1 for a reply that does not fit,
    // where 0 is success.
    EXPECT_EQ(dlg.ExchangeCommand(L"VERSION", nullptr, 0, &cr, 1, nullptr, 0, buffer, &size, &delm), 1);

    // Five such attempts, and SendCommand gives up leaving the reply text as it was.
    line.onWrite = [&](FakeLine& l, const Bytes& w) {
      // Answers the CR only. The word goes out in a write of its own, and answering both would
      // send two replies for each attempt.
      if (w == Bytes{0x0D}) l.DeliverAfter(1, ToBytes(c.reply));
    };
    std::wstring text = L"unchanged";
    EXPECT_FALSE(Send(L"VERSION", text));
    EXPECT_EQ(text, L"unchanged");
    // One CR from the direct exchange above and five from SendCommand, counted since `written` was
    // cleared for this row.
    EXPECT_EQ(std::count(line.written.begin(), line.written.end(), 0x0D), 1 + 5);
    // Without this the next row's direct exchange would get an answer from the hook on top of its
    // scheduled one.
    line.onWrite = nullptr;
  }
}

// The end byte arrives at 20 ms and the exchange is over before 30, far short of the 300 ms
// window. What came in together with it is kept, so the C behind the # is in the result, and only
// the CR is gone.
TEST_F(CommandExchangeTest, AnEndByteEndsTheWaitEarlyAndIsReported) {
  const std::uint32_t start = clock.Peek();
  line.DeliverAt(start + 20, ToBytes("AB#C\r"));
  std::uint8_t buffer[3000];
  std::int32_t size = 0;
  std::uint8_t delm = 0;
  const std::uint8_t cr = 0x0D, ends[] = {'#', '!'};
  ASSERT_EQ(dlg.ExchangeCommand(L"VERSION", nullptr, 0, &cr, 1, ends, 2, buffer, &size, &delm), 0);
  EXPECT_EQ(delm, '#');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "AB#C");
  EXPECT_LT(static_cast<std::uint32_t>(clock.Peek() - start), 30u);
}

TEST_F(CommandExchangeTest, AClosedPortGivesAnEmptyReplyAfterOneAttempt) {
  ASSERT_TRUE(dlg.m_SerialComm.Close());
  const std::uint32_t start = clock.Peek();
  std::wstring reply = L"unchanged";
  // An empty reply counts as success, so it is not tried again; only failed attempts are repeated.
  EXPECT_TRUE(Send(L"VERSION", reply));
  EXPECT_EQ(reply, L"");
  EXPECT_LE(static_cast<std::uint32_t>(clock.Peek() - start), 302u);  // one 300 ms window, not five
}

TEST_F(CommandExchangeTest, ConfigurePortAppliesTheLineAndReportsARefusal) {
  ASSERT_TRUE(dlg.ConfigurePort(L"11520", L"8", L"1", L"NONE"));
  EXPECT_EQ(line.state.BaudRate, 11520u);
  // XON/XOFF flow control must be off for output, or an XOFF byte from the other end would stop
  // the sending.
  EXPECT_EQ(line.state.fOutX, 0u);
  EXPECT_TRUE(user.Boxes().empty());

  line.refuseSetState = true;
  EXPECT_FALSE(dlg.ConfigurePort(L"11520", L"8", L"1", L"NONE"));
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].text, L"Invalid port number.");
  EXPECT_EQ(user.Boxes()[0].caption, L"ERROR");
  EXPECT_EQ(user.Boxes()[0].style, MB_ICONERROR);

  ASSERT_TRUE(dlg.m_SerialComm.Close());
  EXPECT_FALSE(dlg.ConfigurePort(L"11520", L"8", L"1", L"NONE"));
  // Still the one box from the refusal above.
  EXPECT_EQ(user.Boxes().size(), 1u);  // not open: no message
}

}  // namespace
}  // namespace apptest
