// The file-open dialog on wx: GTK's file chooser, with the program's filter made to match
// names in any letter case. The default extension and the must-exist rules are applied by
// the layer (CFileDialog::ResolveChosenName), as GTK's chooser has neither; a refused name
// is explained and the chooser comes back.
#include <filesystem>
#include <system_error>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "platform/path.h"
#include "platform/wx/file_filter.h"
#include "platform/wx/window.h"

namespace platform {
namespace {

// The folder the chooser opens in: the one relative names are taken from.
wxString StartFolder(const wchar_t* initialDir) {
  if (initialDir != nullptr && *initialDir != L'\0') return wxString(initialDir);
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? wxString() : wxString(PathToWide(current));
}

}  // namespace

INT_PTR CFileDialog::DoModal() {
  // Owned by the given window, else the main window; the owner takes no input meanwhile.
  const HWND hOwner = OwnerWindow();
  const BackendWindow* owner = wxbackend::LiveWindow(hOwner);
  wxWindow* parent = owner != nullptr ? owner->native : nullptr;
  const records::OwnerDisabled ownerDisabled(owner != nullptr ? hOwner : nullptr);
  const long style = m_bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
  const wxString title = m_bOpenFileDialog ? L"Open" : L"Save As";
  wxFileDialog chooser(parent, title, StartFolder(m_ofn.lpstrInitialDir), wxString(m_sFileName),
                       wxString(wxbackend::WildcardForGtk(m_sFilter)), style);
  for (;;) {
    if (chooser.ShowModal() != wxID_OK) return IDCANCEL;  // GetPath() would still name a file
    const std::wstring chosen = chooser.GetPath().ToStdWstring();
    std::wstring fullPath;
    std::wstring whyRefused;
    if (ResolveChosenName(chosen, fullPath, whyRefused)) {
      m_sPathName = fullPath;
      return IDOK;
    }
    wxGenericMessageDialog refusal(parent, wxString(chosen) + L"\n" + wxString(whyRefused), title,
                                   wxOK | wxICON_WARNING | wxCENTRE);
    refusal.ShowModal();
  }
}

}  // namespace platform
