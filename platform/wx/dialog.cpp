// Modal dialogs on wx (a modeless one is made in toolkit_records.cpp). A modal run is: make
// the window from its template, initialise, show, run wx's modal loop until EndDialog,
// destroy, return the code.
#include <optional>
#include <string>

#include "platform/toolkit_shared.h"

#include <wx/dialog.h>

#include "platform/wx/dialog_window.h"
#include "platform/wx/message_queue.h"

namespace platform {
namespace {

// The control that has the focus when a dialog opens and its initialisation left the choice to
// the toolkit: the first one in tab order that the user can reach.
void FocusFirstTabStop(HWND hDialog) {
  BackendWindow* dialog = wxbackend::LiveWindow(hDialog);
  if (dialog == nullptr) return;
  for (HWND hChild : dialog->children) {
    const BackendWindow* child = wxbackend::LiveWindow(hChild);
    if (child != nullptr && (child->style & CS_TABSTOP) != 0 && child->native->IsShown() &&
        child->native->IsThisEnabled()) {
      child->native->SetFocus();
      return;
    }
  }
}

wxDialog* NativeDialog(HWND hWnd) {
  BackendWindow* window = wxbackend::LiveWindow(hWnd);
  return window != nullptr ? dynamic_cast<wxDialog*>(window->native) : nullptr;
}

}  // namespace

INT_PTR CDialog::DoModal() {
  const DialogTemplate* dialogTemplate = shared::TemplateForModalRun(*this);
  if (dialogTemplate == nullptr) return -1;
  const HWND owner = shared::DialogOwner(m_pParentWnd, this);
  // The owner takes no input while the dialog runs (from before it is made, so that the
  // toolkit's placement knows it for a modal dialog); it gets it back before the dialog goes.
  std::optional<records::OwnerDisabled> ownerDisabled(std::in_place, owner);
  const HWND hWnd = wxbackend::CreateDialogWindow(*dialogTemplate, owner);
  if (hWnd == nullptr) return -1;
  Attach(hWnd);
  m_bEnding = false;
  m_nEndCode = IDCANCEL;

  // Each step may end the dialog (EndDialog) or destroy its window.
  auto stillRunning = [&] { return !m_bEnding && IsWindow(hWnd); };
  const bool toolkitSetsFocus = records::InitialiseAndPlace(*this);
  if (stillRunning()) ShowWindow(SW_SHOW);  // a modal dialog is always shown
  if (stillRunning() && toolkitSetsFocus) FocusFirstTabStop(hWnd);
  // wx's modal loop keeps the other windows from input until EndDialog ends it.
  if (stillRunning()) {
    wxbackend::ModalLoopScope modalLoop;
    NativeDialog(hWnd)->ShowModal();
  }
  if (stillRunning()) {
    TraceAppMsg("CDialog::DoModal: the modal loop ended on its own; ended as Cancel\n");
    EndDialog(IDCANCEL);
  }
  ownerDisabled.reset();
  wxbackend::DestroyWindowTree(hWnd);
  return m_nEndCode;
}

void CDialog::EndDialog(int nResult) {
  m_bEnding = true;
  m_nEndCode = nResult;
  // The dialog disappears at once, without WM_SHOWWINDOW; a modal run then returns.
  if (wxDialog* dialog = NativeDialog(m_hWnd)) {
    if (dialog->IsModal()) {
      dialog->EndModal(nResult);
    } else {
      dialog->Hide();
    }
  }
}

}  // namespace platform
