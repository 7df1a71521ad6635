// Windows on Win32: the program's object kept with each native window, and the window
// operations of the layer, each the system's own call.
#include "platform/win32/window.h"

namespace platform {

namespace win32 {
namespace {

// The window property that holds the program's object.
constexpr const wchar_t* kObjectProperty = L"Kestrel.CWnd";

}  // namespace

CWnd* ObjectOf(::HWND hWnd) {
  if (hWnd == nullptr || !::IsWindow(hWnd)) return nullptr;
  return static_cast<CWnd*>(::GetPropW(hWnd, kObjectProperty));
}

void SetObject(::HWND hWnd, CWnd* object) { ::SetPropW(hWnd, kObjectProperty, object); }

void ClearObject(::HWND hWnd) { ::RemovePropW(hWnd, kObjectProperty); }

::HWND OwningDialog(::HWND hWnd) {
  if (hWnd == nullptr) return nullptr;
  ::HWND root = ::GetAncestor(hWnd, GA_ROOT);
  return root != nullptr && dynamic_cast<CDialog*>(ObjectOf(root)) != nullptr ? root : nullptr;
}

::HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

}  // namespace win32

using win32::Native;
using win32::Handle;

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // An object that goes while its window is still there takes the window with it.
  if (m_hWnd != nullptr && win32::ObjectOf(Native(m_hWnd)) == this) ::DestroyWindow(Native(m_hWnd));
  m_hWnd = nullptr;
}

bool CWnd::ShowWindow(int nCmdShow) {
  if (!IsWindow(m_hWnd)) return false;
  // The system tells the window (WM_SHOWWINDOW) before it changes.
  return ::ShowWindow(Native(m_hWnd), nCmdShow == SW_HIDE ? SW_HIDE : SW_SHOW) != FALSE;
}

bool CWnd::EnableWindow(bool bEnable) {
  if (!IsWindow(m_hWnd)) return false;
  return ::EnableWindow(Native(m_hWnd), bEnable ? TRUE : FALSE) != FALSE;
}

bool CWnd::IsWindowEnabled() const { return platform::IsWindowEnabled(m_hWnd); }

bool CWnd::IsWindowVisible() const { return IsWindow(m_hWnd) && ::IsWindowVisible(Native(m_hWnd)) != FALSE; }

bool CWnd::IsIconic() const { return IsWindow(m_hWnd) && ::IsIconic(Native(m_hWnd)) != FALSE; }

void CWnd::SetWindowText(const std::wstring& text) {
  if (!IsWindow(m_hWnd)) return;
  ::SetWindowTextW(Native(m_hWnd), text.c_str());
  win32::FitLabelToItsText(Native(m_hWnd));
}

void CWnd::GetWindowText(std::wstring& text) const { text = GetWindowText(); }

std::wstring CWnd::GetWindowText() const {
  if (!IsWindow(m_hWnd)) return std::wstring();
  const int length = ::GetWindowTextLengthW(Native(m_hWnd));
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(Native(m_hWnd), text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

void CWnd::GetClientRect(RECT* lpRect) const {
  if (lpRect == nullptr) return;
  *lpRect = RECT{};
  ::RECT client{};
  if (IsWindow(m_hWnd) && ::GetClientRect(Native(m_hWnd), &client)) {
    *lpRect = RECT{client.left, client.top, client.right, client.bottom};
  }
}

HICON CWnd::SetIcon(HICON hIcon, bool bBigIcon) {
  if (!IsWindow(m_hWnd)) return nullptr;
  const ::LRESULT previous = ::SendMessageW(Native(m_hWnd), WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                            reinterpret_cast<::LPARAM>(win32::NativeIcon(hIcon)));
  return win32::IconHandle(reinterpret_cast<::HICON>(previous));
}

CMenu* CWnd::GetSystemMenu(bool bRevert) {
  if (!IsWindow(m_hWnd)) return nullptr;
  // bRevert puts the standard menu back and hands out none.
  if (::GetSystemMenu(Native(m_hWnd), bRevert ? TRUE : FALSE) == nullptr || bRevert) return nullptr;
  m_systemMenu = CMenu(m_hWnd);
  return &m_systemMenu;
}

bool CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const wchar_t* lpszNewItem) {
  if (!IsWindow(m_owner)) return false;
  ::HMENU menu = ::GetSystemMenu(Native(m_owner), FALSE);
  if (menu == nullptr) return false;
  return ::AppendMenuW(menu, nFlags, nIDNewItem, (nFlags & MF_SEPARATOR) != 0 ? nullptr : lpszNewItem) != FALSE;
}

bool CWnd::DestroyWindow() {
  if (!IsWindow(m_hWnd)) return false;
  return ::DestroyWindow(Native(m_hWnd)) != FALSE;
}

CWnd* CWnd::FromHandle(HWND hWnd) { return win32::ObjectOf(Native(hWnd)); }

void CWnd::Attach(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    TraceAppMsg("CWnd::Attach: not a window\n");
    return;
  }
  if (m_hWnd != nullptr) Detach();
  if (CWnd* previous = win32::ObjectOf(Native(hWnd)); previous != nullptr && previous != this) {
    previous->m_hWnd = nullptr;
  }
  win32::SetObject(Native(hWnd), this);
  m_hWnd = hWnd;
}

HWND CWnd::Detach() {
  const HWND hWnd = m_hWnd;
  if (hWnd != nullptr && win32::ObjectOf(Native(hWnd)) == this) win32::ClearObject(Native(hWnd));
  m_hWnd = nullptr;
  return hWnd;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(m_hWnd)) return 0;
  // The system's own handling of what the program passed on: moving, sizing, minimising and
  // restoring, the window menu's keyboard use, and painting what needs it.
  if (message == WM_SYSCOMMAND || message == WM_PAINT) {
    return ::DefWindowProcW(Native(m_hWnd), message, wParam, lParam);
  }
  return 0;  // the rest the system did on its own already
}

bool IsWindow(HWND hWnd) { return hWnd != nullptr && ::IsWindow(Native(hWnd)) != FALSE; }

bool IsWindowEnabled(HWND hWnd) { return IsWindow(hWnd) && ::IsWindowEnabled(Native(hWnd)) != FALSE; }

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  if (!IsWindow(hDlg)) return nullptr;
  return Handle(::GetDlgItem(Native(hDlg), nIDDlgItem));
}

HWND GetParent(HWND hWnd) {
  if (!IsWindow(hWnd)) return nullptr;
  // A control's dialog, or a dialog's owner.
  const ::HWND native = Native(hWnd);
  const bool child = (::GetWindowLongPtrW(native, GWL_STYLE) & WS_CHILD) != 0;
  return Handle(child ? ::GetParent(native) : ::GetWindow(native, GW_OWNER));
}

}  // namespace platform
