// Message boxes on wx. wx's generic box is used because GTK's own shows no icon.
#include <wx/msgdlg.h>

#include "platform/wx/window.h"

namespace platform {
namespace {

long NativeBoxStyle(UINT nType) {
  long style = (nType & 0x0Fu) == MB_OKCANCEL ? wxOK | wxCANCEL : wxOK;
  switch (nType & 0xF0u) {
    case MB_ICONERROR:
      style |= wxICON_ERROR;
      break;
    case MB_ICONQUESTION:
      style |= wxICON_QUESTION;
      break;
    case MB_ICONINFORMATION:
      style |= wxICON_INFORMATION;
      break;
    default:
      break;
  }
  return style | wxCENTRE;
}

// Line ends as the program writes them ("\r\n") are one line break on screen.
wxString ShownText(const std::wstring& text) {
  wxString shown(text);
  shown.Replace(L"\r\n", L"\n");
  shown.Replace(L"\r", L"\n");
  return shown;
}

}  // namespace

int CWnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT nType) {
  BackendWindow* owner = wxbackend::LiveWindow(m_hWnd);
  wxGenericMessageDialog box(owner != nullptr ? owner->native : nullptr, ShownText(text), wxString(caption),
                             NativeBoxStyle(nType));
  const int answer = box.ShowModal();
  // The box's buttons decide what an answer can be; closing an OK box is OK.
  if ((nType & 0x0Fu) == MB_OKCANCEL) return answer == wxID_OK ? IDOK : IDCANCEL;
  return IDOK;
}

}  // namespace platform
