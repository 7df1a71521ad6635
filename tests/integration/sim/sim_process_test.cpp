// kestrel-sim end to end on a pseudo-terminal: its replies, its silence, its update, how it
// starts and how it stops.
#include <fstream>
#include <iterator>

#include "sim_fixture.h"

namespace sim_test {
namespace {

// ---- Replies ------------------------------------------------------------------------------

struct ReplyCase {
  // Becomes part of the test's name in GoogleTest, so it must be unique in the suite and made of
  // letters and digits.
  const char* name;
  std::vector<std::string> args;
  std::string commands;
  std::string replies;
};

// Names the case in test output.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class SimReplyTest : public SimTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SimReplyTest, AnswersWithTheCommandWordAndItsText) {
  const ReplyCase& c = GetParam();
  // The simulator must be ready before the port is opened, because COM4 is a link that the
  // simulator itself creates.
  StartReady(c.args);
  OpenPort();
  Send(c.commands);
  // Receive returns as soon as the expected number of bytes is in, so it would not notice a
  // surplus; the Rest call after it does.
  EXPECT_EQ(Receive(c.replies.size()), c.replies);
  EXPECT_EQ(Rest(), "");
}

// ChosenTexts also sends an unknown word and stray LFs, which must add nothing to the replies. The
// Paced reply is 28 bytes; at 11520 baud and 10 bits a byte it needs about 24 ms, well inside the
// one-second reply wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimReplyTest,
    ::testing::Values(
        ReplyCase{"Version", {}, "VERSION\r", "VERSION1.00\r"},
        ReplyCase{"OsFileName", {}, "GET_OSFILENAME\r", "GET_OSFILENAME_ZR3QUBXI.SY3\r"},
        ReplyCase{"ChosenTexts",
                  {"--version", "2.31b", "--os-file", "ABC.SY3"},
                  "\nVERSION\r\nnoise\rGET_OSFILENAME\r\n",
                  "VERSION2.31b\rGET_OSFILENAMEABC.SY3\r"},
        ReplyCase{"SplitJoinsToTheSameBytes", {"--split", "5"}, "VERSION\r", "VERSION1.00\r"},
        ReplyCase{"Paced", {"--pace", "11520"}, "GET_OSFILENAME\r", "GET_OSFILENAME_ZR3QUBXI.SY3\r"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(SimTest, SilentAnswersNothing) {
  StartReady({"--silent"});
  OpenPort();
  // The update command is included because a simulator that accepted it would send "C" to ask for
  // the image, and Rest would pick that up.
  Send("VERSION\rGET_OSFILENAME\rREWRITE_PROGRAM_ZR3\r");
  EXPECT_EQ(Rest(), "");
}

// ---- The update -----------------------------------------------------------------------------

struct UpdateCase {
  // Serves both as the value for --result and as the test's name, so it must stay a plain word.
  const char* result;
  std::string reports;
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << "--result " << c.result; }

class SimUpdateTest : public SimTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(SimUpdateTest, KeepsTheImageAndSendsTheChosenReports) {
  const UpdateCase& c = GetParam();
  const std::filesystem::path saved = root_.path() / "image.bin";
  // The default report delay of 500 ms is longer than the 300 ms Rest listens for, so with it a
  // late report could go unnoticed. --once makes the simulator exit by itself, which the Wait
  // below relies on.
  StartReady({"--result", c.result, "--report-delay", "0", "--save", saved.string(), "--once"});
  OpenPort();

  // 1500 bytes go as two 1024-byte packets, the second padded with 0x00.
  std::vector<std::uint8_t> image(1500);
  // The cast keeps the low 8 bits: 3, 10, 17 and so on, wrapping at i = 37 (262 becomes 6). As 7
  // is odd, every byte value occurs, including those XMODEM uses as control bytes.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // This has to go first: it is what makes the simulator start receiving.
  Send("REWRITE_PROGRAM_ZR3\r");
  ASSERT_TRUE(port_.XmodemSend(image.data(), static_cast<std::uint32_t>(image.size()), false));

  // For "silent" the expected text is empty, so Receive returns at once and Rest does the
  // checking.
  EXPECT_EQ(Receive(c.reports.size()), c.reports);
  EXPECT_EQ(Rest(), "");
  EXPECT_EQ(sim_.Wait(kReadyWaitMs), 0) << "--once ends after a good update";
  // symlink_status looks at the link itself. A plain exists would follow it and call a leftover
  // link to a vanished terminal absent.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(LinkPath())));

  // Read after the simulator has exited, so the file is in its final state.
  std::ifstream in(saved, std::ios::binary);
  const std::vector<std::uint8_t> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> expected = image;
  // Two packets hold 2048 bytes, so 548 zeros follow the 1500 of the image.
  expected.resize(2048, 0x00);
  EXPECT_EQ(kept, expected);
  EXPECT_FALSE(std::filesystem::exists(saved.string() + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Results, SimUpdateTest,
    ::testing::Values(
        UpdateCase{"ok", "SYSTEM DUPLEXING\rSYSTEM PROGRAM WRITE OK\rSYSTEM POWER OFF\r"},
        UpdateCase{"ng", "SYSTEM PROGRAM WRITE NG\r"},
        UpdateCase{"crlf", "SYSTEM DUPLEXING\r\nSYSTEM PROGRAM WRITE OK\r\nSYSTEM POWER OFF\r\n"},
        UpdateCase{"partial", "SYSTEM PROGRAM WRITE OK\r"},
        UpdateCase{"silent", ""}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.result); });

// ---- Start and stop ---------------------------------------------------------------------------

TEST_F(SimTest, ASignalEndsItCleanlyAndTakesItsLinkAway) {
  StartReady();
  EXPECT_TRUE(std::filesystem::is_symlink(LinkPath()));
  OpenPort();  // a program still holds the port
  // Status 0, not 128 + 15, shows that the simulator caught the signal and exited by its own path,
  // which is where the link is removed.
  EXPECT_EQ(sim_.Terminate(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(LinkPath())));
}

TEST_F(SimTest, ASignalEndsAnUpdateInProgressAtOnce) {
  StartReady();
  OpenPort();
  Send("REWRITE_PROGRAM_ZR3\r");
  // Seeing the "C" proves that the reception has begun; without it the signal might find the
  // simulator still idle.
  ASSERT_EQ(Receive(1), "C") << "the receiver asks for the image";
  // Left alone, the receiver would wait for the image for half a minute.
  EXPECT_EQ(sim_.Terminate(1000), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(LinkPath())));
}

TEST_F(SimTest, AUsersOwnMappingIsNeverReplaced) {
  std::filesystem::create_symlink("/dev/null", LinkPath());
  // StartReady would fail here, since no ready line is expected: the output ends without one and
  // the status is 1.
  ASSERT_TRUE(StartSimulator({})) << sim_.Error();
  EXPECT_EQ(sim_.ReadLine(kReadyWaitMs), std::nullopt);
  EXPECT_EQ(sim_.Wait(kReadyWaitMs), 1);
  EXPECT_EQ(std::filesystem::read_symlink(LinkPath()), "/dev/null");
}

// A Wine prefix: the scanner is the link dosdevices/comN to its pseudo-terminal, under the first
// name nobody has, and the link goes with it; a port of the prefix's own is never touched.
TEST_F(SimTest, InAWinePrefixItPlugsInAsTheFirstFreeComPortAndTakesItsLinkAway) {
  namespace fs = std::filesystem;
  const fs::path dosdevices = root_.path() / "prefix" / "dosdevices";
  fs::create_directories(dosdevices);
  // With com3 taken the expected name is com4, although com1 and com2 do not exist here either:
  // the search does not offer those two.
  fs::create_symlink("/dev/null", dosdevices / "com3");
  const std::string prefix = (root_.path() / "prefix").string();

  ASSERT_TRUE(sim_.Start({KESTREL_SIM_PATH, "--plug-into", prefix}, {})) << sim_.Error();
  const std::optional<std::string> line = sim_.ReadLine(kReadyWaitMs);
  ASSERT_TRUE(line.has_value()) << "not plugged in";
  ASSERT_TRUE(line->starts_with("plugged COM4 /dev/pts/")) << *line;
  // What follows the prefix in the line is the terminal's path, and the link must point to exactly
  // that.
  EXPECT_EQ(fs::read_symlink(dosdevices / "com4"), line->substr(std::string("plugged COM4 ").size()));

  // A COM link carries no USB serial number: asked for one, it does not plug in at all.
  platform::ChildProcess withSerial;
  // The first simulator still holds com4, so com5 is the name this one would have taken; that is
  // why its absence is checked below.
  ASSERT_TRUE(withSerial.Start({KESTREL_SIM_PATH, "--plug-into", prefix, "--usb-serial", "S1"}, {},
                               (root_.path() / "err").string()));
  EXPECT_EQ(withSerial.ReadLine(kReadyWaitMs), std::nullopt);
  EXPECT_EQ(withSerial.Wait(kReadyWaitMs), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dosdevices / "com5")));

  EXPECT_EQ(sim_.Terminate(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dosdevices / "com4")));
  EXPECT_EQ(fs::read_symlink(dosdevices / "com3"), "/dev/null");
}

TEST_F(SimTest, AWrongCommandLineEndsWithStatus2) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"--split", "0"}, {"--port", "../COM4"}}) {
    SCOPED_TRACE(args.front());
    platform::ChildProcess sim;
    std::vector<std::string> argv = {KESTREL_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // The error file lies in root_, not in ports_, because ports_ must still be empty at the end.
    // The arguments are built here without StartSimulator, which would add a --port of its own.
    ASSERT_TRUE(sim.Start(argv, {{"KESTREL_PORT_DIR", ports_.string()}}, (root_.path() / "err").string()));
    EXPECT_EQ(sim.ReadLine(kReadyWaitMs), std::nullopt);
    // Status 2 sets a wrong command line apart from a failed start, which gives 1 in the tests
    // above.
    EXPECT_EQ(sim.Wait(kReadyWaitMs), 2);
    EXPECT_TRUE(std::filesystem::is_empty(ports_));
  }
}

}  // namespace
}  // namespace sim_test
