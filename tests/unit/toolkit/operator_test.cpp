// The operator: message boxes, the default user, what a user cannot reach, and the
// application's start-up on this backend.
#include <algorithm>

#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

TEST_F(ToolkitTest, MessageBoxesAreRecordedInOrderWithTheScriptedAnswers) {
  RecordingDialog dialog(kMainDialog);
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  // One answer is used per box, in order. The third, a Cancel, meets a box with only an OK button
  // and comes out as IDOK; the fourth box finds no answer left.
  user.QueueBoxAnswer(IDCANCEL);
  user.QueueBoxAnswer(IDOK);
  user.QueueBoxAnswer(IDCANCEL);

  EXPECT_EQ(dialog.MessageBox(L"Rewrite the OS?", L"Confirm", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
  EXPECT_EQ(dialog.MessageBox(L"Rewrite the OS?", L"Confirm", MB_OKCANCEL | MB_ICONQUESTION), IDOK);
  // An OK box has no Cancel: closing it any way is OK.
  EXPECT_EQ(dialog.MessageBox(L"Port not found.", L"Error", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(dialog.MessageBox(L"Done.", L"Result", MB_OK), IDOK);  // nothing queued: OK

  const auto& boxes = user.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, L"Rewrite the OS?");
  EXPECT_EQ(boxes[0].caption, L"Confirm");
  EXPECT_EQ(boxes[0].style, MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(boxes[2].caption, L"Error");
  EXPECT_EQ(boxes[2].style, MB_OK | MB_ICONERROR);
  EXPECT_EQ(boxes[3].text, L"Done.");
}

TEST(DefaultUser, AnswersSafelyAndClosesWhatItIsShown) {
  SetResources(&kResources);
  // SetOperator answers with the operator it replaces. Null shows that no earlier test left one
  // behind, and passing null keeps the default user in place. As this test has no fixture, it also
  // sets the resources itself and clears them at the end.
  ASSERT_EQ(headless::SetOperator(nullptr), nullptr);
  CWnd nobody;
  // The default user gives the answer that changes nothing where there is a choice, and OK where
  // that is the only button. The CWnd has no window; a box can be shown without one.
  EXPECT_EQ(nobody.MessageBox(L"Proceed?", L"Confirm", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(nobody.MessageBox(L"Failed.", L"Error", MB_OK | MB_ICONERROR), IDOK);
  CFileDialog files(true, L"gtb");
  EXPECT_EQ(files.DoModal(), IDCANCEL);
  RecordingDialog dialog(kMainDialog);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  SetResources(nullptr);
}

TEST_F(ToolkitTest, UserCannotReachWhatIsDisabledOrHiddenButTheProgramCan) {
  RecordingDialog dialog(kMainDialog);
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  // A message sent by the program is handled even while the dialog is hidden, whereas the click
  // below is turned away for that very reason.
  dialog.SendMessage(WM_COMMAND, MakeWParam(kPortList, CBN_SELCHANGE));  // the program itself
  EXPECT_EQ(dialog.events.back(), "port picked");
  // Emptied so that the check for no events further down covers just the user's attempts.
  dialog.events.clear();

  EXPECT_FALSE(headless::ClickButton(dialog, kStartButton));  // hidden
  dialog.ShowWindow(SW_SHOW);
  // Disabling the dialog itself shuts out its buttons, the keyboard and the close box alike.
  dialog.EnableWindow(false);
  EXPECT_FALSE(headless::ClickButton(dialog, kStartButton));
  EXPECT_FALSE(headless::PressKey(dialog, VK_RETURN));
  EXPECT_FALSE(headless::PressCloseBox(dialog));
  dialog.EnableWindow(true);
  // The dialog is enabled again by now, so the next refusal is due to the button alone.
  EnableControl(dialog, kStartButton, false);
  EXPECT_FALSE(headless::ClickButton(dialog, kStartButton));
  EXPECT_FALSE(headless::ClickButton(dialog, kStatusText));  // a label is no button
  EXPECT_TRUE(dialog.events.empty());
  EXPECT_FALSE(dialog.IsEnding());

  EnableControl(dialog, kStartButton, true);
  EXPECT_TRUE(headless::ClickButton(dialog, kStartButton));
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"start"}));
}

// ---------------------------------------------------------------------------------------

class TestApp : public CWinApp {
public:
  bool mainWindowSeen = false;
  INT_PTR result = 0;

  // Starts up in the order a dialog-based program does, then runs the main dialog to its end. It
  // returns false because nothing is left to do after that, so no message loop is to be started.
  bool InitInstance() override {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    CShellManager shell;
    CMFCVisualManager::SetDefaultManager<CMFCVisualManagerWindows>();
    SetRegistryKey(L"Local AppWizard-Generated Applications");

    RecordingDialog dlg(kMainDialog);
    // Set before DoModal, so that AfxGetMainWnd already finds the dialog during the operator's
    // turn.
    m_pMainWnd = &dlg;
    user->QueueModalTurn(kMainDialog, [&](CDialog& d) {
      mainWindowSeen = AfxGetMainWnd() == &d && IsWindow(d.m_hWnd);
      d.SendMessage(WM_COMMAND, MakeWParam(ID_HELP, BN_CLICKED));  // the application's Help
      headless::ClickButton(d, IDCANCEL);
    });
    result = dlg.DoModal();
    // Only a failed creation gives -1; the codes the user causes pass without a trace.
    if (result == -1) TraceAppMsg("Warning: dialog creation failed, so application is terminating unexpectedly.\n");
    return false;
  }

  // Must be set before RunApplication, because InitInstance uses it without a check.
  headless::ScriptedOperator* user = nullptr;
};

TEST_F(ToolkitTest, ApplicationRunsItsMainDialogFromInitInstance) {
  TestApp app;
  app.user = &user;
  // Constructing the object is enough to make it the current application, which is how
  // RunApplication finds it without being given one.
  ASSERT_EQ(AfxGetApp(), &app);

  EXPECT_EQ(RunApplication(), 0);

  EXPECT_TRUE(app.mainWindowSeen);
  EXPECT_EQ(app.result, IDCANCEL);
  EXPECT_EQ(app.m_sRegistryKey, L"Local AppWizard-Generated Applications");
  const auto& calls = headless::StartupCalls();
  // Each call is looked up by itself, so neither their order nor further calls in between matter.
  // The 255 is the value of ICC_WIN95_CLASSES, 0xFF.
  for (const char* expected : {"InitCommonControlsEx 255", "AfxEnableControlContainer", "CShellManager",
                               "SetDefaultManager windows"}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
  }
}

TEST_F(ToolkitTest, FailedMainDialogIsTracedNotShown) {
  struct BrokenApp : CWinApp {
    bool InitInstance() override {
      CDialog dlg(kMissingDialog);
      if (dlg.DoModal() == -1) TraceAppMsg("main dialog could not be made\n");
      return false;
    }
  } app;
  EXPECT_EQ(RunApplication(), 0);
  // The failure shows only in the trace: the exit code is still 0, and no message box reaches the
  // user.
  EXPECT_EQ(TraceLog().back(), "main dialog could not be made\n");
  EXPECT_TRUE(user.Boxes().empty());
}

}  // namespace
}  // namespace toolkit_test
