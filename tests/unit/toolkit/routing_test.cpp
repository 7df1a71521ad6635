// How keys, commands and closing reach their handlers: pre-translation, the message map in
// order, the dialog's defaults and the application's map.
#include <algorithm>

#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

// Drives dialogs with keys, WM_COMMAND and close messages and checks which handler ran, whether
// the dialog is ending and with what code. Modal tests queue a turn first and then call DoModal,
// which runs the turn while the dialog is up. Modeless ones call Create, send a message and
// inspect the dialog directly. Handlers append to a list of strings, so order and absence can both
// be checked. The last test sets the program's own message pump against the modal loop.
bool Has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

struct KeyCase {
  const char* name;
  UINT templateId;
  WPARAM key;
  bool defaultButtonDisabled;
  // The value DoModal returns: the code given to EndDialog, or the standard IDOK or IDCANCEL.
  INT_PTR expected;
  bool startHandlerRuns;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because ToolkitTest already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class DialogKeyTest : public ToolkitTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyTest, EscapeCancelsAndEnterPressesTheDefaultButton) {
  const KeyCase& c = GetParam();
  RecordingDialog dialog(c.templateId);
  bool keyTaken = false;
  user.QueueModalTurn(c.templateId, [&](CDialog& d) {
    // Done inside the turn because the button has no window until DoModal has created the dialog.
    if (c.defaultButtonDisabled) EnableControl(d, kStartButton, false);
    keyTaken = headless::PressKey(d, c.key);
  });
  EXPECT_EQ(dialog.DoModal(), c.expected);
  // Holds for the disabled button too: the key counts as taken although no handler runs.
  EXPECT_TRUE(keyTaken);
  EXPECT_EQ(Has(dialog.events, "start"), c.startHandlerRuns);
}

// The main dialog has Start as its default button, so Enter runs OnStart, which ends the dialog
// with 1001. The progress dialog has no default button, so Enter falls back to IDOK.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeyTest,
    ::testing::Values(
        KeyCase{"EscapeIsCancel", kMainDialog, VK_ESCAPE, false, IDCANCEL, false},
        KeyCase{"EnterPressesTheDefaultButton", kMainDialog, VK_RETURN, false, kStartButton, true},
        // The key is used up and nothing happens; the run ends only when the layer closes it.
        KeyCase{"EnterWithTheDefaultButtonDisabledDoesNothing", kMainDialog, VK_RETURN, true, IDCANCEL, false},
        KeyCase{"EnterWithoutDefaultButtonIsOk", kProgressDialog, VK_RETURN, false, IDOK, false},
        KeyCase{"EscapeWithoutCancelHandlerIsCancel", kProgressDialog, VK_ESCAPE, false, IDCANCEL, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(ToolkitTest, PreTranslateMessageOverrideConsumesKeysBeforeTheDialogSeesThem) {
  struct EscapeEater : RecordingDialog {
    EscapeEater() : RecordingDialog(kMainDialog) {}
    int eaten = 0;
    bool PreTranslateMessage(MSG* pMsg) override {
      if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        ++eaten;
        return true;
      }
      // Other keys must still reach the base class, or the Enter that ends this run would do
      // nothing.
      return RecordingDialog::PreTranslateMessage(pMsg);
    }
  } dialog;
  bool stillOpen = false;
  user.QueueModalTurn(kMainDialog, [&](CDialog& d) {
    headless::PressKey(d, VK_ESCAPE);
    // The key is aimed at the list, yet the dialog's override sees it as well, which is why two
    // keys are counted as eaten.
    headless::PressKey(GetDlgItem(d.m_hWnd, kPortList), VK_ESCAPE);  // a key in a control
    stillOpen = !d.IsEnding() && d.IsWindowVisible();
    // Ends the run through the Start button, so the result 1001 also shows that neither Escape had
    // ended it before.
    headless::PressKey(d, VK_RETURN);
  });
  EXPECT_EQ(dialog.DoModal(), kStartButton);
  EXPECT_EQ(dialog.eaten, 2);
  EXPECT_TRUE(stillOpen);
}

// ---------------------------------------------------------------------------------------

struct CommandCase {
  const char* name;
  unsigned id;
  UINT code;
  std::vector<std::string> dialogCalls;
  std::vector<std::string> appCalls;
  bool ends;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandRoutingTest : public ToolkitTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRoutingTest, MapEntriesFirstInOrderThenDefaultsThenTheApplication) {
  // Start is mapped twice to show that the search stops at the first match. Ok deliberately does
  // not end the dialog, so a dialog that is not ending proves the default OK did not run as well.
  struct Mapped : CDialogEx {
    Mapped() : CDialogEx(kMainDialog) {}
    std::vector<std::string> calls;
    void First() { calls.push_back("first"); }
    void Second() { calls.push_back("second"); }
    void Ok() { calls.push_back("ok"); }
    const MessageMap& GetMessageMap() const override {
      // Static because the function returns a reference, which must outlive the call.
      static const MessageMap map = {
          MapButtonClicked<Mapped>(kStartButton, &Mapped::First),
          MapButtonClicked<Mapped>(kStartButton, &Mapped::Second),
          MapButtonClicked<Mapped>(IDOK, &Mapped::Ok),
      };
      return map;
    }
  } dialog;
  // Constructing the object is all the test does to make it the application that unclaimed
  // commands go to.
  struct App : CWinApp {
    std::vector<std::string> calls;
    void OnTool() { calls.push_back("tool"); }
    const MessageMap& GetMessageMap() const override {
      static const MessageMap map = {MapCommand<App>(5000, &App::OnTool)};
      return map;
    }
  } app;
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));

  const CommandCase& c = GetParam();
  // The id goes in the low word and the notification code in the high word. For Start with
  // CBN_SELCHANGE that is 1001 and 1, so the id matches the click entries but the code does not.
  dialog.SendMessage(WM_COMMAND, MakeWParam(c.id, c.code));

  EXPECT_EQ(dialog.calls, c.dialogCalls);
  EXPECT_EQ(app.calls, c.appCalls);
  EXPECT_EQ(dialog.IsEnding(), c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandRoutingTest,
    ::testing::Values(
        CommandCase{"FirstMatchingEntryOnly", kStartButton, BN_CLICKED, {"first"}, {}, false},
        CommandCase{"MapEntryReplacesTheDefaultOk", IDOK, BN_CLICKED, {"ok"}, {}, false},
        CommandCase{"DefaultCancel", IDCANCEL, BN_CLICKED, {}, {}, true},
        CommandCase{"UnknownCommandGoesToTheApplication", 5000, BN_CLICKED, {}, {"tool"}, false},
        CommandCase{"OtherNotificationDoesNotMatchAClickEntry", kStartButton, CBN_SELCHANGE, {}, {}, false}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------

struct CloseCase {
  const char* name;
  UINT templateId;
  UINT message;
  WPARAM wParam;
  // Applies to the control with id IDCANCEL, which both templates used here contain.
  bool cancelEnabled;
  bool ends;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseTest : public ToolkitTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, ClosingIsCancelUnlessTheCancelButtonIsDisabledOrTheDialogHasNoSystemMenu) {
  const CloseCase& c = GetParam();
  RecordingDialog dialog(c.templateId);
  ASSERT_TRUE(dialog.Create(c.templateId, nullptr));
  // Sets the state in both directions, so a case does not depend on how the template creates the
  // button.
  EnableControl(dialog, IDCANCEL, c.cancelEnabled);
  dialog.ShowWindow(SW_SHOW);

  dialog.SendMessage(c.message, c.wParam);

  EXPECT_EQ(dialog.IsEnding(), c.ends);
  // The window can still be queried after the dialog has ended: closing a modeless dialog hides it
  // and leaves its handle in place.
  EXPECT_EQ(headless::IsShown(dialog.m_hWnd), !c.ends);
  if (c.ends) {
    EXPECT_EQ(dialog.EndCode(), IDCANCEL);
  }
}

// The main template has DS_SYSMENU and the progress template does not. With Cancel enabled in
// both, that style decides whether closing ends the dialog.
INSTANTIATE_TEST_SUITE_P(
    Close, CloseTest,
    ::testing::Values(CloseCase{"SystemCommandClose", kMainDialog, WM_SYSCOMMAND, SC_CLOSE, true, true},
                      CloseCase{"SystemCommandCloseWithCancelDisabled", kMainDialog, WM_SYSCOMMAND, SC_CLOSE, false, false},
                      CloseCase{"CloseMessage", kMainDialog, WM_CLOSE, 0, true, true},
                      // Only the program hides a dialog without a system menu (and so without a
                      // close box), even one with an enabled Cancel button.
                      CloseCase{"NoSystemMenuSystemCommandClose", kProgressDialog, WM_SYSCOMMAND, SC_CLOSE, true, false},
                      CloseCase{"NoSystemMenuCloseMessage", kProgressDialog, WM_CLOSE, 0, true, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// The program's own pump (PeekMessageW, TranslateMessage, DispatchMessageW) hands a message to
// its window only, as the system's DispatchMessageW does: keys it takes never reach
// PreTranslateMessage, so Escape and Enter do not end or press anything. The modal loop (the
// user's keys while a dialog runs) does pre-translate.
TEST_F(ToolkitTest, DispatchMessageNeverPreTranslatesWhileTheModalLoopDoes) {
  RecordingDialog dialog(kMainDialog);
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  dialog.ShowWindow(SW_SHOW);
  // Two targets and two keys make four messages, each posted and removed again before the next, so
  // the queue does not mix them.
  for (HWND target : {dialog.m_hWnd, GetDlgItem(dialog.m_hWnd, kPortList)}) {
    for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
      ASSERT_TRUE(PostMessageW(target, WM_KEYDOWN, key, 0));
      MSG msg;
      ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Checked before the Escape below, which ends the dialog and would hide an earlier ending.
  EXPECT_FALSE(dialog.IsEnding());
  EXPECT_FALSE(Has(dialog.events, "start"));

  ASSERT_TRUE(headless::PressKey(dialog, VK_ESCAPE));
  EXPECT_TRUE(dialog.IsEnding());
}

}  // namespace
}  // namespace toolkit_test
