// What the user can do to the headless windows. Each action arrives as the user's input
// does: through PreTranslateMessage and the message map (RouteInputMessage), and afterwards
// the messages it caused to be posted are routed, as a modal loop would.
//
// Each returns true when the action reached the window, false when the user could not have
// done it: the window is gone or not on screen, it (or its dialog) is disabled or minimised,
// or it has no such control, entry or command. The program itself is never so limited.
#pragma once

#include "platform/toolkit.h"

namespace platform::headless {

// Clicks a push button of a dialog (the first control of that id).
bool ClickButton(HWND hDlg, int buttonId);
// Picks an entry of a drop-down list; the dialog hears CBN_SELCHANGE.
bool SelectComboEntry(HWND hDlg, int comboId, int index);
// Presses a key in a dialog or one of its controls (WM_KEYDOWN).
bool PressKey(HWND hWnd, WPARAM virtualKey);
// Chooses an item of a window's system menu (WM_SYSCOMMAND with its id).
bool ChooseSystemMenuCommand(HWND hWnd, UINT commandId);
// The close box in a dialog's caption (WM_SYSCOMMAND SC_CLOSE); only with a system menu.
bool PressCloseBox(HWND hDlg);
// Minimises / restores a dialog, as from the task bar (WM_SYSCOMMAND SC_MINIMIZE / SC_RESTORE).
bool Minimise(HWND hDlg);
bool Restore(HWND hDlg);

inline bool ClickButton(CWnd& dialog, int buttonId) { return ClickButton(dialog.m_hWnd, buttonId); }
inline bool SelectComboEntry(CWnd& dialog, int comboId, int index) {
  return SelectComboEntry(dialog.m_hWnd, comboId, index);
}
inline bool PressKey(CWnd& window, WPARAM virtualKey) { return PressKey(window.m_hWnd, virtualKey); }
inline bool ChooseSystemMenuCommand(CWnd& window, UINT commandId) {
  return ChooseSystemMenuCommand(window.m_hWnd, commandId);
}
inline bool PressCloseBox(CWnd& dialog) { return PressCloseBox(dialog.m_hWnd); }
inline bool Minimise(CWnd& dialog) { return Minimise(dialog.m_hWnd); }
inline bool Restore(CWnd& dialog) { return Restore(dialog.m_hWnd); }

}  // namespace platform::headless
