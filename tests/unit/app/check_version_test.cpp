// "Check Ver.": what the user is shown and the state the port is left in.
#include "tests/unit/app/app_fixture.h"

namespace apptest {
namespace {

// Each press runs a whole modal dialog on the fixture's COM4, so the boxes and the line can be
// checked after it has closed.
class CheckVersionTest : public MainDialogTest {
protected:
  // Presses "Check Ver." once in a running main dialog.
  void PressCheckVersion() {
    RunMainDialog([&](CKestrelDlg& dlg) {
      ASSERT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER));
      // Read inside the turn, because the dialog is a local of RunMainDialog and is gone once that
      // returns.
      portOpenAfter = dlg.m_SerialComm.m_bOpen;
      EXPECT_EQ(dlg.m_sPortData, L"COM4");
    });
  }
  bool portOpenAfter = false;
};

TEST_F(CheckVersionTest, ShowsTheScannersVersionAndLeavesThePortOpen) {
  PressCheckVersion();
  ASSERT_EQ(user.Boxes().size(), 1u);
  // The reply VERSION1.00 loses its CR and its first seven characters, which leaves 1.00.
  EXPECT_EQ(user.Boxes()[0].text, L"ZR3 Current Infomation \r\n OS Version : 1.00");
  EXPECT_EQ(user.Boxes()[0].caption, L"INFOMATION");
  EXPECT_EQ(user.Boxes()[0].style, MB_ICONINFORMATION);
  EXPECT_TRUE(portOpenAfter);
  EXPECT_EQ(scanner.commands, std::vector<std::string>{"VERSION"});
  ASSERT_FALSE(line.statesApplied.empty());
  EXPECT_EQ(line.statesApplied.back().BaudRate, 11520u);
}

TEST_F(CheckVersionTest, TheFirstSevenCharactersAreDroppedWhateverTheyAre) {
  scanner.versionReply = "ABCDEFG2.00\r";
  PressCheckVersion();
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].text, L"ZR3 Current Infomation \r\n OS Version : 2.00");
}

// One row: `arrange` sets the fault before the dialog opens, and `shown` lists the boxes in order,
// caption first.
struct FailureCase {
  const char* name;
  std::function<void(FakeLine&, testsupport::FakeScanner&)> arrange;
  std::vector<std::wstring> shown;
  bool portOpen;
};

// A refused open ends with one box and a closed port, while refused settings show two boxes and
// leave it open. The bare command word has just the seven characters that are dropped, so no
// version is left. A reply after 400 ms misses the 300 ms window.
TEST_F(CheckVersionTest, EachFailureShowsItsMessagesAndLeavesThePortAsExpected) {
  const FailureCase cases[] = {
      {"port cannot be opened", [](FakeLine& l, auto&) { l.refuseOpen = OpenFailure::Busy; },
       {L"ERROR: Invalid port number."}, false},
      {"settings refused", [](FakeLine& l, auto&) { l.refuseSetState = true; },
       {L"ERROR: Invalid port number.", L"ERROR: " + kDeviceMissing}, true},
      {"no reply", [](FakeLine&, auto& s) { s.versionReply.reset(); }, {L"ERROR: " + kDeviceMissing}, true},
      {"reply of the command word only", [](FakeLine&, auto& s) { s.versionReply = "VERSION\r"; },
       {L"ERROR: " + kDeviceMissing}, true},
      {"reply after the window", [](FakeLine&, auto& s) { s.replyDelay = 400; }, {L"ERROR: " + kDeviceMissing}, true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row keeps one row's refusals and boxes out of the next.
    CaseWorld world;
    c.arrange(world.line, world.scanner);

    bool open = false;
    // Declared after the world, so it is destroyed while the clock and the port still exist.
    // RunMainDialog would not do here: it queues the turn with the fixture's user, not this
    // world's.
    CKestrelDlg dlg;
    world.user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog&) {
      EXPECT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER));
      open = dlg.m_SerialComm.m_bOpen;
    });
    dlg.DoModal();

    for (const auto& box : world.user.Boxes()) EXPECT_EQ(box.style, MB_ICONERROR);
    EXPECT_EQ(world.user.BoxLines(), c.shown);
    EXPECT_EQ(open, c.portOpen);
  }
}

TEST_F(CheckVersionTest, ASecondCheckClosesThePortTheFirstLeftOpenBeforeOpeningItAgain) {
  RunMainDialog([&](CKestrelDlg& dlg) {
    ASSERT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER));
    ASSERT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER));
    // Counted while the dialog is still open: two opens and one close mean the second opening is
    // still in use.
    EXPECT_EQ(line.openedAs.size(), 2u);
    EXPECT_EQ(line.closes, 1);
  });
  EXPECT_EQ(user.Boxes().size(), 2u);
}

TEST_F(CheckVersionTest, ThePortChosenInTheListIsTheOneOpened) {
  // Windows opens ports above COM9 only by this prefixed name; the dialog's own field keeps the
  // plain COM12.
  FakeLine& com12 = ports.Add(L"\\\\.\\COM12");
  testsupport::FakeScanner other(com12);
  other.versionReply = "VERSION9.99\r";
  RunMainDialog([&](CKestrelDlg& dlg) {
    // Entries count from 0, so 11 is COM12.
    ASSERT_TRUE(SelectComboEntry(dlg, IDC_CMB_PORT, 11));
    ASSERT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER));
    EXPECT_EQ(dlg.m_sPortData, L"COM12");
  });
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].text, L"ZR3 Current Infomation \r\n OS Version : 9.99");
  EXPECT_TRUE(line.openedAs.empty());
}

}  // namespace
}  // namespace apptest
