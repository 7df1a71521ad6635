// kestrel-cli's other ends: the version check, a port that leads nowhere, the command line,
// the bare transfers, and the progress line on a terminal.
#include <algorithm>
#include <thread>

#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/cli/cli_fixture.h"

namespace cli_test {
namespace {

using CliCommandTest = CliTest;

TEST_F(CliCommandTest, TheVersionCheckShowsTheScannersVersion) {
  StartScanner({"--version", "4.21"});

  const CliRun run = RunCli({"version"});

  EXPECT_EQ(run.out,
            "INFOMATION: ZR3 Current Infomation \r\n OS Version : 4.21\n"
            "kestrel-cli: version check completed\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(CliCommandTest, ASilentScannerIsReportedMissing) {
  StartScanner({"--silent"});

  const CliRun run = RunCli({"version"});

  EXPECT_EQ(run.out, kDeviceMissing + "kestrel-cli: version check failed\n");
  EXPECT_EQ(run.status, 3);  // no scanner, told apart from other failures
}

TEST_F(CliCommandTest, APortWithoutALinkIsExplainedWithTheLinkToMake) {
  const std::string dir = ports_.string();

  const CliRun run = RunCli({"update", "--yes", "--port", "COM7", (files_ / "_ZR3QUBXI.SY3").string()});

  EXPECT_EQ(run.out, "ERROR: Invalid port number.\n"
                     "kestrel-cli: COM7 is not mapped: there is no link COM7 in " + dir +
                         "; make one with: kestrel-cli map COM7 /dev/ttyACM0 (kestrel-cli ports lists the serial "
                         "devices)\n"
                         "kestrel-cli: update failed\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(CliCommandTest, AWrongCommandLineIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {"version", "--port", "COM100"},  // the list ends at COM99
      {"version", "--port", "COM0"},
      {"version", "--port", "COM04"},
      {"version", "--port"},
      {"update"},                       // no FILE
      {"update", "--yes"},
      {"version", "--yes"},             // --yes is for update
      {"send", "a", "b"},
      {"send", "--port", "COM4", "--port", "COM5", "a"},  // one port at a time for a bare transfer
      {"version", "--port", "COM4", "--port", "com4"},    // one port twice
      {"version", "--port", "COM4", "--port", "COM5", "--fleet-member=log"},
      {"flash", "x"},
      {},
      {"version", "--port", "ttyACM0"},  // a device is named by its path
      {"map", "COM4"},                    // no DEVICE
      {"map", "COM100", "/dev/ttyACM0"},
      {"unmap"},
      {"unmap", "COM4", "COM5"},
      {"ports", "--port", "COM4"},
      {"map", "--port", "COM5", "COM4", "/dev/ttyACM0"},
      {"version", "--force"},             // --force is for map
  };
  for (const auto& args : cases) {
    const CliRun run = RunCli(args);
    std::string line;
    for (const auto& a : args) line += " " + a;
    EXPECT_EQ(run.status, 2) << line;
    EXPECT_EQ(run.out, "") << line;
    EXPECT_TRUE(run.err.starts_with("kestrel-cli: ")) << line << "\n" << run.err;
    EXPECT_NE(run.err.find("usage: kestrel-cli"), std::string::npos) << line;
  }
}

TEST_F(CliCommandTest, SendAndReceiveCarryAFileAcrossALine) {
  // A null-modem cable: two pseudo-terminals joined by socat, linked as COM5 and COM6.
  platform::ChildProcess cable;
  if (!cable.Start({"socat", "PTY,rawer,link=" + (ports_ / "COM5").string(),
                    "PTY,rawer,link=" + (ports_ / "COM6").string()})) {
    GTEST_SKIP() << "no socat: " << cable.Error();
  }
  for (int i = 0; i < 200 && !(fs::exists(ports_ / "COM5") && fs::exists(ports_ / "COM6")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const fs::path image = MakeImage("image.bin", 5 * 1024 + 300);
  const fs::path received = files_ / "received.bin";

  CliRun receiveRun;
  std::thread receiver([&] { receiveRun = RunCli({"receive", "--port", "COM6", received.string()},
                                                 root_.path() / "receive-stderr.txt"); });
  const CliRun sendRun = RunCli({"send", "--port", "COM5", image.string()});
  receiver.join();
  cable.Terminate();

  EXPECT_TRUE(sendRun.out.ends_with("kestrel-cli: send completed\n")) << sendRun.out;
  EXPECT_EQ(sendRun.status, 0);
  EXPECT_TRUE(receiveRun.out.ends_with("kestrel-cli: receive completed\n")) << receiveRun.out;
  EXPECT_EQ(receiveRun.status, 0);
  EXPECT_EQ(ReadFile(received), Padded(ReadFile(image)));
  EXPECT_FALSE(fs::exists(received.string() + ".tmp"));
}

TEST_F(CliCommandTest, ReceiveNeverWritesOverAFileThatIsThere) {
  const fs::path existing = MakeImage("keep.bin", 300);
  const std::string before = ReadFile(existing);

  const CliRun run = RunCli({"receive", existing.string()});

  EXPECT_TRUE(run.out.ends_with("kestrel-cli: receive failed\n")) << run.out;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(existing), before);
}

TEST_F(CliCommandTest, OnATerminalTheProgressIsOneLineThatRewritesItself) {
  std::string error;
  const auto terminal = platform::PseudoTerminal::Open(&error);
  ASSERT_TRUE(terminal) << error;
  StartScanner();
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 20 * 1024 + 100);

  const CliRun run = RunCli({"update", "--yes", image.string()}, terminal->SlavePath());
  ASSERT_EQ(run.status, 0) << run.out;

  std::string drawn;
  std::uint8_t buffer[4096];
  platform::DWORD n = 0;
  while (terminal->Master().Read(buffer, sizeof buffer, n) && n > 0) {
    drawn.append(reinterpret_cast<char*>(buffer), n);
  }
  // Every drawing of the transfer starts over at the start of the line; the line is ended
  // once, when the transfer is over, and once more after the scanner's writing.
  EXPECT_NE(drawn.find("\r_ZR3QUBXI.SY3 [####################] 21/21 blocks"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("\rscanner writing ... 0 s"), std::string::npos) << drawn;
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\n'), 2) << drawn;
}

}  // namespace
}  // namespace cli_test
