// The scanner unplugged while the program talks to it: the far end of the line vanishes
// during the version check, during the transfer of an OS image, and during the wait for the
// write reports. Each time the program shows its failure message within its own time limits,
// and the next "Check Ver." in the same dialog works once a scanner is back on the same port.
//
// The program is the main dialog on the headless toolkit, over the real tty backend and the
// real clock; the scanner is kestrel-sim, whose --unplug-at closes its end of the line.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/Kestrel.h"
#include "app/KestrelDlg.h"
#include "platform/headless/actions.h"
#include "platform/headless/scripted_operator.h"
#include "tests/integration/sim/sim_fixture.h"
#include "ui/resource_ids.h"

namespace {

using namespace platform;
using namespace platform::headless;
using Clock = std::chrono::steady_clock;

const std::wstring kDeviceMissing = L"ERROR: Device not exist or device power off.\n Please check cable connect, device!";
const std::wstring kUpdatingFailed = L"ERROR: Updating failed.";
const std::wstring kConfirm = L"CONFIRMATION: Is scanner firmware to be updated?";
std::wstring VersionBox(const std::wstring& version) {
  return L"INFOMATION: ZR3 Current Infomation \r\n OS Version : " + version;
}

// The program's limits on each way to its failure message, with room for a loaded machine.
constexpr std::uint32_t kVersionCheckMs = 5 * 300;   // five tries of the reply window
constexpr std::uint32_t kPacketMs = 5 * 3000;        // one packet sent the most times
constexpr std::uint32_t kReportWatchMs = 15000;
constexpr std::uint32_t kRoomMs = 5000;

struct Unplug {
  const char* step;            // --unplug-at
  bool update;                 // pressed: Update OS (else Check Ver.)
  std::vector<std::wstring> boxes;  // shown until the failure, in order
  std::uint32_t limitMs;       // from the press to the failure message
};

class UnplugTest : public sim_test::SimTest, public ::testing::WithParamInterface<Unplug> {
protected:
  // An image of 16 KiB with the built-in file name: the transfer is well under way at the
  // fourth packet, where the cable is pulled.
  std::wstring MakeImage() {
    const std::filesystem::path path = root_.path() / "_ZR3QUBXI.SY3";
    std::string bytes(16 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
    std::ofstream(path, std::ios::binary) << bytes;
    return path.wstring();
  }

  std::vector<std::wstring> Shown() const { return user.BoxLines(); }

  CKestrelApp app;
  ScriptedOperator user;
  ScopedOperator scopedUser{user};
  platform::ChildProcess scannerBack_;
};

TEST_P(UnplugTest, TheFailureIsReportedInTimeAndTheNextCheckWorksOnceTheScannerIsBack) {
  const Unplug& c = GetParam();
  StartReady({"--unplug-at", c.step, "--report-delay", "50"});
  if (c.update) user.QueueFileName(MakeImage());

  CKestrelDlg dlg;
  std::vector<std::wstring> untilFailure;
  long long tookMs = -1;
  user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog&) {
    const auto start = Clock::now();
    EXPECT_TRUE(ClickButton(dlg, c.update ? IDC_BTN_UPDATE_OS : IDC_BTN_CHECK_VER));
    tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    untilFailure = Shown();

    // The scanner did pull its cable, and has ended.
    EXPECT_EQ(sim_.ReadLine(1000).value_or("nothing"), "unplugged");
    EXPECT_EQ(sim_.Wait(5000).value_or(-1), 0);

    // Plugged in again: a new scanner on the same port name.
    ASSERT_TRUE(scannerBack_.Start({KESTREL_SIM_PATH, "--port", "COM4", "--version", "2.05"},
                                   {{"KESTREL_PORT_DIR", ports_.string()}}))
        << scannerBack_.Error();
    const auto ready = scannerBack_.ReadLine(sim_test::kReadyWaitMs);
    ASSERT_TRUE(ready && ready->starts_with("ready COM4 ")) << ready.value_or("no ready line");
    EXPECT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER));
  });
  dlg.DoModal();

  EXPECT_EQ(untilFailure, c.boxes);
  EXPECT_GE(tookMs, 0);
  EXPECT_LE(tookMs, c.limitMs) << "the failure came later than the program's limits allow";
  std::vector<std::wstring> all = c.boxes;
  all.push_back(VersionBox(L"2.05"));
  EXPECT_EQ(Shown(), all);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UnplugTest,
    ::testing::Values(
        Unplug{"version", false, {kDeviceMissing}, kVersionCheckMs + kRoomMs},
        Unplug{"transfer", true, {VersionBox(L"1.00"), kConfirm, kUpdatingFailed},
               kVersionCheckMs + kPacketMs + kReportWatchMs + kRoomMs},
        Unplug{"reports", true, {VersionBox(L"1.00"), kConfirm, kUpdatingFailed},
               kVersionCheckMs + kReportWatchMs + kRoomMs}),
    [](const auto& info) { return std::string(info.param.step); });

}  // namespace
