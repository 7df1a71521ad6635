// The watch for the scanner's write reports, with the fake clock: the 15000 ms cases take
// no real time and are checked to the millisecond.
#include "tests/unit/app/app_fixture.h"

namespace apptest {
namespace {

const std::string kOk = "SYSTEM DUPLEXING\rSYSTEM PROGRAM WRITE OK\rSYSTEM POWER OFF\r";
const std::string kNg = "SYSTEM PROGRAM WRITE NG\r";

class WriteResultTest : public MainDialogTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(IDD_KESTREL_DIALOG));
    ASSERT_TRUE(dlg.m_SerialComm.Open(L"COM4"));
    line.onWrite = nullptr;
  }
  CKestrelDlg dlg;
};

struct ReportCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::string>> arrivals;  // ms after the start, bytes
  bool result;
  // The fake clock when the watch returns, in ms after its start. A decision comes in the
  // pass that reads the deciding byte; the limit ends the watch with the clock reading that
  // follows the pass at 15000 ms.
  std::uint32_t endsAt;
};

std::vector<std::pair<std::uint32_t, std::string>> ByteByByte(const std::string& text, std::uint32_t from) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back({from + 3 * static_cast<std::uint32_t>(i), text.substr(i, 1)});
  return out;
}

TEST_F(WriteResultTest, ReportsDecideTheOutcome) {
  const std::uint32_t kLastByte = 100 + 3 * (static_cast<std::uint32_t>(kOk.size()) - 1);
  const ReportCase cases[] = {
      {"success at once", {{50, kOk}}, true, 50},
      {"success byte by byte", ByteByByte(kOk, 100), true, kLastByte},
      {"success after other lines", {{10, "VERSION1.00\rnoise"}, {60, kOk}}, true, 60},
      {"success and failure together: success wins", {{30, kNg + kOk}}, true, 30},
      {"failure at once", {{40, kNg}}, false, 40},
      {"failure after the first report", {{10, "SYSTEM DUPLEXING\r"}, {70, kNg}}, false, 70},
      {"CR LF endings never match", {{20, "SYSTEM DUPLEXING\r\nSYSTEM PROGRAM WRITE OK\r\nSYSTEM POWER OFF\r\n"}}, false, 15001},
      {"the middle report alone", {{20, "SYSTEM PROGRAM WRITE OK\r"}}, false, 15001},
      {"silence", {}, false, 15001},
      {"a complete report just at the limit", {{15000, kOk}}, true, 15000},
      {"a report just after the limit", {{15001, kOk}}, false, 15001},
      {"3001 bytes without a decision", {{5, std::string(2000, 'x')}, {9, std::string(1001, 'y')}}, false, 9},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.m_SerialComm.ClearReceive();
    const std::uint32_t start = clock.Peek();
    for (const auto& [ms, text] : c.arrivals) line.DeliverAt(start + ms, ToBytes(text));
    EXPECT_EQ(dlg.WaitWriteResult(), c.result);
    EXPECT_EQ(static_cast<std::uint32_t>(clock.Peek() - start), c.endsAt);
    clock.Advance(20000);  // let what a case left over arrive before the next one clears it
  }
}

TEST_F(WriteResultTest, ReportsAlreadyWaitingOrHeldOverCount) {
  // Bytes held over by an earlier read, and bytes waiting in the port, are part of the watch.
  line.Deliver("xx" + kOk.substr(0, 30));
  std::uint8_t first[2];
  std::uint32_t n = 0;
  ASSERT_TRUE(dlg.m_SerialComm.Read(first, 2, &n));
  ASSERT_EQ(dlg.m_SerialComm.m_dwRestLen, 30u);
  line.Deliver(kOk.substr(30));
  const std::uint32_t start = clock.Peek();
  EXPECT_TRUE(dlg.WaitWriteResult());
  EXPECT_EQ(static_cast<std::uint32_t>(clock.Peek() - start), 1u);

  // What an earlier read took away is gone.
  line.Deliver(kOk);
  ASSERT_TRUE(dlg.m_SerialComm.Read(first, 2, &n));
  dlg.m_SerialComm.ClearReceive();
  line.Deliver(kOk.substr(2));
  EXPECT_FALSE(dlg.WatchReports(reinterpret_cast<const std::uint8_t*>(kOk.data()), static_cast<std::int32_t>(kOk.size()),
                                reinterpret_cast<const std::uint8_t*>(kNg.data()), static_cast<std::int32_t>(kNg.size()), 100));
}

TEST_F(WriteResultTest, TheWatchHandlesOneWindowMessagePerPass) {
  for (int i = 0; i < 5; ++i) dlg.PostMessage(WM_QUERYDRAGICON);
  const std::uint32_t start = clock.Peek();
  line.DeliverAt(start + 3, ToBytes(kOk));  // read in the third pass
  ASSERT_TRUE(dlg.WaitWriteResult());
  EXPECT_EQ(PendingMessageCount(), 2u);
}

}  // namespace
}  // namespace apptest
