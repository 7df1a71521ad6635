// The simulated scanner over a fake port on the fake clock: which command lines it answers
// and how its replies go out; and a reception that a stop request ends at once.
#include "tools/kestrel-sim/scanner.h"

#include <gtest/gtest.h>

#include <memory>

#include "line_end.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"
#include "serial/SerialComm.h"
#include "tools/kestrel-sim/stoppable_line.h"
#include "xmodem/Protocol.h"

namespace sim_test {
namespace {

using kestrel_sim::SimOptions;
using kestrel_sim::SimulatedScanner;
using platform::fake::FakeClock;
using platform::fake::FakeLine;
using platform::fake::FakePorts;

class ScannerTest : public ::testing::Test {
protected:
  FakeClock clock{5000};
  FakePorts ports{&clock};
  FakeLine& line = ports.Add(L"COM3");
  CSerialComm port;

  void SetUp() override { ASSERT_TRUE(port.Open(L"COM3")); }

  // Delivers each piece of input in turn, and lets the scanner act on it.
  static void Feed(FakeLine& line, SimulatedScanner& scanner, const std::vector<std::string>& input) {
    for (const std::string& piece : input) {
      line.Deliver(piece);
      while (scanner.Poll()) {
      }
    }
  }
};

TEST_F(ScannerTest, AnswersOnlyWholeCommandLines) {
  const std::string kVersionReply = "VERSION1.00\r";
  const std::string kOsFileReply = "GET_OSFILENAME_ZR3QUBXI.SY3\r";
  const struct {
    const char* what;
    std::vector<std::string> input;
    std::string replies;
  } cases[] = {
      {"VERSION", {"VERSION\r"}, kVersionReply},
      {"GET_OSFILENAME", {"GET_OSFILENAME\r"}, kOsFileReply},
      {"two in one read", {"VERSION\rGET_OSFILENAME\r"}, kVersionReply + kOsFileReply},
      {"a word over three reads", {"VER", "SI", "ON\r"}, kVersionReply},
      {"LF and control bytes around the word", {"\nVERSION\r\n", std::string("\x02VERSION\x03\r")},
       kVersionReply + kVersionReply},
      {"not yet ended by CR", {"VERSION", "\n"}, ""},
      {"other words", {"VERSIONS\r", "version\r", "XVERSION\r", "VERSION 1\r", "\r\r"}, ""},
      {"a byte beyond ASCII", {"VERSION\xC3\xA9\r"}, ""},
      {"an overlong line is dropped whole", {std::string(300, 'A') + "VERSION\r"}, ""},
      {"a line after an overlong one", {std::string(5000, 'A'), "\rVERSION\r"}, kVersionReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLine& caseLine = ports.Add(L"COM4");
    CSerialComm casePort;
    ASSERT_TRUE(casePort.Open(L"COM4"));
    SimulatedScanner scanner(casePort, SimOptions{}, [] { return false; }, nullptr);
    Feed(caseLine, scanner, c.input);
    EXPECT_EQ(caseLine.WrittenText(), c.replies);
    EXPECT_EQ(scanner.Updates(), 0);
  }
}

TEST_F(ScannerTest, ADelayedSplitReplyComesLateInPiecesAndJoinsToTheSameBytes) {
  SimOptions options;
  options.versionText = "2.31b";
  options.delayMs = 250;
  options.split = 4;
  SimulatedScanner scanner(port, options, [] { return false; }, nullptr);
  const std::uint32_t asked = clock.Peek();
  Feed(line, scanner, {"VERSION\r"});

  EXPECT_EQ(line.WrittenText(), "VERSION2.31b\r");
  ASSERT_EQ(line.writes.size(), 4u);
  EXPECT_EQ(line.writes.front().tick - asked, 250u);
  for (std::size_t i = 1; i < line.writes.size(); ++i) {
    EXPECT_GT(line.writes[i].tick, line.writes[i - 1].tick) << "piece " << i;
  }
}

TEST_F(ScannerTest, SilentAnswersNothingAndTakesNoUpdate) {
  SimOptions options;
  options.silent = true;
  SimulatedScanner scanner(port, options, [] { return false; }, nullptr);
  Feed(line, scanner, {"VERSION\r", "GET_OSFILENAME\r", "REWRITE_PROGRAM_ZR3\r"});
  EXPECT_EQ(line.WrittenText(), "");
  EXPECT_EQ(scanner.Updates(), 0);
}

// Half a packet is in when the simulator is asked to stop: the reception ends within a few
// ticks, through the receiver's own cancel rule, instead of waiting out its time-outs.
TEST(StoppableLineTest, AStopEndsAReceptionInTheMiddleOfAPacket) {
  FakeClock clock(0, 1);  // every look at the clock moves it on
  auto end = std::make_unique<LineEnd>();
  LineEnd* far = end.get();
  std::string halfPacket = {static_cast<char>(xmodem::STX), 1, static_cast<char>(0xFE)};
  halfPacket += std::string(500, 'd');
  // The sender answers the first "C" with half a packet, and says no more.
  far->onWrite = [halfPacket](LineEnd& self, const std::string& written) {
    if (written == "C" && self.taken == 0 && self.waiting.empty()) self.Put(halfPacket);
  };
  std::unique_ptr<platform::CommDevice> pending = std::make_unique<kestrel_sim::StoppableLine>(
      std::move(end), [far, n = halfPacket.size()] { return far->taken >= n; });
  platform::SetDeviceOpener([&pending](const std::wstring&, platform::OpenFailureInfo&) {
    return std::move(pending);
  });

  CSerialComm port;
  ASSERT_TRUE(port.Open(L"COM1"));
  const std::uint32_t start = clock.Peek();
  std::uint32_t size = 7;
  std::uint8_t* image = port.XmodemReceive(&size, false);
  const std::uint32_t took = clock.Peek() - start;
  port.Close();
  platform::SetDeviceOpener({});

  EXPECT_EQ(image, nullptr);
  std::free(image);
  EXPECT_EQ(size, 0u);
  EXPECT_LT(took, xmodem::kAnswerWait);
}

}  // namespace
}  // namespace sim_test
