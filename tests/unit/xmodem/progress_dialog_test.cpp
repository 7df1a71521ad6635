// The transfer progress dialog on the headless backend: its texts in each mode, its counters
// and bar, when it repaints, and that the keyboard cannot close it.
#include <gtest/gtest.h>

#include "progress_fixture.h"
#include "xmodem/MessagePump.h"

using namespace platform;
using namespace xmodem_test;

namespace {

// Exercises the transfer progress dialog by calling its update methods as a transfer would and
// reading back texts, bar and repaint counts through a rig. BeginTransfer sets the direction and
// file name and clears the counters, SetTotal gives the bar its range, and the block and resend
// updates then move the figures. Captions and labels wait until the dialog is shown, while
// counters change even when it is hidden. The closing tests cover the keyboard and the global
// pointer through which transfers find the dialog.
constexpr const wchar_t* kSendCaption = L"Xmodem-1K Transmitting Progress";
constexpr const wchar_t* kReceiveCaption = L"Xmodem-1K Reception Progress";

class ProgressDialog : public ::testing::Test {
protected:
  ProgressDialogRig rig;
  // Refers into rig, so it must stay declared after it.
  CDlgXmodemPrgrs& dlg = rig.dlg;

  void Show() { dlg.ShowWindow(SW_SHOW); }
  std::vector<std::wstring> Labels() const {
    return {rig.Text(IDC_STC_BYTES), rig.Text(IDC_STC_BLOCKS), rig.Text(IDC_STC_RESEND)};
  }
};

TEST_F(ProgressDialog, IsMadeHiddenWithItsOwnBarInPlaceOfTheTemplatesBar) {
  EXPECT_FALSE(rig.Shown());
  EXPECT_FALSE(dlg.m_bShown);
  const std::vector<HWND> bars = headless::FindControls(dlg.m_hWnd, IDC_PRG_XMODEM);
  // Both bars carry the same id, so a lookup by id alone is ambiguous. The template's comes first
  // and the dialog's own second.
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_FALSE(headless::IsShown(bars[0]));    // the template's, for good
  EXPECT_FALSE(headless::IsEnabled(bars[0]));
  EXPECT_EQ(bars[1], dlg.m_ctrlProgress.m_hWnd);
  EXPECT_TRUE(headless::IsShown(bars[1]));
  EXPECT_EQ(rig.Bar().upper, 100);
  EXPECT_EQ(rig.Bar().position, 0);
  // Having a window is what counts here, not being visible: the dialog is still hidden.
  EXPECT_EQ(ProgressDialogWithWindow(), &dlg);
}

TEST_F(ProgressDialog, ShownBeforeAnyTransferItReadsAsSendingWithEmptyFields) {
  EXPECT_EQ(rig.Caption(), L"Progress Dialog");  // the template's, until first shown
  Show();
  EXPECT_TRUE(dlg.m_bShown);
  EXPECT_EQ(rig.Caption(), kSendCaption);
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"The number of transmitting bytes",
                                                 L"The number of transmitting blocks",
                                                 L"The number of times of resending"}));
  for (int id : {IDC_EDT_FILE_NAME, IDC_EDT_BLOCKS, IDC_EDT_RESEND, IDC_EDT_BYTES}) {
    EXPECT_EQ(rig.Text(id), L"") << "field " << id;
  }
  dlg.ShowWindow(SW_HIDE);
  EXPECT_FALSE(dlg.m_bShown);
}

TEST_F(ProgressDialog, BeginTransferOnAShownDialogChangesEverythingAtOnce) {
  Show();
  dlg.UpdateBlockCount(9);
  // Has to follow the block update, which sets the resend count back to 0.
  dlg.UpdateResendCount(2);
  const int repaints = rig.Repaints();

  EXPECT_TRUE(dlg.BeginTransfer(false, L"C:\\OS\\NEW.SY3"));

  EXPECT_EQ(rig.Caption(), kReceiveCaption);
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"The number of receiving bytes", L"The number of reception blocks",
                                                 L"The number of times of re-reception"}));
  EXPECT_EQ(rig.Text(IDC_EDT_FILE_NAME), L"C:\\OS\\NEW.SY3");
  EXPECT_EQ(rig.Blocks(), L"0");
  EXPECT_EQ(rig.Resends(), L"0");
  EXPECT_EQ(rig.Text(IDC_EDT_BYTES), L"0");
  // Caption, labels, file name and counters all change under a single repaint.
  EXPECT_EQ(rig.Repaints(), repaints + 1);
}

TEST_F(ProgressDialog, BeginTransferOnAHiddenDialogWaitsForTheShowToApplyItsTexts) {
  dlg.BeginTransfer(false, L"/home/op/OS.SY3");
  EXPECT_EQ(rig.Caption(), L"Progress Dialog");
  EXPECT_EQ(rig.Text(IDC_EDT_FILE_NAME), L"");
  EXPECT_EQ(rig.Blocks(), L"0");  // the counters change at once
  EXPECT_EQ(rig.Repaints(), 0);

  Show();
  EXPECT_EQ(rig.Caption(), kReceiveCaption);
  EXPECT_EQ(rig.Text(IDC_EDT_FILE_NAME), L"/home/op/OS.SY3");

  // Hiding resets nothing; showing again applies the same texts.
  dlg.UpdateBlockCount(4);
  // The count was set to 4 just before, so a reset caused by hiding or showing would be visible
  // below.
  dlg.ShowWindow(SW_HIDE);
  Show();
  EXPECT_EQ(rig.Blocks(), L"4");
  EXPECT_EQ(rig.Caption(), kReceiveCaption);
}

TEST_F(ProgressDialog, TheBlockCountAgainstTheTotalAndTheBar) {
  struct Case {
    const char* name;
    bool send;
    std::int32_t total;  // 0: no SetTotal since BeginTransfer
    std::int32_t block;
    const wchar_t* shown;
    int barUpper;
    int barPosition;
  };
  // For totals above 65535 the upper end is 65535 and the position is block * 65535 / total,
  // rounded down. Block 65535 of 131070 gives 32767.5 and so 32767; block 1 of 100000 gives less
  // than 1 and so 0.
  const Case cases[] = {
      {"sending without a total: bare count, bar left as it was", true, 0, 5, L"5", 0, 0},
      {"sending with a total", true, 342, 17, L"17/342", 342, 17},
      {"receiving with a total: bare count, the bar follows", false, 342, 17, L"17", 342, 17},
      {"receiving without a total", false, 0, 3, L"3", 0, 0},
      {"the largest one-to-one bar", true, 65535, 65535, L"65535/65535", 65535, 65535},
      // Beyond 16 bits the bar's range and position are scaled together; the text keeps the
      // true counts.
      {"a total beyond 16 bits, halfway", true, 131070, 65535, L"65535/131070", 65535, 32767},
      {"a total beyond 16 bits, done", true, 4194304, 4194304, L"4194304/4194304", 65535, 65535},
      {"a total beyond 16 bits, first block", true, 100000, 1, L"1/100000", 65535, 0},
  };
  // The cases share one dialog, so BeginTransfer must clear what the previous one left. The case
  // without a total that follows the 342-block ones expects a range of 0 again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.BeginTransfer(c.send, L"f");
    // The byte count as the sender hands it over: the padded size, a 32-bit count taken as
    // signed (4194304 blocks are 4 GiB, which wraps).
    if (c.total > 0) dlg.SetTotal(c.total, static_cast<std::int32_t>(static_cast<std::uint32_t>(c.total) * 1024u));
    // Set before the block update, so that the 0 expected below comes from the new block and not
    // from BeginTransfer.
    dlg.UpdateResendCount(4);
    dlg.UpdateBlockCount(c.block);
    EXPECT_EQ(rig.Blocks(), c.shown);
    EXPECT_EQ(rig.Resends(), L"0");  // a new block starts with no resends
    EXPECT_EQ(rig.Bar().lower, 0);
    EXPECT_EQ(rig.Bar().upper, c.barUpper);
    EXPECT_EQ(rig.Bar().position, c.barPosition);
  }
}

TEST_F(ProgressDialog, SetTotalRecordsTheTotalsAndEmptiesTheBarWithoutTouchingTheTexts) {
  dlg.BeginTransfer(true, L"f");
  dlg.UpdateBlockCount(3);
  dlg.SetTotal(8, 8192);
  EXPECT_EQ(dlg.m_nTotalBlocks, 8);
  EXPECT_EQ(dlg.m_nTotalBytes, 8192);
  // The text still shows the block reported before the totals arrived; it is not rewritten as 3/8
  // until the next block update.
  EXPECT_EQ(rig.Blocks(), L"3");
  EXPECT_EQ(rig.Bar().upper, 8);
  EXPECT_EQ(rig.Bar().position, 0);

  dlg.ResetCounters();
  // A reset leaves an empty range of 0 to 0, not the upper end of 100 the bar has when it is
  // created.
  EXPECT_EQ(rig.Bar().upper, 0);
  EXPECT_EQ(rig.Bar().position, 0);
  EXPECT_EQ(rig.Blocks(), L"0");
}

TEST_F(ProgressDialog, UpdatesRepaintOnlyWhileShown) {
  dlg.UpdateBlockCount(1);
  dlg.UpdateResendCount(1);
  // The value is stored and readable although nothing was repainted.
  EXPECT_EQ(rig.Resends(), L"1");
  EXPECT_EQ(rig.Repaints(), 0);

  Show();
  // Taken after Show, so repaints caused by showing do not count.
  const int repaints = rig.Repaints();
  dlg.UpdateResendCount(3);
  EXPECT_EQ(rig.Resends(), L"3");
  dlg.UpdateBlockCount(2);
  EXPECT_EQ(rig.Resends(), L"0");
  dlg.SetTotal(5, 5120);  // no repaint of its own
  dlg.ResetCounters();    // nor here
  // One for the resend update and one for the block update; clearing the resend count along with
  // the block adds none.
  EXPECT_EQ(rig.Repaints(), repaints + 2);
}

TEST_F(ProgressDialog, EnterAndEscapeNeitherCloseNorHideIt) {
  Show();
  // The keys go to the dialog and to an edit field in it, since a key is addressed to whichever
  // window has the focus.
  for (HWND target : {dlg.m_hWnd, headless::FindControl(dlg.m_hWnd, IDC_EDT_FILE_NAME)}) {
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
      PostMessageW(target, WM_KEYDOWN, key, 0);
      // Handles the message just posted, so each key has taken effect before the checks.
      PumpOneMessage();
      EXPECT_TRUE(rig.Shown()) << "key " << key;
      EXPECT_TRUE(headless::WindowExists(dlg.m_hWnd));
    }
  }
  MSG other{dlg.m_hWnd, WM_KEYDOWN, 'A', 0};
  // False lets the message continue to its window: a letter key is not swallowed as Enter and
  // Escape are.
  EXPECT_FALSE(dlg.PreTranslateMessage(&other));
}

TEST(ProgressDialogPointer, OnlyADialogWithAWindowIsHandedToTheTransfers) {
  // Also relies on earlier tests having cleared the global pointer.
  EXPECT_EQ(ProgressDialogWithWindow(), nullptr);
  CDlgXmodemPrgrs never;  // its window was never made
  g_pDlgXmodemPrgrs = &never;
  // The pointer is set now, but the object has no window, so callers get null just as if there
  // were no dialog.
  EXPECT_EQ(ProgressDialogWithWindow(), nullptr);
  // The object dies at the end of this test; without the reset the global would point at a dead
  // local.
  g_pDlgXmodemPrgrs = nullptr;
}

}  // namespace
