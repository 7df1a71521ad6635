// Controls on Win32: the combo box's list and the progress bar made at run time, each by
// the control's own messages.
#include "platform/win32/window.h"

namespace platform {

using win32::Native;

namespace {

::LRESULT Send(HWND hWnd, ::UINT message, ::WPARAM wParam = 0, ::LPARAM lParam = 0) {
  // A handle with no live window behind it yields 0, which a combo box also uses for its first
  // entry, so callers that need to tell the two apart test IsWindow themselves.
  return IsWindow(hWnd) ? ::SendMessageW(Native(hWnd), message, wParam, lParam) : 0;
}

}  // namespace

void CComboBox::ResetContent() { Send(m_hWnd, CB_RESETCONTENT); }

int CComboBox::AddString(const std::wstring& text) {
  // The answer is the new entry's index, where 0 is valid, so a missing window has to be reported
  // as CB_ERR.
  if (!IsWindow(m_hWnd)) return CB_ERR;
  return static_cast<int>(Send(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<::LPARAM>(text.c_str())));
}

int CComboBox::SetCurSel(int nSelect) {
  if (!IsWindow(m_hWnd)) return CB_ERR;
  // An index of -1 clears the selection, and the control then answers CB_ERR although nothing
  // failed.
  return static_cast<int>(Send(m_hWnd, CB_SETCURSEL, static_cast<::WPARAM>(nSelect)));
}

int CComboBox::GetCurSel() const {
  return IsWindow(m_hWnd) ? static_cast<int>(Send(m_hWnd, CB_GETCURSEL)) : CB_ERR;
}

int CComboBox::GetCount() const { return IsWindow(m_hWnd) ? static_cast<int>(Send(m_hWnd, CB_GETCOUNT)) : CB_ERR; }

// Leaves the text empty when the index is out of range or the window is gone.
void CComboBox::GetLBText(int nIndex, std::wstring& text) const {
  text.clear();
  const ::LRESULT length = Send(m_hWnd, CB_GETLBTEXTLEN, static_cast<::WPARAM>(nIndex));
  if (length == CB_ERR || length < 0) return;
  // The reported length leaves out the terminator that CB_GETLBTEXT also writes: "COM4" reports 4,
  // needs 5 and is cut back to 4 below.
  std::wstring entry(static_cast<std::size_t>(length) + 1, L'\0');
  const ::LRESULT copied = Send(m_hWnd, CB_GETLBTEXT, static_cast<::WPARAM>(nIndex), reinterpret_cast<::LPARAM>(entry.data()));
  if (copied == CB_ERR || copied < 0) return;
  entry.resize(static_cast<std::size_t>(copied));
  text = entry;
}

bool CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Refuses to run while this object still has a live window, whose handle Attach would otherwise
  // replace.
  if (pParentWnd == nullptr || !IsWindow(pParentWnd->m_hWnd) || IsWindow(m_hWnd)) return false;
  const ::HWND native = ::CreateWindowExW(
      0, PROGRESS_CLASSW, L"", dwStyle | WS_CHILD, static_cast<int>(rect.left), static_cast<int>(rect.top),
      static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top), Native(pParentWnd->m_hWnd),
      reinterpret_cast<::HMENU>(static_cast<::UINT_PTR>(nID)), win32::Instance(), nullptr);
  if (native == nullptr) return false;
  Attach(win32::Handle(native));
  return true;
}

void CProgressCtrl::SetRange(short nLower, short nUpper) {
  // The 16-bit range message: each bound travels as a 16-bit word.
  Send(m_hWnd, PBM_SETRANGE, 0,
       MAKELPARAM(static_cast<::WORD>(static_cast<unsigned short>(nLower)), static_cast<::WORD>(static_cast<unsigned short>(nUpper))));
}

// Returns the position held before the call, not the new one.
int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(Send(m_hWnd, PBM_SETPOS, static_cast<::WPARAM>(nPos))); }

int CProgressCtrl::GetPos() const { return static_cast<int>(Send(m_hWnd, PBM_GETPOS)); }

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  ::PBRANGE range{};
  // Both bounds come back through the structure; zeroed beforehand, it gives 0 and 0 when there is
  // no window.
  Send(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<::LPARAM>(&range));
  nLower = range.iLow;
  nUpper = range.iHigh;
}

}  // namespace platform
