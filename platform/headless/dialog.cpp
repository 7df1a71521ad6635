// Modal dialogs on the headless backend (a modeless one is made in toolkit_records.cpp). A
// modal run is: make the window from its template, initialise, show, let the operator play
// the user, destroy, return the code.
#include <string>

#include "platform/toolkit_shared.h"
#include "platform/window_record.h"

#include "platform/headless/message_queue.h"
#include "platform/headless/operator.h"
#include "platform/headless/window.h"

namespace platform {
namespace {

// The window goes at the end of a modal run, however the run ends; its owner is enabled again
// (if the run disabled it) just before.
class ModalRun {
public:
  ModalRun(HWND dialog, HWND owner) : m_dialog(dialog), m_ownerDisabled(owner) {}
  ~ModalRun() { headless::DestroyWindowTree(m_dialog); }
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

private:
  HWND m_dialog;
  records::OwnerDisabled m_ownerDisabled;
};

}  // namespace

INT_PTR CDialog::DoModal() {
  const DialogTemplate* dialogTemplate = shared::TemplateForModalRun(*this);
  if (dialogTemplate == nullptr) return -1;
  const HWND owner = shared::DialogOwner(m_pParentWnd, this);
  const HWND hWnd = headless::CreateDialogWindow(*dialogTemplate, owner);
  Attach(hWnd);
  m_bEnding = false;
  m_nEndCode = IDCANCEL;
  ModalRun run(hWnd, owner);

  // Each step may end the dialog (EndDialog) or destroy its window.
  auto stillRunning = [&] { return !m_bEnding && IsWindow(hWnd); };
  records::InitialiseAndPlace(*this);
  if (stillRunning()) ShowWindow(SW_SHOW);  // a modal dialog is always shown
  if (stillRunning()) {
    headless::DispatchPendingMessages();
    if (stillRunning()) headless::CurrentOperator().PlayModal(*this);
  }
  if (stillRunning()) {
    // The user left the dialog open: close it as by its close box.
    SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    if (stillRunning()) headless::DispatchPendingMessages();
  }
  if (stillRunning()) {
    TraceAppMsg("CDialog::DoModal: the dialog would not close; ended as Cancel\n");
    EndDialog(IDCANCEL);
  }
  return m_nEndCode;
}

void CDialog::EndDialog(int nResult) {
  m_bEnding = true;
  m_nEndCode = nResult;
  // The dialog disappears at once, without WM_SHOWWINDOW; a modal run then returns.
  if (BackendWindow* window = headless::LiveWindow(m_hWnd)) window->visible = false;
}

}  // namespace platform
