// The window operations that only read or change a backend's window records: which object
// stands for a window, a dialog's controls and a window's parent, destroying, making a
// modeless dialog, the system menu, the paint context, and the progress bar's range and
// position.
#include "platform/toolkit_shared.h"
#include "platform/window_record.h"

namespace platform {

using records::LiveRecord;

namespace {

// The bar keeps its position inside its range, as the system's control does (lower bound
// first, so a range whose bounds are the wrong way round ends on the upper one).
void KeepPositionInRange(WindowRecord& bar) {
  if (bar.position < bar.rangeLower) bar.position = bar.rangeLower;
  if (bar.position > bar.rangeUpper) bar.position = bar.rangeUpper;
}

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // An object that goes while its window is still there takes the window with it.
  const WindowRecord* window = LiveRecord(m_hWnd);
  if (window != nullptr && window->object == this) records::DestroyWindowTree(m_hWnd);
}

bool CWnd::DestroyWindow() {
  if (LiveRecord(m_hWnd) == nullptr) return false;
  records::DestroyWindowTree(m_hWnd);
  return true;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  const WindowRecord* window = LiveRecord(hWnd);
  return window != nullptr ? window->object : nullptr;
}

CMenu* CWnd::GetSystemMenu(bool bRevert) {
  WindowRecord* window = LiveRecord(m_hWnd);
  if (window == nullptr || !window->hasSystemMenu) return nullptr;
  if (bRevert) {
    // Back to the standard menu; as with the system's call, no menu is returned then.
    std::vector<MenuItem> standard;
    for (const MenuItem& item : window->systemMenu) {
      if (item.id == SC_RESTORE || item.id == SC_MINIMIZE || item.id == SC_CLOSE) standard.push_back(item);
    }
    window->systemMenu = standard;
    return nullptr;
  }
  m_systemMenu = CMenu(m_hWnd);
  return &m_systemMenu;
}

bool CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const wchar_t* lpszNewItem) {
  WindowRecord* window = LiveRecord(m_owner);
  if (window == nullptr || !window->hasSystemMenu) return false;
  if ((nFlags & MF_SEPARATOR) != 0) {
    window->systemMenu.push_back({MF_SEPARATOR, 0, std::wstring()});
  } else {
    window->systemMenu.push_back({nFlags, nIDNewItem, lpszNewItem != nullptr ? lpszNewItem : L""});
  }
  return true;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
  if (pWnd == nullptr || LiveRecord(pWnd->m_hWnd) == nullptr) return;
  m_hDC = records::PaintContextOf(pWnd->m_hWnd);
}

CPaintDC::~CPaintDC() = default;

void CWnd::Attach(HWND hWnd) {
  WindowRecord* window = LiveRecord(hWnd);
  if (window == nullptr) {
    TraceAppMsg("CWnd::Attach: not a window\n");
    return;
  }
  if (m_hWnd != nullptr) Detach();
  if (window->object != nullptr && window->object != this) window->object->m_hWnd = nullptr;
  window->object = this;
  m_hWnd = hWnd;
}

HWND CWnd::Detach() {
  const HWND hWnd = m_hWnd;
  if (WindowRecord* window = LiveRecord(hWnd); window != nullptr && window->object == this) {
    window->object = nullptr;
  }
  m_hWnd = nullptr;
  return hWnd;
}

bool IsWindow(HWND hWnd) { return LiveRecord(hWnd) != nullptr; }

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  const WindowRecord* dialog = LiveRecord(hDlg);
  if (dialog == nullptr) return nullptr;
  for (HWND child : dialog->children) {
    const WindowRecord* control = LiveRecord(child);
    if (control != nullptr && control->id == nIDDlgItem) return child;
  }
  return nullptr;
}

HWND GetParent(HWND hWnd) {
  const WindowRecord* window = LiveRecord(hWnd);
  return window != nullptr && LiveRecord(window->parent) != nullptr ? window->parent : nullptr;
}

bool CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  if (IsWindow(m_hWnd)) return false;  // this object has its window already
  m_nIDTemplate = nIDTemplate;
  m_pParentWnd = pParentWnd;
  const DialogTemplate* dialogTemplate = shared::TemplateNamed("CDialog::Create", nIDTemplate);
  if (dialogTemplate == nullptr) return false;
  const HWND hWnd = records::CreateDialogWindow(*dialogTemplate, shared::DialogOwner(pParentWnd, this));
  if (hWnd == nullptr) return false;
  Attach(hWnd);
  m_bEnding = false;
  records::InitialiseAndPlace(*this);
  if ((dialogTemplate->style & DS_VISIBLE) != 0 && IsWindow(hWnd)) ShowWindow(SW_SHOW);
  return IsWindow(hWnd);
}

records::OwnerDisabled::OwnerDisabled(HWND owner) {
  if (LiveRecord(owner) == nullptr || !IsWindowEnabled(owner)) return;
  SetEnabled(owner, false);
  m_owner = owner;
}

records::OwnerDisabled::~OwnerDisabled() {
  if (LiveRecord(m_owner) != nullptr) SetEnabled(m_owner, true);
}

bool records::InitialiseAndPlace(CDialog& dialog) {
  const HWND hWnd = dialog.m_hWnd;
  const CRect before = WindowRect(hWnd);
  const bool shownBefore = IsShown(hWnd);
  const bool result = dialog.OnInitDialog();
  if (LiveRecord(hWnd) == nullptr) return result;
  shared::DialogPlacement placement;
  placement.window = WindowRect(hWnd);
  placement.shownBeforeInit = shownBefore;
  placement.shownAfterInit = IsShown(hWnd);
  placement.movedByInit = placement.window.left != before.left || placement.window.top != before.top;
  const HWND owner = GetParent(hWnd);
  placement.owned = owner != nullptr;
  if (owner != nullptr) {
    placement.ownerEnabled = IsWindowEnabled(owner);
    placement.ownerShown = IsShown(owner) && !IsMinimised(owner);
    placement.owner = WindowRect(owner);
  }
  placement.workArea = WorkArea(owner != nullptr ? owner : hWnd);
  if (const std::optional<CRect> place = shared::CentredAfterInit(placement)) MoveWindowTo(hWnd, place->left, place->top);
  return result;
}

// Show and hide: the window hears of it (WM_SHOWWINDOW) before it changes, as from the system.
bool CWnd::ShowWindow(int nCmdShow) {
  const HWND hWnd = m_hWnd;
  if (LiveRecord(hWnd) == nullptr) return false;
  const bool wasVisible = records::IsShown(hWnd);
  const bool show = nCmdShow != SW_HIDE;
  if (wasVisible != show) {
    // The handler may even destroy the window.
    RouteMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (LiveRecord(hWnd) != nullptr) records::SetShown(hWnd, show);
  }
  return wasVisible;
}

void CProgressCtrl::SetRange(short nLower, short nUpper) {
  WindowRecord* bar = LiveRecord(m_hWnd);
  if (bar == nullptr) return;
  // The range travels as two 16-bit words: each bound is read back unsigned.
  bar->rangeLower = static_cast<unsigned short>(nLower);
  bar->rangeUpper = static_cast<unsigned short>(nUpper);
  KeepPositionInRange(*bar);
  records::ShowProgress(m_hWnd);
}

int CProgressCtrl::SetPos(int nPos) {
  WindowRecord* bar = LiveRecord(m_hWnd);
  if (bar == nullptr) return 0;
  const int previous = bar->position;
  bar->position = nPos;
  KeepPositionInRange(*bar);
  records::ShowProgress(m_hWnd);
  return previous;
}

int CProgressCtrl::GetPos() const {
  const WindowRecord* bar = LiveRecord(m_hWnd);
  return bar != nullptr ? bar->position : 0;
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  const WindowRecord* bar = LiveRecord(m_hWnd);
  nLower = bar != nullptr ? bar->rangeLower : 0;
  nUpper = bar != nullptr ? bar->rangeUpper : 0;
}

}  // namespace platform
