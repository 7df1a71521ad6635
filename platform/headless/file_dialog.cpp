// The file-open dialog on the headless backend: the operator gives names until one is
// accepted (see CFileDialog::ResolveChosenName) or it cancels.
#include "platform/headless/operator.h"
#include "platform/headless/window.h"

namespace platform {
namespace {

// A user who keeps giving names that are refused is taken to have cancelled after this many.
constexpr int kMaxRefusals = 100;

}  // namespace

INT_PTR CFileDialog::DoModal() {
  headless::FileDialogRequest request;
  request.defaultExtension = m_sDefExt;
  request.filter = m_sFilter;
  request.initialFolder = m_ofn.lpstrInitialDir != nullptr ? m_ofn.lpstrInitialDir : L"";
  request.initialName = m_sFileName;
  request.flags = m_ofn.Flags;
  request.owner = OwnerWindow();
  // The owner takes no input while the dialog is open, as under any modal dialog.
  records::OwnerDisabled ownerDisabled(request.owner);

  headless::Operator& user = headless::CurrentOperator();
  for (int refusals = 0; refusals < kMaxRefusals; ++refusals) {
    const std::optional<std::wstring> answer = user.AnswerFileDialog(request);
    if (!answer) return IDCANCEL;
    std::wstring fullPath;
    std::wstring whyRefused;
    if (ResolveChosenName(*answer, fullPath, whyRefused)) {
      m_sPathName = fullPath;
      return IDOK;
    }
    user.FileNameRefused(*answer, whyRefused);
  }
  TraceAppMsg("CFileDialog: too many names refused; taken as Cancel\n");
  return IDCANCEL;
}

}  // namespace platform
