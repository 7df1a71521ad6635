// How a message reaches its handler, the same on every backend: an input message passes the
// PreTranslateMessage of its window objects first, then a message goes through the message
// map of the window's class, and what the map leaves goes to the default handling (the
// dialog's Enter / Escape / close / OK / Cancel behaviour, then the backend's own).
#include "platform/toolkit_shared.h"

namespace platform {
namespace {

bool EntryMatches(const MessageMapEntry& entry, UINT message, WPARAM wParam) {
  if (entry.message != message) return false;
  if (message != WM_COMMAND) return true;
  // Ids travel in the low word of wParam, so compare them as 16-bit values too.
  return (static_cast<unsigned>(entry.id) & 0xFFFFu) == LowWord(wParam) &&
         entry.code == HighWord(wParam);
}

LPARAM HandleParam(HWND hWnd) { return reinterpret_cast<LPARAM>(hWnd); }

}  // namespace

// ---------------------------------------------------------------------------------------
// CWnd

const MessageMap& CWnd::GetMessageMap() const {
  static const MessageMap kEmpty;
  return kEmpty;
}

bool CWnd::PreTranslateMessage(MSG*) { return false; }

LRESULT CWnd::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageMapEntry& entry : GetMessageMap()) {
    // The handler may destroy the window or this object: nothing here touches them after it.
    if (EntryMatches(entry, message, wParam)) return entry.handler(*this, wParam, lParam);
  }
  return DefaultHandling(message, wParam, lParam);
}

LRESULT CWnd::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  // The low four bits of a system command are the toolkit's own; the command is the rest.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0u) == SC_CLOSE) return SendMessage(WM_CLOSE);
  return DefWindowProc(message, wParam, lParam);
}

void CWnd::OnShowWindow(bool bShow, UINT nStatus) {
  DefWindowProc(WM_SHOWWINDOW, bShow ? 1 : 0, static_cast<LPARAM>(nStatus));
}

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

void CWnd::OnSysCommand(UINT nID, LPARAM lParam) { DefaultHandling(WM_SYSCOMMAND, nID, lParam); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(m_hWnd)) return 0;
  return RouteMessage(message, wParam, lParam);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(m_hWnd, message, wParam, lParam);
}

bool shared::PreTranslateInput(MSG& msg) {
  // Every window object from the target up to its dialog may take the message first.
  for (HWND hWnd = msg.hwnd; hWnd != nullptr; hWnd = GetParent(hWnd)) {
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    if (pWnd != nullptr && pWnd->PreTranslateMessage(&msg)) return true;
    if (dynamic_cast<CDialog*>(pWnd) != nullptr) break;
  }
  return false;
}

LRESULT shared::RouteDispatched(const MSG& msg) {
  // DispatchMessageW hands a message to its window's procedure and nothing else: keys taken by
  // the program's own pump reach no PreTranslateMessage (and so no dialog's Enter or Escape).
  CWnd* target = IsWindow(msg.hwnd) ? CWnd::FromHandle(msg.hwnd) : nullptr;
  return target != nullptr ? target->RouteMessage(msg.message, msg.wParam, msg.lParam) : 0;
}

LRESULT RouteInputMessage(const MSG& message) {
  if (!IsWindow(message.hwnd)) return 0;
  MSG msg = message;
  if (shared::PreTranslateInput(msg)) return 0;
  // Pre-translation may have closed the window.
  CWnd* target = IsWindow(msg.hwnd) ? CWnd::FromHandle(msg.hwnd) : nullptr;
  return target != nullptr ? target->RouteMessage(msg.message, msg.wParam, msg.lParam) : 0;
}

// ---------------------------------------------------------------------------------------
// CDialog: what the system's dialog manager does with keys and commands.

bool CDialog::PreTranslateMessage(MSG* pMsg) {
  if (pMsg == nullptr || pMsg->message != WM_KEYDOWN || !IsWindow(m_hWnd)) return false;
  if (pMsg->wParam == VK_ESCAPE) {
    SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), HandleParam(GetDlgItem(m_hWnd, IDCANCEL)));
    return true;
  }
  if (pMsg->wParam == VK_RETURN) {
    const int defaultId = shared::DefaultButtonNow(*this);
    HWND defaultButton = defaultId != 0 ? GetDlgItem(m_hWnd, defaultId) : nullptr;
    if (defaultButton != nullptr) {
      // A disabled default button makes Enter do nothing; the key is still used up.
      if (platform::IsWindowEnabled(defaultButton)) {
        SendMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(defaultId), BN_CLICKED),
                    HandleParam(defaultButton));
      }
    } else {
      SendMessage(WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), HandleParam(GetDlgItem(m_hWnd, IDOK)));
    }
    return true;
  }
  return false;
}

LRESULT CDialog::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    if (HighWord(wParam) == BN_CLICKED && LowWord(wParam) == IDOK) {
      OnOK();
      return 0;
    }
    if (HighWord(wParam) == BN_CLICKED && LowWord(wParam) == IDCANCEL) {
      OnCancel();
      return 0;
    }
    // A command the dialog does not know is the application's (Help, for one).
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->RouteMessage(message, wParam, lParam) : 0;
  }
  if (message == WM_CLOSE) {
    // A dialog without a system menu has no close box either: only the program hides it, so a
    // close that comes anyway (Alt+F4, another program's WM_CLOSE) does nothing to it.
    if (!shared::TemplateHasSystemMenu(TemplateId())) return 0;
    // Closing is Cancel, unless the dialog has a Cancel button that is disabled just now.
    HWND cancel = GetDlgItem(m_hWnd, IDCANCEL);
    if (cancel == nullptr || platform::IsWindowEnabled(cancel)) {
      SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), HandleParam(cancel));
    }
    return 0;
  }
  return CWnd::DefaultHandling(message, wParam, lParam);
}

}  // namespace platform
