// Modal runs, modeless dialogs and showing / hiding.
#include <functional>

#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using headless::ScriptedOperator;

struct ModalCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits and underscores only, as GoogleTest demands.
  const char* name;
  std::function<void(CDialog&)> turn;   // null: the operator leaves the dialog alone
  INT_PTR expected;
};

void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

class ModalRunTest : public ToolkitTest, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ModalRunTest, ReturnsTheEndCodeAfterTheDialogIsGone) {
  RecordingDialog dialog(kMainDialog);
  bool seenDuringTurn = false;
  HWND during = nullptr;
  // The turn has to be queued before DoModal, which does not return until the dialog has ended.
  // The locals it captures by reference outlive that call.
  user.QueueModalTurn(kMainDialog, [&](CDialog& d) {
    // By the operator's turn the dialog is initialised (controls bound) and on screen.
    seenDuringTurn = d.IsWindowVisible() && !dialog.events.empty() && dialog.events.back() == "init";
    // Kept here because m_hWnd is null again after the run, and the handle is needed then to ask
    // whether the window still exists.
    during = d.m_hWnd;
    // Calling an empty std::function throws, so the case without a turn has to be skipped here.
    if (GetParam().turn) GetParam().turn(d);
  });

  EXPECT_EQ(dialog.DoModal(), GetParam().expected);
  EXPECT_TRUE(seenDuringTurn);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_FALSE(headless::WindowExists(during));
}

// The end code is passed through as given, be it a standard button, the id of the start button or
// a plain 42. The case with a null turn ends with the same code as the close box.
INSTANTIATE_TEST_SUITE_P(
    Codes, ModalRunTest,
    ::testing::Values(
        ModalCase{"OkButtonEndsWithIdok", [](CDialog& d) { d.SendMessage(WM_COMMAND, MakeWParam(IDOK, BN_CLICKED)); }, IDOK},
        ModalCase{"CancelButton", [](CDialog& d) { headless::ClickButton(d, IDCANCEL); }, IDCANCEL},
        ModalCase{"HandlerEndsWithItsOwnCode", [](CDialog& d) { headless::ClickButton(d, kStartButton); }, kStartButton},
        ModalCase{"EndDialogFromTheTurn", [](CDialog& d) { d.EndDialog(42); }, 42},
        ModalCase{"CloseBox", [](CDialog& d) { headless::PressCloseBox(d); }, IDCANCEL},
        ModalCase{"LeftOpenIsClosedAsByTheCloseBox", nullptr, IDCANCEL}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

TEST_F(ToolkitTest, OkRunsTheSavingExchangeBeforeTheDialogEnds) {
  RecordingDialog dialog(kAboutDialog);
  user.QueueModalTurn(kAboutDialog, [](CDialog& d) { headless::ClickButton(d, IDOK); });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The whole list is compared, so the data is loaded once before initialising and saved once on
  // OK, with nothing in between or after.
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"load", "init", "save"}));
}

TEST_F(ToolkitTest, MissingTemplateMakesNoWindowAndAsksNoOne) {
  RecordingDialog modal(kMissingDialog);
  // -1 sets a failed creation apart from the codes a user can cause, such as IDCANCEL. The dialog
  // is not initialised and no modal run is recorded.
  EXPECT_EQ(modal.DoModal(), -1);
  EXPECT_EQ(modal.m_hWnd, nullptr);
  EXPECT_TRUE(modal.events.empty());
  EXPECT_TRUE(user.ModalRuns().empty());

  RecordingDialog modeless(kMainDialog);
  // The constructor was given a template that exists, but the id passed to Create is the one that
  // counts.
  EXPECT_FALSE(modeless.Create(kMissingDialog, nullptr));
  EXPECT_EQ(modeless.m_hWnd, nullptr);
  EXPECT_TRUE(modeless.events.empty());
}

TEST_F(ToolkitTest, DialogThatRefusesToCloseIsEndedAsCancel) {
  struct Stubborn : RecordingDialog {
    Stubborn() : RecordingDialog(kMainDialog) {}
    // Does not call the base class, so the request to close does not end the dialog. No turn is
    // queued either, so the run has to end without help from the dialog or the operator.
    void OnCancel() override { events.push_back("cancel refused"); }
  } dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // returns rather than waiting for ever
  EXPECT_EQ(dialog.events.back(), "cancel refused");
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(ToolkitTest, ModelessDialogsStartHiddenUnlessTheTemplateSaysVisibleAndDieWithTheirOwner) {
  RecordingDialog main(kMainDialog);
  RecordingDialog progress(kProgressDialog);
  RecordingDialog notice(kNoticeDialog);
  // Copies of the handles, because the dialogs' own m_hWnd members are cleared when their windows
  // go.
  HWND progressWindow = nullptr;
  HWND noticeWindow = nullptr;
  user.QueueModalTurn(kMainDialog, [&](CDialog& d) {
    // A failing ASSERT leaves only this lambda, not the test; the handles would then stay null.
    ASSERT_TRUE(progress.Create(kProgressDialog, &d));
    ASSERT_TRUE(notice.Create(kNoticeDialog, &d));
    progressWindow = progress.m_hWnd;
    noticeWindow = notice.m_hWnd;
    EXPECT_EQ(progress.events, (std::vector<std::string>{"load", "init"}));
    EXPECT_FALSE(headless::IsShown(progressWindow));
    EXPECT_TRUE(headless::IsShown(noticeWindow));
    EXPECT_EQ(GetParent(progressWindow), d.m_hWnd);
  });

  main.DoModal();

  // Nothing here destroys the two dialogs by hand: their windows go when the main dialog's window
  // does at the end of DoModal.
  EXPECT_FALSE(headless::WindowExists(progressWindow));
  EXPECT_FALSE(headless::WindowExists(noticeWindow));
  EXPECT_EQ(progress.m_hWnd, nullptr);
  EXPECT_EQ(notice.m_hWnd, nullptr);
  EXPECT_FALSE(progress.DestroyWindow());  // nothing left to destroy
}

TEST_F(ToolkitTest, ShowWindowAnnouncesOnlyRealChangesAndBeforeTheyHappen) {
  struct Watched : RecordingDialog {
    Watched() : RecordingDialog(kProgressDialog) {}
    struct Notice {
      bool show;
      bool visibleWhenTold;
    };
    std::vector<Notice> notices;
    void OnShowWindow(bool bShow, UINT nStatus) {
      // Visibility is read before the base class gets the message, so the note holds what the
      // window looked like when it was told.
      notices.push_back({bShow, IsWindowVisible()});
      CWnd::OnShowWindow(bShow, nStatus);
    }
    const MessageMap& GetMessageMap() const override {
      static const MessageMap map = {MapShowWindow<Watched>(&Watched::OnShowWindow)};
      return map;
    }
  } dialog;
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));

  EXPECT_FALSE(dialog.ShowWindow(SW_SHOW));  // returns the visibility before
  EXPECT_TRUE(dialog.ShowWindow(SW_SHOW));
  EXPECT_TRUE(dialog.ShowWindow(SW_HIDE));
  EXPECT_FALSE(dialog.ShowWindow(SW_HIDE));

  // Four calls, but only the first and the third change anything. The show is announced while the
  // window is still hidden, and the hide while it is still visible.
  ASSERT_EQ(dialog.notices.size(), 2u);
  EXPECT_TRUE(dialog.notices[0].show);
  EXPECT_FALSE(dialog.notices[0].visibleWhenTold);
  EXPECT_FALSE(dialog.notices[1].show);
  EXPECT_TRUE(dialog.notices[1].visibleWhenTold);
}

TEST_F(ToolkitTest, NestedModalDialogDisablesItsOwnerWhileItRuns) {
  RecordingDialog main(kMainDialog);
  RecordingDialog about(kAboutDialog);
  CWinApp app;
  // The about dialog is built without an owner, so this pointer is what makes the main dialog its
  // owner.
  app.m_pMainWnd = &main;
  // Both start as true, the opposite of what is expected, so the test fails if the about dialog's
  // turn never runs. mainEnabledAfter starts as false for the same reason.
  struct {
    bool ownerEnabled = true;
    bool clickReachedOwner = true;
  } duringAbout;
  // Queued first although it runs second: a turn belongs to its dialog's id, not to its place in
  // the queue.
  user.QueueModalTurn(kAboutDialog, [&](CDialog& d) {
    duringAbout.ownerEnabled = main.IsWindowEnabled();
    duringAbout.clickReachedOwner = headless::ClickButton(main, kStartButton);
    headless::ClickButton(d, IDOK);
  });
  bool mainEnabledAfter = false;
  user.QueueModalTurn(kMainDialog, [&](CDialog&) {
    EXPECT_EQ(about.DoModal(), IDOK);  // owned by the main window without being told so
    mainEnabledAfter = main.IsWindowEnabled();
  });

  main.DoModal();

  EXPECT_FALSE(duringAbout.ownerEnabled);
  EXPECT_FALSE(duringAbout.clickReachedOwner);
  EXPECT_TRUE(mainEnabledAfter);
  EXPECT_EQ(user.ModalRuns(), (std::vector<UINT>{kMainDialog, kAboutDialog}));
}

}  // namespace
}  // namespace toolkit_test
