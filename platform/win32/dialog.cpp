// Dialogs on Win32: the system's dialog manager makes each dialog from the in-memory template
// of the program's table; its procedure hands the messages the program handles to the
// layer's routing. A modal run is the toolkit's own loop around a modeless window (as the
// original toolkit does), so that PreTranslateMessage sees every message first.
#include <vector>

#include "platform/toolkit_shared.h"
#include "platform/win32/dialog_template.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/window.h"

namespace platform {

using win32::Handle;
using win32::Native;

namespace win32 {
namespace {

// The layer's windows inside a dialog that is going away lose their objects first, so that
// no object keeps a handle the system may give to another window later.
BOOL CALLBACK ForgetChildObject(::HWND child, ::LPARAM) {
  if (CWnd* object = ObjectOf(child)) {
    ClearObject(child);
    object->m_hWnd = nullptr;
  }
  return TRUE;
}

CRect LayerRect(const ::RECT& rect) { return CRect(rect.left, rect.top, rect.right, rect.bottom); }

// The toolkit's placement after the dialog's initialisation (shared::CentredAfterInit), with
// the facts the system gives: the dialog's place before and after, its owner, the work area.
void PlaceAfterInit(::HWND hDlg, const ::RECT& before, bool shownBefore) {
  shared::DialogPlacement placement;
  ::RECT now{};
  ::GetWindowRect(hDlg, &now);
  placement.window = LayerRect(now);
  placement.shownBeforeInit = shownBefore;
  placement.shownAfterInit = ::IsWindowVisible(hDlg) != FALSE;
  placement.movedByInit = now.left != before.left || now.top != before.top;
  const ::HWND owner = ::GetWindow(hDlg, GW_OWNER);
  placement.owned = owner != nullptr;
  if (owner != nullptr) {
    placement.ownerEnabled = ::IsWindowEnabled(owner) != FALSE;
    placement.ownerShown = ::IsWindowVisible(owner) != FALSE && ::IsIconic(owner) == FALSE;
    ::RECT ownerRect{};
    ::GetWindowRect(owner, &ownerRect);
    placement.owner = LayerRect(ownerRect);
  }
  ::MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(owner != nullptr ? owner : hDlg, MONITOR_DEFAULTTOPRIMARY), &monitor);
  placement.workArea = LayerRect(monitor.rcWork);
  if (const std::optional<CRect> place = shared::CentredAfterInit(placement)) {
    ::SetWindowPos(hDlg, nullptr, place->left, place->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool MapHandles(const CWnd& object, UINT message) {
  for (const MessageMapEntry& entry : object.GetMessageMap()) {
    if (entry.message == message) return true;
  }
  return false;
}

}  // namespace

INT_PTR CALLBACK TemplateDialogProc(::HWND hDlg, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (dialog == nullptr) return TRUE;
    dialog->Attach(Handle(hDlg));
    if (const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(dialog->TemplateId()))) {
      FitTemplateLabels(hDlg, *dialogTemplate);
    }
    ::RECT before{};
    ::GetWindowRect(hDlg, &before);
    const bool shownBefore = ::IsWindowVisible(hDlg) != FALSE;
    const bool toolkitSetsFocus = dialog->OnInitDialog();
    if (::IsWindow(hDlg)) PlaceAfterInit(hDlg, before, shownBefore);
    // TRUE lets the dialog manager put the focus on the first control that takes it.
    return toolkitSetsFocus ? TRUE : FALSE;
  }
  CWnd* object = ObjectOf(hDlg);
  switch (message) {
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_CLOSE:
      // WM_CLOSE too: left to the dialog manager it would press Cancel, even in a dialog that
      // only the program may hide; the toolkit's routing decides.
      if (object == nullptr) return FALSE;
      object->RouteMessage(message, wParam, lParam);
      return TRUE;
    case WM_PAINT:
    case WM_ICONERASEBKGND:
      if (object == nullptr || !MapHandles(*object, message)) return FALSE;
      object->RouteMessage(message, wParam, lParam);
      return TRUE;
    case WM_SHOWWINDOW:
      // Heard before the window changes; the system then does the rest (owned windows).
      if (object != nullptr && MapHandles(*object, message)) object->RouteMessage(message, wParam, lParam);
      return FALSE;
    case WM_QUERYDRAGICON:
      if (object == nullptr || !MapHandles(*object, message)) return FALSE;
      return static_cast<INT_PTR>(object->RouteMessage(message, wParam, lParam));
    case WM_DESTROY:
      ::EnumChildWindows(hDlg, ForgetChildObject, 0);
      return FALSE;
    case WM_NCDESTROY:
      ForgetChildObject(hDlg, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace win32

namespace {

// Set on a modal dialog whose owner its run disabled, until the owner is enabled again.
constexpr const wchar_t* kDisabledOwnerProperty = L"Kestrel.DisabledOwner";

void EnableDisabledOwner(HWND hDialog) {
  const ::HWND native = Native(hDialog);
  if (::RemovePropW(native, kDisabledOwnerProperty) == nullptr) return;
  if (::HWND owner = ::GetWindow(native, GW_OWNER)) ::EnableWindow(owner, TRUE);
}

// Makes a dialog from the program's table, hidden unless its template says visible; its
// initialisation runs inside (WM_INITDIALOG). Null when the system could not make it.
HWND CreateFromTemplate(CDialog& dialog, const DialogTemplate& dialogTemplate, HWND owner) {
  const std::vector<::WORD> words = win32::BuildDialogTemplate(dialogTemplate);
  const ::HWND native =
      ::CreateDialogIndirectParamW(win32::Instance(), reinterpret_cast<const ::DLGTEMPLATE*>(words.data()),
                                   Native(owner), win32::TemplateDialogProc, reinterpret_cast<::LPARAM>(&dialog));
  return Handle(native);
}

}  // namespace

namespace shared {

// The button Enter presses, by the system dialog manager's rule: the focused push button when
// it holds the default look (the manager gives it that look while it has the focus), else the
// dialog's default id.
int DefaultButtonNow(const CDialog& dialog) {
  if (!IsWindow(dialog.m_hWnd)) return TemplateDefaultButtonId(dialog.TemplateId());
  const ::HWND native = Native(dialog.m_hWnd);
  const ::HWND focus = ::GetFocus();
  if (focus != nullptr && ::GetParent(focus) == native &&
      (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) {
    return ::GetDlgCtrlID(focus);
  }
  const ::LRESULT answer = ::SendMessageW(native, DM_GETDEFID, 0, 0);
  return HIWORD(answer) == DC_HASDEFID ? static_cast<int>(LOWORD(answer)) : 0;
}

}  // namespace shared

INT_PTR CDialog::DoModal() {
  const DialogTemplate* dialogTemplate = shared::TemplateForModalRun(*this);
  if (dialogTemplate == nullptr) return -1;
  const HWND owner = shared::DialogOwner(m_pParentWnd, this);
  m_bEnding = false;
  m_nEndCode = IDCANCEL;
  // The owner takes no input while the dialog runs; it gets it back before the dialog goes,
  // so that the system activates it again.
  const bool ownerDisabled = owner != nullptr && ::EnableWindow(Native(owner), FALSE) == FALSE;
  const HWND hWnd = CreateFromTemplate(*this, *dialogTemplate, owner);
  if (hWnd == nullptr) {
    if (ownerDisabled) ::EnableWindow(Native(owner), TRUE);
    return -1;
  }
  if (ownerDisabled) ::SetPropW(Native(hWnd), kDisabledOwnerProperty, reinterpret_cast<::HANDLE>(1));
  if (!m_bEnding && IsWindow(hWnd)) ShowWindow(SW_SHOW);  // a modal dialog is always shown
  win32::RunModalLoop([&] { return !m_bEnding && IsWindow(hWnd); });
  if (!m_bEnding && IsWindow(hWnd)) {
    TraceAppMsg("CDialog::DoModal: the modal loop ended on its own; ended as Cancel\n");
    m_nEndCode = IDCANCEL;
  }
  if (IsWindow(hWnd)) {
    EnableDisabledOwner(hWnd);
    ::DestroyWindow(Native(hWnd));
  } else if (ownerDisabled && IsWindow(owner)) {
    ::EnableWindow(Native(owner), TRUE);
  }
  return m_nEndCode;
}

bool CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  if (IsWindow(m_hWnd)) return false;  // this object has its window already
  m_nIDTemplate = nIDTemplate;
  m_pParentWnd = pParentWnd;
  const DialogTemplate* dialogTemplate = shared::TemplateNamed("CDialog::Create", nIDTemplate);
  if (dialogTemplate == nullptr) return false;
  m_bEnding = false;
  const HWND hWnd = CreateFromTemplate(*this, *dialogTemplate, shared::DialogOwner(pParentWnd, this));
  return hWnd != nullptr && IsWindow(hWnd);
}

void CDialog::EndDialog(int nResult) {
  m_bEnding = true;
  m_nEndCode = nResult;
  if (!IsWindow(m_hWnd)) return;
  // The owner first, so that the system activates it when the dialog disappears; the dialog
  // disappears at once, without WM_SHOWWINDOW, as the system's EndDialog does.
  EnableDisabledOwner(m_hWnd);
  ::SetWindowPos(Native(m_hWnd), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Wakes the modal loop when the end came from outside a message it dispatched.
  ::PostMessageW(Native(m_hWnd), WM_NULL, 0, 0);
}

}  // namespace platform
