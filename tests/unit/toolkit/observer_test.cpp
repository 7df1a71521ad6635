// The front-end observer: what it hears of shows, hides, repaints and the pump, and that it
// hears it once the change has taken effect.
#include "platform/headless/observer.h"

#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using headless::IsShown;
using headless::RepaintCount;

// Writes down what it hears, with what the window reads at that moment.
class RecordingObserver : public headless::Observer {
public:
  std::vector<std::string> events;
  int idles = 0;

  void OnRepaint(HWND hWnd) override { events.push_back("repaint " + std::to_string(RepaintCount(hWnd))); }
  void OnShowWindow(HWND hWnd, bool shown) override {
    const char* when = IsShown(hWnd) == shown ? "" : " before it changed";
    events.push_back(std::string(shown ? "shown" : "hidden") + when);
  }
  void OnIdle() override { ++idles; }
};

// A dialog that remembers what its own show handler saw, as the program's dialogs keep m_bShown.
class NoticeDialog : public RecordingDialog {
public:
  using RecordingDialog::RecordingDialog;
  bool bShown = false;
  void OnShowWindow(bool bShow, UINT nStatus) {
    CWnd::OnShowWindow(bShow, nStatus);
    bShown = bShow;
  }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {MapShowWindow(&NoticeDialog::OnShowWindow)};
    return map;
  }
};

class ObserverTest : public ToolkitTest {
protected:
  RecordingObserver observer;
  headless::ScopedObserver watching{observer};
};

TEST_F(ObserverTest, HearsEachChangeOfVisibilityOnceAfterTheWindowsOwnHandler) {
  NoticeDialog dialog(kProgressDialog);
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));

  struct Step {
    int nCmdShow;
    std::vector<std::string> heard;  // all events so far
  };
  const Step steps[] = {
      {SW_SHOW, {"shown"}},
      {SW_SHOW, {"shown"}},  // already shown: no change, nothing to hear
      {SW_HIDE, {"shown", "hidden"}},
      {SW_HIDE, {"shown", "hidden"}},
      {SW_SHOW, {"shown", "hidden", "shown"}},
  };
  for (const Step& step : steps) {
    dialog.ShowWindow(step.nCmdShow);
    EXPECT_EQ(observer.events, step.heard) << "after ShowWindow(" << step.nCmdShow << ")";
    EXPECT_EQ(dialog.bShown, step.nCmdShow == SW_SHOW);
  }
}

TEST_F(ObserverTest, HearsRepaintsOfShownWindowsOnlyAndAfterTheyAreCounted) {
  RecordingDialog dialog(kProgressDialog);
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));

  dialog.RedrawWindow();  // hidden: nothing is painted
  EXPECT_TRUE(observer.events.empty());

  dialog.ShowWindow(SW_SHOW);
  observer.events.clear();
  dialog.RedrawWindow();
  dialog.RedrawWindow();
  EXPECT_EQ(observer.events, (std::vector<std::string>{"repaint 1", "repaint 2"}));
}

TEST_F(ObserverTest, HearsEveryLookOfThePumpWhetherOrNotAMessageIsWaiting) {
  RecordingDialog dialog(kMainDialog);
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  MSG msg;

  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(observer.idles, 1);

  ASSERT_TRUE(PostMessageW(dialog.m_hWnd, WM_COMMAND, MakeWParam(kStartButton, BN_CLICKED), 0));
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(observer.idles, 3);
}

TEST_F(ObserverTest, AnObserverThatIsGoneHearsNothingAndThePreviousOneIsBack) {
  RecordingDialog dialog(kProgressDialog);
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));
  MSG msg;
  {
    RecordingObserver inner;
    headless::ScopedObserver innerWatching(inner);
    dialog.ShowWindow(SW_SHOW);
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(inner.events, std::vector<std::string>{"shown"});
    EXPECT_EQ(inner.idles, 1);
  }
  EXPECT_TRUE(observer.events.empty());  // the inner one heard it, not this one
  dialog.RedrawWindow();
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(observer.events, std::vector<std::string>{"repaint 1"});
  EXPECT_EQ(observer.idles, 1);
}

}  // namespace
}  // namespace toolkit_test
