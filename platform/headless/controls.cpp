// The combo box and the making of the progress bar on the headless backend (the bar's range
// and position: toolkit_records.cpp).
#include <algorithm>
#include <cwctype>

#include "platform/headless/window.h"

namespace platform {

using headless::LiveWindow;

namespace {

// Case is folded one character at a time with towlower, so "Apple" and "APPLE" are equivalent
// (neither is less), and a prefix sorts before the longer text. AddString needs the strict
// ordering this gives for its binary search.
bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CComboBox

void CComboBox::ResetContent() {
  if (BackendWindow* combo = LiveWindow(m_hWnd)) {
    // The selection is an index into the entries, so it has to be cleared along with them.
    combo->entries.clear();
    combo->selection = -1;
  }
}

// Returns the index where the entry landed, which in a sorted list need not be the end, or -1
// without a live window.
int CComboBox::AddString(const std::wstring& text) {
  BackendWindow* combo = LiveWindow(m_hWnd);
  if (combo == nullptr) return -1;
  auto position = combo->entries.end();
  if ((combo->style & CS_SORTED) != 0) {
    // The binary search relies on the entries being in this order already. Equal texts go after
    // the ones present: adding "ALPHA" to {"Alpha", "beta"} gives index 1.
    position = std::upper_bound(combo->entries.begin(), combo->entries.end(), text, LessIgnoringCase);
  }
  // Taken before the insertion, which invalidates the iterator.
  const int index = static_cast<int>(position - combo->entries.begin());
  combo->entries.insert(position, text);
  // With entry 1 selected, inserting at 0 or 1 moves the selection to 2, while inserting at 2
  // leaves it alone. No selection (-1) is below any index and stays -1.
  if (combo->selection >= index) ++combo->selection;  // the selected entry stays selected
  return index;
}

int CComboBox::SetCurSel(int nSelect) {
  BackendWindow* combo = LiveWindow(m_hWnd);
  if (combo == nullptr) return -1;
  if (nSelect < 0 || nSelect >= static_cast<int>(combo->entries.size())) {
    combo->selection = -1;  // -1 or an index out of range clears the selection
    return -1;
  }
  combo->selection = nSelect;
  return nSelect;
}

int CComboBox::GetCurSel() const {
  const BackendWindow* combo = LiveWindow(m_hWnd);
  return combo != nullptr ? combo->selection : -1;
}

int CComboBox::GetCount() const {
  const BackendWindow* combo = LiveWindow(m_hWnd);
  return combo != nullptr ? static_cast<int>(combo->entries.size()) : 0;
}

void CComboBox::GetLBText(int nIndex, std::wstring& text) const {
  const BackendWindow* combo = LiveWindow(m_hWnd);
  if (combo == nullptr || nIndex < 0 || nIndex >= static_cast<int>(combo->entries.size())) {
    text.clear();
    return;
  }
  text = combo->entries[static_cast<std::size_t>(nIndex)];
}

// ---------------------------------------------------------------------------------------
// CProgressCtrl

bool CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (IsWindow(m_hWnd)) return false;  // this object has its bar already
  HWND dialog = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
  if (LiveWindow(dialog) == nullptr) return false;
  // A reversed rectangle gives an extent of zero, not a negative one: left 50 and right 40 make a
  // width of 0.
  const int width = static_cast<int>(std::max(0L, rect.right - rect.left));
  const int height = static_cast<int>(std::max(0L, rect.bottom - rect.top));
  HWND bar = headless::CreateControlWindow(dialog, ControlKind::Progress, static_cast<int>(nID), width,
                                           height, (dwStyle & WS_VISIBLE) != 0);
  if (bar == nullptr) return false;
  // The border is not among the arguments of CreateControlWindow, so it is recorded once the bar
  // exists.
  LiveWindow(bar)->style = (dwStyle & WS_BORDER) != 0 ? CS_BORDER : CS_NONE;
  Attach(bar);
  return true;
}

}  // namespace platform
