// kestrel-cli update against the simulated scanner: the messages the program shows, the
// final line, the exit status, and the image the scanner received.
#include "tests/integration/cli/cli_fixture.h"

namespace cli_test {
namespace {

// 20 whole blocks and 100 bytes: the end goes in a 128-byte block with 28 bytes of padding.
constexpr std::size_t kImageSize = 20 * 1024 + 100;

using CliUpdateTest = CliTest;

TEST_F(CliUpdateTest, AnUpdateThatTheScannerReportsWrittenCompletes) {
  StartScanner();
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", kImageSize);

  const CliRun run = RunCli({"update", "--yes", image.string()});

  EXPECT_EQ(run.out,
            "INFOMATION: ZR3 Current Infomation \r\n OS Version : 1.00\n"
            "CONFIRMATION: Is scanner firmware to be updated?\n"
            "kestrel-cli: answered OK (--yes)\n"
            "INFORMATION: Update completed.\n"
            "kestrel-cli: update completed\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(SavedPath()), Padded(ReadFile(image)));
  // Not a terminal: plain progress lines that end with the whole count, no line rewritten.
  EXPECT_NE(run.err.find("_ZR3QUBXI.SY3: 21/21 blocks"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
}

// The scanner took the image but did not report a good write: the program says so.
class CliUpdateReportTest : public CliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliUpdateReportTest, AnUpdateWithoutTheSuccessReportsFails) {
  StartScanner({"--result", GetParam()});
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", kImageSize);

  const CliRun run = RunCli({"update", "--yes", image.string()});

  EXPECT_NE(run.out.find("\nERROR: Updating failed.\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.LinesStartingWith("kestrel-cli: update "), std::vector<std::string>{"kestrel-cli: update failed"});
  EXPECT_TRUE(run.out.ends_with("kestrel-cli: update failed\n")) << run.out;
  EXPECT_EQ(run.status, 1);
}

// "silent" waits out the program's whole 15 s watch.
INSTANTIATE_TEST_SUITE_P(Reports, CliUpdateReportTest, ::testing::Values("ng", "crlf", "silent"));

TEST_F(CliUpdateTest, AFileOfAnotherNameThanTheScannerAsksForIsNotSent) {
  StartScanner({"--os-file", "_ZR3QUBXJ.SY3"});
  const fs::path image = MakeImage("firmware.SY3", kImageSize);

  const CliRun run = RunCli({"update", "--yes", image.string()});

  EXPECT_TRUE(run.out.ends_with("ERROR: File is incorrect or device power off.\n"
                                "kestrel-cli: update failed\n"))
      << run.out;
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(SavedPath()));
}

TEST_F(CliUpdateTest, WithoutATerminalAndWithoutYesTheUpdateIsNotConfirmed) {
  StartScanner();
  const fs::path image = MakeImage("_ZR3QUBXI.SY3", kImageSize);

  const CliRun run = RunCli({"update", image.string()});

  EXPECT_TRUE(run.out.ends_with("CONFIRMATION: Is scanner firmware to be updated?\n"
                                "kestrel-cli: no terminal to ask on: answered Cancel (--yes answers OK)\n"
                                "kestrel-cli: update declined\n"))
      << run.out;
  EXPECT_EQ(run.status, 4);
  EXPECT_FALSE(fs::exists(SavedPath()));
}

TEST_F(CliUpdateTest, AFileThatDoesNotExistIsRefusedAsTheFileDialogRefusesIt) {
  StartScanner();
  const fs::path missing = files_ / "_ZR3QUBXI.SY3";

  const CliRun run = RunCli({"update", "--yes", missing.string()});

  EXPECT_NE(run.out.find("kestrel-cli: the file dialog refused " + missing.string() + ": File not found."),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("kestrel-cli: update failed\n")) << run.out;
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace cli_test
