// Controls and window state: the port list, progress bars, repainting, icons, the system
// menu and string resources.
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

TEST_F(ToolkitTest, PortListKeepsTheOrderEntriesWereAddedInAndShowsTheSelection) {
  RecordingDialog dialog(kMainDialog);
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  CComboBox ports;
  ports.Attach(GetDlgItem(dialog.m_hWnd, kPortList));

  // AddString answers with the index the new entry got. The answers 0, 1, 2 show that each entry
  // went to the end; a sorted list would have put COM1 ahead of COM3 and answered 0 for it.
  EXPECT_EQ(ports.AddString(L"COM3"), 0);
  EXPECT_EQ(ports.AddString(L"COM1"), 1);
  EXPECT_EQ(ports.AddString(L"COM10"), 2);
  EXPECT_EQ(headless::ComboEntries(ports.m_hWnd), (std::vector<std::wstring>{L"COM3", L"COM1", L"COM10"}));
  EXPECT_EQ(ports.GetCount(), 3);
  // Filling the list selects nothing: -1 means no selection, and the window text stays empty until
  // an entry is chosen.
  EXPECT_EQ(ports.GetCurSel(), -1);
  EXPECT_EQ(ports.GetWindowText(), L"");

  EXPECT_EQ(ports.SetCurSel(1), 1);
  EXPECT_EQ(ports.GetWindowText(), L"COM1");
  std::wstring text;
  ports.GetLBText(2, text);
  EXPECT_EQ(text, L"COM10");

  EXPECT_EQ(ports.SetCurSel(3), -1);  // out of range clears the selection
  EXPECT_EQ(ports.GetCurSel(), -1);
  EXPECT_EQ(ports.GetWindowText(), L"");

  dialog.ShowWindow(SW_SHOW);
  // Picks an entry as the user would, so the dialog has to be on screen first. Index 3 is one past
  // the last of the three entries: the pick fails and leaves entry 2 selected, unlike SetCurSel(3)
  // above, which drops the selection.
  EXPECT_TRUE(headless::SelectComboEntry(dialog, kPortList, 2));
  EXPECT_FALSE(headless::SelectComboEntry(dialog, kPortList, 3));
  EXPECT_EQ(ports.GetWindowText(), L"COM10");
  EXPECT_EQ(dialog.events.back(), "port picked");

  ports.ResetContent();
  EXPECT_EQ(ports.GetCount(), 0);
  EXPECT_EQ(ports.GetCurSel(), -1);
}

TEST_F(ToolkitTest, SortedListSortsIgnoringCase) {
  RecordingDialog dialog(kProgressDialog);
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));
  CComboBox list;
  list.Attach(GetDlgItem(dialog.m_hWnd, kSortedList));
  list.AddString(L"b");
  // The answer is the place in the sorted order, not the order of adding: A goes in front of the b
  // already there and gets 0, then c goes behind both and gets 2.
  EXPECT_EQ(list.AddString(L"A"), 0);
  EXPECT_EQ(list.AddString(L"c"), 2);
  EXPECT_EQ(headless::ComboEntries(list.m_hWnd), (std::vector<std::wstring>{L"A", L"b", L"c"}));
}

// ---------------------------------------------------------------------------------------

struct ProgressDialog : CDialogEx {
  ProgressDialog() : CDialogEx(kProgressDialog) {}
  CProgressCtrl m_templateBar;
  // Runs while Create initialises the dialog, so m_templateBar has its window by the time Create
  // returns.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kProgressBar, m_templateBar); }
};

// The bounds going in are short, as SetRange takes them. The expected ones are int, because a
// bound read back can be as high as 65535, which a short cannot hold.
struct RangeCase {
  short lower;
  short upper;
  int expectedLower;
  int expectedUpper;
};

// Lets GoogleTest name a case by its bounds instead of dumping its bytes. It prints the shorts as
// stored, so the case written as 40000 shows up as 0..-25536.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.lower << ".." << c.upper; }

class ProgressRangeTest : public ToolkitTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ProgressRangeTest, BoundsAreTakenModulo65536) {
  ProgressDialog dialog;
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 16), &dialog, kProgressBar));

  bar.SetRange(GetParam().lower, GetParam().upper);

  // No bound can read back as -1, so a GetRange that wrote nothing would fail the checks.
  int lower = -1;
  int upper = -1;
  bar.GetRange(lower, upper);
  EXPECT_EQ(lower, GetParam().expectedLower);
  EXPECT_EQ(upper, GetParam().expectedUpper);
}

// The casts keep the low 16 bits, and GetRange reads them back unsigned. 40000 is stored as -25536
// and comes back as 40000; 70000 comes back as 70000 - 65536 = 4464; -1 comes back as 65535. In
// that last case the lower bound ends up above the upper one, and the two are expected as they
// are, not swapped.
INSTANTIATE_TEST_SUITE_P(Ranges, ProgressRangeTest,
                         ::testing::Values(RangeCase{0, 100, 0, 100},
                                           RangeCase{0, static_cast<short>(40000), 0, 40000},
                                           RangeCase{0, static_cast<short>(70000), 0, 4464},
                                           RangeCase{static_cast<short>(-1), 10, 65535, 10}));

TEST_F(ToolkitTest, RunTimeBarBesideTheTemplateBarOfTheSameId) {
  ProgressDialog dialog;
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 26), &dialog, kProgressBar));

  // The data exchange bound the template's (hidden) bar; the run-time one comes second.
  EXPECT_EQ(headless::FindControls(dialog.m_hWnd, kProgressBar),
            (std::vector<HWND>{dialog.m_templateBar.m_hWnd, bar.m_hWnd}));
  // With two controls of one id, the lookup by id gives the template's bar. The visible bar is
  // reached through its own object, so code that goes by the id would be changing the hidden one.
  EXPECT_EQ(GetDlgItem(dialog.m_hWnd, kProgressBar), dialog.m_templateBar.m_hWnd);
  EXPECT_FALSE(headless::IsShown(dialog.m_templateBar.m_hWnd));
  EXPECT_TRUE(headless::IsShown(bar.m_hWnd));
  RECT rect;
  // A client rectangle starts at 0,0, so right and bottom are the size: 210 - 10 = 200 and 26 - 10
  // = 16.
  bar.GetClientRect(&rect);
  EXPECT_EQ(rect.right, 200);
  EXPECT_EQ(rect.bottom, 16);

  // The position stays inside the range; SetPos answers with the position before.
  bar.SetRange(0, static_cast<short>(70000));
  // The upper bound is 70000 - 65536 = 4464, so a position of 70000 is cut to 4464, and -5 is
  // raised to 0. Each answer also confirms where the call before it left the bar: 0, then 4464,
  // then 100.
  EXPECT_EQ(bar.SetPos(70000), 0);
  EXPECT_EQ(bar.GetPos(), 4464);
  EXPECT_EQ(bar.SetPos(100), 4464);
  EXPECT_EQ(bar.SetPos(-5), 100);
  EXPECT_EQ(bar.GetPos(), 0);
  EXPECT_EQ(headless::ProgressOf(dialog.m_templateBar.m_hWnd).position, 0);  // untouched
}

// ---------------------------------------------------------------------------------------

TEST_F(ToolkitTest, RepaintIsCountedAndRoutedOnlyWhileShown) {
  struct Painted : RecordingDialog {
    Painted() : RecordingDialog(kProgressDialog) {}
    int paints = 0;
    void OnPaint() {
      ++paints;
      // The handler only counts and leaves the painting itself to the base class.
      CWnd::OnPaint();
    }
    const MessageMap& GetMessageMap() const override {
      // The map is built on the first call and shared by all objects of the type. That works
      // because it holds a pointer to the member function and not to any one dialog.
      static const MessageMap map = {MapPaint<Painted>(&Painted::OnPaint)};
      return map;
    }
  } dialog;
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));

  // Create has left the dialog hidden, so this request paints nothing and is not made up for
  // later: after showing, the count is exactly the two redraws that follow. ShowWindow adds no
  // repaint of its own either.
  dialog.RedrawWindow();
  EXPECT_EQ(headless::RepaintCount(dialog.m_hWnd), 0);
  dialog.ShowWindow(SW_SHOW);
  dialog.RedrawWindow();
  dialog.RedrawWindow();
  EXPECT_EQ(headless::RepaintCount(dialog.m_hWnd), 2);
  dialog.ShowWindow(SW_HIDE);
  dialog.RedrawWindow();
  EXPECT_EQ(headless::RepaintCount(dialog.m_hWnd), 2);
  // The handler's own count agrees with the toolkit's, so each counted repaint reached OnPaint
  // once and the hidden ones never did.
  EXPECT_EQ(dialog.paints, 2);
}

TEST_F(ToolkitTest, MinimisedDialogDrawsItsIconCentred) {
  struct IconDialog : RecordingDialog {
    IconDialog() : RecordingDialog(kMainDialog) {}
    HICON m_hIcon = nullptr;
    void OnPaint() {
      // Only a minimised dialog draws its own icon; in any other state the base class paints.
      if (!IsIconic()) return CWnd::OnPaint();
      CPaintDC dc(this);
      CRect rect;
      GetClientRect(&rect);
      // Half of the free space goes on each side, and the + 1 rounds an odd remainder up: for a
      // width of 361 and an icon of 32, (329 + 1) / 2 = 165 instead of 164. An even remainder is
      // not changed by it: for a height of 86, (54 + 1) / 2 = 27.
      const int x = (rect.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
      const int y = (rect.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
      dc.DrawIcon(x, y, m_hIcon);
    }
    const MessageMap& GetMessageMap() const override {
      static const MessageMap map = {MapPaint<IconDialog>(&IconDialog::OnPaint)};
      return map;
    }
  } dialog;
  CWinApp app;
  dialog.m_hIcon = app.LoadIcon(kIcon);
  ASSERT_NE(dialog.m_hIcon, nullptr);
  // Loading the same icon again gives the same handle, so handles can be compared directly below.
  // An id without an icon gives null.
  EXPECT_EQ(app.LoadIcon(kIcon), dialog.m_hIcon);
  EXPECT_EQ(headless::IconResourceId(dialog.m_hIcon), static_cast<int>(kIcon));
  EXPECT_EQ(app.LoadIcon(kMissingDialog), nullptr);

  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  // SetIcon answers with the icon it replaces, which is null the first time. The flag chooses
  // between the big icon (true) and the small one (false), and each is kept separately.
  EXPECT_EQ(dialog.SetIcon(dialog.m_hIcon, true), nullptr);
  dialog.SetIcon(dialog.m_hIcon, false);
  EXPECT_EQ(headless::BigIcon(dialog.m_hWnd), dialog.m_hIcon);
  EXPECT_EQ(headless::SmallIcon(dialog.m_hWnd), dialog.m_hIcon);

  EXPECT_FALSE(headless::Minimise(dialog));  // not on screen yet
  dialog.ShowWindow(SW_SHOW);
  ASSERT_TRUE(headless::Minimise(dialog));
  EXPECT_TRUE(dialog.IsIconic());
  // One repaint while minimised and one after restoring. Only the first takes the drawing branch
  // of OnPaint, which is why exactly one draw call is expected.
  dialog.RedrawWindow();
  ASSERT_TRUE(headless::Restore(dialog));
  dialog.RedrawWindow();

  // 206 x 46 dialog units are 361 x 86 pixels here.
  const auto calls = headless::DrawCalls(dialog.m_hWnd);
  ASSERT_EQ(calls.size(), 1u);
  // The position is worked out from the dialog's full size, so GetClientRect has to give that size
  // even while the dialog is minimised.
  EXPECT_EQ(calls[0].x, (361 - 32 + 1) / 2);
  EXPECT_EQ(calls[0].y, (86 - 32 + 1) / 2);
  EXPECT_EQ(calls[0].icon, dialog.m_hIcon);
}

TEST_F(ToolkitTest, SystemMenuItemsAppendAndTheirCommandsReachTheDialog) {
  RecordingDialog plain(kProgressDialog);
  ASSERT_TRUE(plain.Create(kProgressDialog, nullptr));
  EXPECT_EQ(plain.GetSystemMenu(false), nullptr);  // its template has none

  RecordingDialog dialog(kMainDialog);
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  std::wstring about;
  ASSERT_TRUE(LoadString(kAboutString, about));
  CMenu* menu = dialog.GetSystemMenu(false);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
  EXPECT_TRUE(menu->AppendMenu(MF_STRING, kAboutCommand, about.c_str()));

  const auto items = headless::SystemMenuItems(dialog.m_hWnd);
  // Only the last two entries are looked at, since the menu may hold entries of its own before the
  // appended ones.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
  EXPECT_EQ(items.back().id, kAboutCommand);
  EXPECT_EQ(items.back().text, L"&About...");

  dialog.ShowWindow(SW_SHOW);
  EXPECT_TRUE(headless::ChooseSystemMenuCommand(dialog, kAboutCommand));
  EXPECT_FALSE(headless::ChooseSystemMenuCommand(dialog, 77));  // not in the menu
  // The refused 77 left no event behind, so the last one still comes from the About command, and
  // that command does not end the dialog.
  EXPECT_EQ(dialog.events.back(), "syscommand 16");
  EXPECT_FALSE(dialog.IsEnding());
}

TEST_F(ToolkitTest, StringResourcesLoadAndAMissingOneLeavesTheTextAlone) {
  std::wstring text = L"unchanged";
  // A failed load answers false without writing to the string, so a caller can put a fallback text
  // in it beforehand.
  EXPECT_FALSE(LoadString(kMissingDialog, text));
  EXPECT_EQ(text, L"unchanged");
  EXPECT_TRUE(LoadString(kAboutString, text));
  EXPECT_EQ(text, L"&About...");
}

}  // namespace
}  // namespace toolkit_test
