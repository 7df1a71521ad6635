// Window operations on wx: enable, text, size, icons (show / hide, the window menu,
// attaching objects and destroying windows: toolkit_records.cpp).
#include <algorithm>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "platform/wx/dialog_window.h"
#include "platform/wx/window.h"

namespace platform {

using wxbackend::LiveWindow;

namespace {

bool IsDialog(const BackendWindow& window) { return window.kind == BackendWindow::Kind::Dialog; }

}  // namespace

bool CWnd::EnableWindow(bool bEnable) {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr) return false;
  return wxbackend::SetEnabled(*window, bEnable);
}

bool CWnd::IsWindowEnabled() const { return platform::IsWindowEnabled(m_hWnd); }

bool CWnd::IsWindowVisible() const {
  const BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr || !window->native->IsShown()) return false;
  // A control is seen only while its dialog is; a dialog's owner does not matter.
  const BackendWindow* dialog = IsDialog(*window) ? nullptr : LiveWindow(window->parent);
  return dialog == nullptr || dialog->native->IsShown();
}

bool CWnd::IsIconic() const {
  const BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr || !IsDialog(*window)) return false;
  const auto* frame = dynamic_cast<const wxTopLevelWindow*>(window->native);
  return frame != nullptr && frame->IsIconized();
}


void CWnd::SetWindowText(const std::wstring& text) {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr) return;
  const wxString value(text);
  if (IsDialog(*window)) {
    window->native->SetLabel(value);  // the caption
  } else if (auto* choice = dynamic_cast<wxChoice*>(window->native)) {
    // A drop-down list shows only its entries: the text selects the entry that reads so.
    const int index = choice->FindString(value, true);
    if (index != wxNOT_FOUND) choice->SetSelection(index);
  } else if (auto* edit = dynamic_cast<wxTextCtrl*>(window->native)) {
    edit->ChangeValue(value);
  } else if (auto* label = dynamic_cast<wxStaticText*>(window->native); label != nullptr && (window->style & CS_NOPREFIX) != 0) {
    label->SetLabelText(value);
    wxbackend::FitLabelToItsText(*window);
  } else {
    window->native->SetLabel(value);
    wxbackend::FitLabelToItsText(*window);
  }
}

void CWnd::GetWindowText(std::wstring& text) const { text = GetWindowText(); }

std::wstring CWnd::GetWindowText() const {
  const BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr) return std::wstring();
  if (!IsDialog(*window)) {
    if (auto* choice = dynamic_cast<wxChoice*>(window->native)) {
      return choice->GetSelection() == wxNOT_FOUND ? std::wstring() : choice->GetStringSelection().ToStdWstring();
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(window->native)) return edit->GetValue().ToStdWstring();
  }
  return window->native->GetLabel().ToStdWstring();
}

void CWnd::GetClientRect(RECT* lpRect) const {
  if (lpRect == nullptr) return;
  *lpRect = RECT{};
  if (const BackendWindow* window = LiveWindow(m_hWnd)) {
    const wxSize size = window->native->GetClientSize();
    lpRect->right = size.GetWidth();
    lpRect->bottom = size.GetHeight();
  }
}

HICON CWnd::SetIcon(HICON hIcon, bool bBigIcon) {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr || !IsDialog(*window)) return nullptr;
  auto* frame = dynamic_cast<wxTopLevelWindow*>(window->native);
  if (frame == nullptr) return nullptr;
  // wx gives a window one set of icons and picks the size for each place itself, so the big
  // and the small icon are the same bundle here.
  static_cast<void>(bBigIcon);
  if (hIcon != nullptr) frame->SetIcons(hIcon->bundle);
  return nullptr;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  BackendWindow* window = LiveWindow(m_hWnd);
  if (window == nullptr || message != WM_SYSCOMMAND || !IsDialog(*window)) return 0;
  auto* frame = dynamic_cast<wxTopLevelWindow*>(window->native);
  if (frame == nullptr) return 0;
  const UINT command = static_cast<UINT>(wParam & 0xFFF0u);
  if (command == SC_MINIMIZE) frame->Iconize(true);
  if (command == SC_RESTORE) frame->Iconize(false);
  return 0;
}

bool IsWindowEnabled(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr && window->native->IsThisEnabled();
}

}  // namespace platform
