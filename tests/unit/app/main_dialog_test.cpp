// Start-up and the main dialog: the port list, the system menu, the modeless windows, the
// About box, the minimised icon, and the end of the program.
#include "tests/unit/app/app_fixture.h"
#include "ui/AboutDlg.h"

namespace apptest {
namespace {

TEST_F(MainDialogTest, APortListOfCom1ToCom99WithCom4Selected) {
  RunMainDialog([&](CKestrelDlg& dlg) {
    const HWND combo = FindControl(dlg.m_hWnd, IDC_CMB_PORT);
    const std::vector<std::wstring> entries = ComboEntries(combo);
    // ASSERT leaves the lambda at once on a mismatch, so the loop below cannot index past the end
    // of a shorter list.
    ASSERT_EQ(entries.size(), 99u);
    for (int i = 0; i < 99; ++i) EXPECT_EQ(entries[i], L"COM" + std::to_wstring(i + 1));
    // The selection counts from zero while the names count from one: entry i is COM(i + 1), so
    // index 3 is COM4.
    EXPECT_EQ(ComboSelection(combo), 3);
    EXPECT_EQ(WindowText(combo), L"COM4");
    EXPECT_TRUE(ports.Attempts().empty());  // no port is probed
  });
}

TEST_F(MainDialogTest, TheModelessWindowsExistHiddenAndThePointersLeadToThem) {
  RunMainDialog([&](CKestrelDlg& dlg) {
    EXPECT_EQ(g_pDlgXmodemPrgrs, &dlg.m_dlgXmodemPrgrs);
    EXPECT_EQ(g_pDlgWaitMsg, &dlg.m_dlgWaitMsg);
    ASSERT_TRUE(WindowExists(dlg.m_dlgXmodemPrgrs.m_hWnd));
    ASSERT_TRUE(WindowExists(dlg.m_dlgWaitMsg.m_hWnd));
    EXPECT_FALSE(IsShown(dlg.m_dlgXmodemPrgrs.m_hWnd));
    EXPECT_FALSE(IsShown(dlg.m_dlgWaitMsg.m_hWnd));
    EXPECT_TRUE(IsShown(dlg.m_hWnd));
    EXPECT_EQ(WindowText(dlg.m_hWnd), L"Kestrel");
  });
  // They die with the main dialog, and the pointers with them.
  EXPECT_EQ(g_pDlgXmodemPrgrs, nullptr);
  EXPECT_EQ(g_pDlgWaitMsg, nullptr);
}

TEST_F(MainDialogTest, TheSystemMenuEndsWithTheAboutItemWhichShowsTheAboutBox) {
  RunMainDialog([&](CKestrelDlg& dlg) {
    const auto items = SystemMenuItems(dlg.m_hWnd);
    // With fewer than two items, size() - 2 below would wrap round to a huge index.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
    // Windows uses the low four bits of a WM_SYSCOMMAND value itself, so a menu id of one's own
    // must leave them clear; 16 (0x10) does.
    EXPECT_EQ(items.back().id, 16u);
    EXPECT_EQ(items.back().text, L"&About Kestrel...");
    EXPECT_EQ(IconResourceId(BigIcon(dlg.m_hWnd)), IDR_MAINFRAME);
    EXPECT_EQ(IconResourceId(SmallIcon(dlg.m_hWnd)), IDR_MAINFRAME);

    // The key press is queued before the command is chosen, because the modal About box runs
    // inside that call and nothing after it executes until the box has closed.
    user.QueueModalTurn(IDD_ABOUTBOX, [](CDialog& about) { PressKey(about, VK_RETURN); });
    EXPECT_TRUE(ChooseSystemMenuCommand(dlg, 16));
    EXPECT_TRUE(IsShown(dlg.m_hWnd));  // the About box closed; the main dialog goes on
  });
  // Runs are listed in the order they began: the main dialog comes first although it ends last.
  EXPECT_EQ(user.ModalRuns(), (std::vector<UINT>{IDD_KESTREL_DIALOG, IDD_ABOUTBOX}));
}

TEST_F(MainDialogTest, TheAboutBoxShowsNameAndVersionAndClosesWithOkEscapeOrCloseBox) {
  const std::function<bool(CDialog&)> ways[] = {
      [](CDialog& d) { return ClickButton(d, IDOK); },
      [](CDialog& d) { return PressKey(d, VK_ESCAPE); },
      [](CDialog& d) { return PressCloseBox(d); },
  };
  for (const auto& close : ways) {
    CAboutDlg about;
    bool closed = false;
    user.QueueModalTurn(IDD_ABOUTBOX, [&](CDialog& d) {
      EXPECT_EQ(WindowText(d.m_hWnd), L"About Kestrel");
      closed = close(d);
      EXPECT_TRUE(d.IsEnding());
    });
    const INT_PTR result = about.DoModal();
    // The flag starts false for each way, so this also fails if the queued turn never ran.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(result == IDOK || result == IDCANCEL);
  }
}

TEST_F(MainDialogTest, CancelEscapeAndTheCloseBoxEndTheDialogAndCloseAPortLeftOpen) {
  const std::function<bool(CKestrelDlg&)> ways[] = {
      [](CKestrelDlg& d) { return ClickButton(d, IDCANCEL); },
      [](CKestrelDlg& d) { return PressKey(d, VK_ESCAPE); },
      [](CKestrelDlg& d) { return PressCloseBox(d); },
  };
  for (const auto& close : ways) {
    // The fake line is shared by all three runs and its count keeps growing, so each run is
    // measured against its own starting value. A port closed twice would show as + 2.
    const int closesBefore = line.closes;
    const INT_PTR result = RunMainDialog([&](CKestrelDlg& dlg) {
      ASSERT_TRUE(ClickButton(dlg, IDC_BTN_CHECK_VER));  // leaves the port open
      ASSERT_TRUE(line.IsOpen());
      EXPECT_TRUE(close(dlg));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.closes, closesBefore + 1);
  }
  EXPECT_EQ(user.Boxes().size(), 3u);  // one version box per run; no prompt at the end
}

TEST_F(MainDialogTest, AMinimisedWindowDrawsItsIconCentredInTheClientArea) {
  RunMainDialog([&](CKestrelDlg& dlg) {
    ASSERT_TRUE(Minimise(dlg));
    dlg.RedrawWindow();
    dlg.SendMessage(WM_PAINT);
    const auto calls = DrawCalls(dlg.m_hWnd);
    ASSERT_FALSE(calls.empty());
    CRect rect;
    dlg.GetClientRect(&rect);
    // Only the last draw is compared, as both calls above may paint. The + 1 rounds an odd gap up:
    // with a 32-pixel icon, a width of 100 gives 69 / 2 = 34 and a width of 101 gives 70 / 2 = 35.
    EXPECT_EQ(calls.back().x, (rect.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2);
    EXPECT_EQ(calls.back().y, (rect.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2);
    EXPECT_EQ(calls.back().icon, dlg.m_hIcon);
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
  });
}

// ---- the application object -------------------------------------------------------------

TEST(ApplicationTest, StartUpRunsTheDialogAndEndsWithoutAMessageLoop) {
  FakeClock clock;
  ScriptedOperator user;
  // Declared after the operator, so it is destroyed first and the operator outlives its
  // registration.
  ScopedOperator scoped(user);
  CKestrelApp app;
  EXPECT_EQ(app.m_dwRestartManagerSupportFlags, 1u);
  user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog& d) {
    EXPECT_EQ(AfxGetMainWnd(), &d);
    ClickButton(d, IDCANCEL);
  });
  // FALSE is the normal result here: it tells MFC to leave the program instead of entering the
  // message loop, the dialog having already run to its end inside this call.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(user.ModalRuns(), std::vector<UINT>{IDD_KESTREL_DIALOG});
  EXPECT_EQ(app.m_sRegistryKey, L"Local AppWizard-Generated Applications");
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

TEST(ApplicationTest, ADialogThatCannotBeMadeLeavesTwoTraceWarningsAndNoMessageBox) {
  ScriptedOperator user;
  ScopedOperator scoped(user);
  CKestrelApp app;
  // With no dialog template to find, the main dialog cannot be created. The table is static, so
  // its address stays valid however long it is installed.
  static const ResourceTable empty{};
  SetResources(&empty);
  // The log may already hold lines from before this test, so only its growth is checked.
  const std::size_t tracedBefore = TraceLog().size();
  EXPECT_FALSE(app.InitInstance());
  // The real resources go back before any ASSERT can leave the test early; otherwise later tests
  // would run with the empty table.
  SetResources(&KestrelResources());
  // The toolkit may say why first; the program's own two warnings come last.
  const auto& trace = TraceLog();
  ASSERT_GE(trace.size(), tracedBefore + 2);
  EXPECT_EQ(trace[trace.size() - 2], "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
  EXPECT_EQ(trace.back(),
            "Warning: if you are using MFC controls on the dialog, you cannot #define _AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n");
  EXPECT_TRUE(user.Boxes().empty());
}

}  // namespace
}  // namespace apptest
