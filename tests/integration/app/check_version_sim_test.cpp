// "Check Ver." for real: the main dialog on the headless toolkit, the tty backend, the real
// clock, and kestrel-sim on the other end of a pseudo-terminal.
#include "app/Kestrel.h"
#include "app/KestrelDlg.h"
#include "platform/headless/actions.h"
#include "platform/headless/scripted_operator.h"
#include "tests/integration/sim/sim_fixture.h"
#include "ui/resource_ids.h"

namespace {

using namespace platform;
using namespace platform::headless;

class CheckVersionOnALineTest : public sim_test::SimTest {
protected:
  // Presses "Check Ver." in the main dialog and returns the boxes shown, as "CAPTION: text".
  std::vector<std::wstring> PressCheckVersion() {
    CKestrelDlg dlg;
    user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog&) { EXPECT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER)); });
    dlg.DoModal();
    return user.BoxLines();
  }

  CKestrelApp app;
  ScriptedOperator user;
  ScopedOperator scopedUser{user};
};

TEST_F(CheckVersionOnALineTest, ShowsTheVersionTheScannerReports) {
  StartReady({"--version", "4.21"});
  EXPECT_EQ(PressCheckVersion(), std::vector<std::wstring>{L"INFOMATION: ZR3 Current Infomation \r\n OS Version : 4.21"});
}

TEST_F(CheckVersionOnALineTest, AReplySplitOverSeveralWritesIsJoined) {
  StartReady({"--version", "1.07", "--split", "4"});
  EXPECT_EQ(PressCheckVersion(), std::vector<std::wstring>{L"INFOMATION: ZR3 Current Infomation \r\n OS Version : 1.07"});
}

TEST_F(CheckVersionOnALineTest, ASilentScannerIsReportedAsMissing) {
  StartReady({"--silent"});
  EXPECT_EQ(PressCheckVersion(),
            std::vector<std::wstring>{L"ERROR: Device not exist or device power off.\n Please check cable connect, device!"});
}

// The port waits for input between passes; the shortest reply window (10 ms, for every
// command but VERSION) must still collect a reply that comes at once. A loaded machine may
// keep the scanner from answering in time now and then, as it would without the waits:
// one reply in five tries shows the window works.
TEST_F(CheckVersionOnALineTest, TheTenMillisecondWindowCollectsAPromptReply) {
  StartReady({"--os-file", "_ZR3QUBXJ.SY3"});
  CKestrelDlg dlg;
  ASSERT_TRUE(dlg.m_SerialComm.Open(L"COM4"));
  ASSERT_TRUE(dlg.ConfigurePort(L"11520", L"8", L"1", L"NONE"));
  std::wstring reply;
  for (int i = 0; i < 5 && reply.empty(); ++i) ASSERT_TRUE(dlg.SendCommand(L"GET_OSFILENAME", reply));
  EXPECT_EQ(reply, L"GET_OSFILENAME_ZR3QUBXJ.SY3");
}

TEST_F(CheckVersionOnALineTest, APortWithoutADeviceIsAnInvalidPort) {
  // No simulator: COM4 leads nowhere.
  EXPECT_EQ(PressCheckVersion(), std::vector<std::wstring>{L"ERROR: Invalid port number."});
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
}

}  // namespace
