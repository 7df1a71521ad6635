// kestrel-cli on several ports at once, against one simulated scanner per port: each port's
// run goes its own way, a port that fails stops no other, the table at the end says how each
// went, and Ctrl-C stops them all and still ends with the table.
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/cli/cli_fixture.h"

namespace cli_test {
namespace {

// 5 whole blocks and 100 bytes: small, since every run of the fleet waits on the others' cores.
constexpr std::size_t kImageSize = 5 * 1024 + 100;

struct Row {
  std::string outcome, version, time, resends;
};

// The table at the end of the output: its rows by port (columns stand two blanks apart or more).
std::map<std::string, Row> TableRows(const std::string& out) {
  std::map<std::string, Row> rows;
  const std::size_t heading = out.rfind("\nport  ");
  if (heading == std::string::npos) return rows;
  std::size_t start = out.find('\n', heading + 1) + 1;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("kestrel-cli: ")) break;
    std::vector<std::string> cells;
    std::size_t from = 0;
    while (from < line.size()) {
      std::size_t gap = line.find("  ", from);
      if (gap == std::string::npos) gap = line.size();
      cells.push_back(line.substr(from, gap - from));
      from = line.find_first_not_of(' ', gap);
      if (from == std::string::npos) break;
    }
    if (cells.size() == 5) rows[cells[0]] = {cells[1], cells[2], cells[3], cells[4]};
  }
  return rows;
}

class CliFleetTest : public CliTest {
protected:
  static constexpr std::array<const char*, 3> kPorts = {"COM4", "COM5", "COM6"};

  void TearDown() override {
    for (auto& sim : sims_) sim->Terminate();
    CliTest::TearDown();
  }

  // Starts a simulated scanner on each of kPorts, with the arguments given for that port.
  void StartScanners(const std::map<std::string, std::vector<std::string>>& args) {
    for (const char* port : kPorts) {
      sims_.push_back(std::make_unique<platform::ChildProcess>());
      const auto found = args.find(port);
      StartScannerAs(*sims_.back(), port, Saved(port), found == args.end() ? std::vector<std::string>{} : found->second);
    }
  }

  fs::path Saved(const std::string& port) const { return root_.path() / ("received-by-" + port + ".bin"); }

  std::vector<std::string> UpdateAll(const fs::path& image) const {
    std::vector<std::string> args = {"update", "--yes"};
    for (const char* port : kPorts) args.insert(args.end(), {"--port", port});
    args.push_back(image.string());
    return args;
  }

  std::vector<std::unique_ptr<platform::ChildProcess>> sims_;
};

TEST_F(CliFleetTest, TwoScannersAreUpdatedWhileTheSilentOneFails) {
  StartScanners({{"COM4", {"--version", "1.00"}}, {"COM5", {"--silent"}}, {"COM6", {"--version", "2.07"}}});
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", kImageSize);

  const CliRun run = RunCli(UpdateAll(image));

  const std::map<std::string, Row> rows = TableRows(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;
  EXPECT_EQ(rows.at("COM4").outcome, "Update completed.");
  EXPECT_EQ(rows.at("COM4").version, "1.00");
  EXPECT_EQ(rows.at("COM4").resends, "0");
  EXPECT_EQ(rows.at("COM6").outcome, "Update completed.");
  EXPECT_EQ(rows.at("COM6").version, "2.07");
  EXPECT_EQ(rows.at("COM5").outcome, "Device not exist or device power off. Please check cable connect, device!");
  EXPECT_EQ(rows.at("COM5").version, "-");
  EXPECT_EQ(rows.at("COM5").resends, "-");
  EXPECT_TRUE(run.out.ends_with("\nkestrel-cli: update failed\n")) << run.out;
  EXPECT_EQ(run.status, 3);  // the worst port's: no scanner on COM5

  EXPECT_EQ(ReadFile(Saved("COM4")), Padded(ReadFile(image)));
  EXPECT_EQ(ReadFile(Saved("COM6")), Padded(ReadFile(image)));
  EXPECT_FALSE(fs::exists(Saved("COM5")));

  // Each port's messages as its run showed them, with the port in front; its progress in the
  // log a line now and then, the same way.
  EXPECT_NE(run.out.find("COM5: ERROR: Device not exist or device power off.\nCOM5:  Please check cable connect, device!\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("COM6: INFORMATION: Update completed.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("COM4: _ZR3QUBXI.SY3: 6/6 blocks, 0 resends, in "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("COM6: scanner writing ... "), std::string::npos) << run.err;
}

TEST_F(CliFleetTest, OnATerminalEachPortHasALineAndTheVersionsEndInTheTable) {
  std::string error;
  const auto terminal = platform::PseudoTerminal::Open(&error);
  ASSERT_TRUE(terminal) << error;
  // Paced at the program's own 11520 bit/s, each transfer lasts about five seconds: long enough
  // for every port's bar to be drawn, however the runs share the cores.
  StartScanners({{"COM4", {"--pace", "11520"}},
                 {"COM5", {"--version", "3.10", "--pace", "11520"}},
                 {"COM6", {"--pace", "11520"}}});
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", kImageSize);

  // The terminal is read while the run draws on it: a full terminal would hold the run up.
  std::string drawn;
  std::atomic<bool> over = false;
  std::thread reader([&] {
    std::uint8_t buffer[4096];
    platform::DWORD n = 0;
    for (bool last = false; !last;) {
      last = over;
      while (terminal->Master().Read(buffer, sizeof buffer, n) && n > 0) drawn.append(reinterpret_cast<char*>(buffer), n);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const CliRun run = RunCli(UpdateAll(image), terminal->SlavePath());
  over = true;
  reader.join();

  ASSERT_EQ(run.status, 0) << run.out;
  const std::map<std::string, Row> rows = TableRows(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;
  for (const char* port : kPorts) EXPECT_EQ(rows.at(port).outcome, "Update completed.") << port;
  EXPECT_EQ(rows.at("COM5").version, "3.10");
  EXPECT_TRUE(run.out.ends_with("\nkestrel-cli: update completed\n")) << run.out;
  for (const char* port : kPorts) {
    EXPECT_NE(drawn.find(std::string(port) + "  _ZR3QUBXI.SY3 ["), std::string::npos) << port << "\n" << drawn;
    EXPECT_NE(drawn.find(std::string(port) + "  Update completed."), std::string::npos) << port << "\n" << drawn;
  }
}

TEST_F(CliFleetTest, CtrlCStopsEveryPortsRunAndTheTableSaysSo) {
  // Paced at the program's own 11520 bit/s, 64 KiB take about a minute: long enough to stop.
  StartScanners({{"COM4", {"--pace", "11520"}}, {"COM5", {"--pace", "11520"}}, {"COM6", {"--pace", "11520"}}});
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", 64 * 1024);
  std::vector<std::string> argv = {KESTREL_CLI_PATH};
  for (const std::string& arg : UpdateAll(image)) argv.push_back(arg);
  platform::ChildProcess cli;
  ASSERT_TRUE(cli.Start(argv, Environment(), (root_.path() / "stderr.txt").string())) << cli.Error();

  // Every run confirmed: the transfers are about to start.
  std::string out;
  int confirmed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (confirmed < 3 && std::chrono::steady_clock::now() < deadline) {
    if (const auto line = cli.ReadLine(1000)) {
      out += *line + "\n";
      if (line->ends_with(": kestrel-cli: answered OK (--yes)")) ++confirmed;
    }
  }
  ASSERT_EQ(confirmed, 3) << out;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(cli.Signal(SIGINT));

  const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < stopBy) {
    const auto line = cli.ReadLine(1000);
    if (line) out += *line + "\n";
    if (!line && cli.OutputEnded()) break;
  }
  const std::optional<int> status = cli.Wait(5000);
  ASSERT_TRUE(status) << "still running after Ctrl-C:\n" << out;
  EXPECT_EQ(*status, 130) << out;
  const std::map<std::string, Row> rows = TableRows(out);
  ASSERT_EQ(rows.size(), 3u) << out;
  for (const char* port : kPorts) EXPECT_EQ(rows.at(port).outcome, "update cancelled") << port;
  EXPECT_TRUE(out.ends_with("\nkestrel-cli: update cancelled\n")) << out;
}

}  // namespace
}  // namespace cli_test
