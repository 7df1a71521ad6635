// The combo box and the making of the progress bar on wx. The bar's range and position are
// the window record's (toolkit_records.cpp), as the program set them through the 16-bit range
// message; the native gauge only shows them.
#include <algorithm>
#include <cwctype>

#include <wx/choice.h>

#include "platform/wx/dialog_window.h"
#include "platform/wx/window.h"

namespace platform {

using wxbackend::LiveWindow;

namespace {

wxChoice* ChoiceOf(HWND hWnd) {
  BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr ? dynamic_cast<wxChoice*>(window->native) : nullptr;
}

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CComboBox

void CComboBox::ResetContent() {
  if (wxChoice* choice = ChoiceOf(m_hWnd)) choice->Clear();
}

int CComboBox::AddString(const std::wstring& text) {
  wxChoice* choice = ChoiceOf(m_hWnd);
  if (choice == nullptr) return -1;
  unsigned index = choice->GetCount();
  if ((LiveWindow(m_hWnd)->style & CS_SORTED) != 0) {
    // After every entry that sorts before or equal to it, ignoring letter case.
    index = 0;
    while (index < choice->GetCount() && !LessIgnoringCase(text, choice->GetString(index).ToStdWstring())) ++index;
  }
  // Inserting keeps the selected entry selected (wx moves the selection with it).
  return choice->Insert(wxString(text), index);
}

int CComboBox::SetCurSel(int nSelect) {
  wxChoice* choice = ChoiceOf(m_hWnd);
  if (choice == nullptr) return -1;
  if (nSelect < 0 || nSelect >= static_cast<int>(choice->GetCount())) {
    choice->SetSelection(wxNOT_FOUND);  // -1 or an index out of range clears the selection
    return -1;
  }
  choice->SetSelection(nSelect);
  return nSelect;
}

int CComboBox::GetCurSel() const {
  const wxChoice* choice = ChoiceOf(m_hWnd);
  return choice != nullptr ? choice->GetSelection() : -1;
}

int CComboBox::GetCount() const {
  const wxChoice* choice = ChoiceOf(m_hWnd);
  return choice != nullptr ? static_cast<int>(choice->GetCount()) : 0;
}

void CComboBox::GetLBText(int nIndex, std::wstring& text) const {
  const wxChoice* choice = ChoiceOf(m_hWnd);
  if (choice == nullptr || nIndex < 0 || nIndex >= static_cast<int>(choice->GetCount())) {
    text.clear();
    return;
  }
  text = choice->GetString(static_cast<unsigned>(nIndex)).ToStdWstring();
}

// ---------------------------------------------------------------------------------------
// CProgressCtrl

bool CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (IsWindow(m_hWnd)) return false;  // this object has its bar already
  HWND dialog = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
  if (LiveWindow(dialog) == nullptr) return false;
  const int width = static_cast<int>(std::max(0L, rect.right - rect.left));
  const int height = static_cast<int>(std::max(0L, rect.bottom - rect.top));
  HWND bar = wxbackend::CreateControlWindow(dialog, ControlKind::Progress, static_cast<int>(nID),
                                            wxRect(static_cast<int>(rect.left), static_cast<int>(rect.top), width, height),
                                            (dwStyle & WS_VISIBLE) != 0);
  if (bar == nullptr) return false;
  LiveWindow(bar)->style = (dwStyle & WS_BORDER) != 0 ? CS_BORDER : CS_NONE;
  Attach(bar);
  return true;
}

}  // namespace platform
