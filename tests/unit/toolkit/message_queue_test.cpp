// The posted-message queue and the program's pump over it.
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

constexpr UINT kProgramMessage = 0x8001;

TEST_F(ToolkitTest, PeekRemovesAtMostOneMessageAndReturnsAtOnceWhenThereIsNone) {
  RecordingDialog dialog(kProgressDialog);
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));
  // Both ways of posting feed the same queue; the wParam values 1 and 2 tell the messages apart.
  ASSERT_TRUE(PostMessageW(dialog.m_hWnd, kProgramMessage, 1, 0));
  ASSERT_TRUE(dialog.PostMessage(kProgramMessage, 2, 0));

  MSG msg;
  // The null window and the zero bounds set no filter, so the oldest message is given whatever its
  // window or number.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(headless::PendingMessageCount(), 2u);  // looked at, not taken

  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, dialog.m_hWnd);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(headless::PendingMessageCount(), 1u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(ToolkitTest, DispatchRoutesQueuedMessagesToTheirWindowsInOrder) {
  RecordingDialog dialog(kMainDialog);
  ASSERT_TRUE(dialog.Create(kMainDialog, nullptr));
  PostMessageW(dialog.m_hWnd, WM_COMMAND, MakeWParam(kStartButton, BN_CLICKED), 0);
  PostMessageW(dialog.m_hWnd, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);

  MSG msg;
  // Peeking answers false on an empty queue instead of waiting, and that ends the loop.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  EXPECT_EQ(dialog.events.back(), "start");
  // The end code is kept even though the dialog is modeless and no DoModal is there to return it.
  EXPECT_EQ(dialog.EndCode(), IDCANCEL);  // the Cancel came after the click
}

TEST_F(ToolkitTest, MessagesForADestroyedWindowAreDropped) {
  RecordingDialog dialog(kProgressDialog);
  ASSERT_TRUE(dialog.Create(kProgressDialog, nullptr));
  // Copied first, as DestroyWindow clears the dialog's own m_hWnd.
  const HWND gone = dialog.m_hWnd;
  PostMessageW(gone, kProgramMessage, 0, 0);
  dialog.DestroyWindow();

  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(gone, kProgramMessage, 0, 0));
  // Built by hand to stand for a message taken from the queue before its window went. Dispatching
  // it reaches no dialog and gives 0.
  msg = MSG{gone, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0};
  EXPECT_EQ(DispatchMessageW(&msg), 0);
}

}  // namespace
}  // namespace toolkit_test
