// The user's actions on the headless windows.
#include "platform/headless/actions.h"

#include <algorithm>

#include "platform/headless/message_queue.h"
#include "platform/headless/window.h"

namespace platform::headless {
namespace {

// The dialog a window belongs to (itself for a dialog).
BackendWindow* DialogOf(BackendWindow& window) {
  // Null when the window has no live parent; TakesInput then judges by the window alone.
  return window.kind == BackendWindow::Kind::Dialog ? &window : LiveWindow(window.parent);
}

// Whether the user can reach a window with the mouse or the keyboard just now.
bool TakesInput(BackendWindow& window) {
  // Both levels count: an enabled button still cannot be reached while its dialog is disabled or
  // minimised.
  if (!IsShownOnScreen(window) || !window.enabled) return false;
  BackendWindow* dialog = DialogOf(window);
  return dialog == nullptr || (dialog->enabled && !dialog->iconic);
}

// Pending messages are dispatched before this returns, so a handler may already have destroyed the
// window: callers must not use their window pointers afterwards. The result is always true and
// says only that the action was possible, not what the handler made of it.
bool Deliver(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  RouteInputMessage(MSG{hWnd, message, wParam, lParam});
  DispatchPendingMessages();
  return true;
}

// The id goes in the low word and the notification code in the high word, as WM_COMMAND carries
// them.
WPARAM Command(int id, UINT code) { return MakeWParam(static_cast<unsigned>(id), code); }

bool IsButton(const BackendWindow& control) {
  return control.control == ControlKind::PushButton || control.control == ControlKind::DefPushButton;
}

// A dialog, shown, that can take a system command.
BackendWindow* ShownDialog(HWND hDlg) {
  // Being enabled is not asked for here; PressCloseBox checks that itself, while Minimise and
  // Restore do without it.
  BackendWindow* dialog = LiveWindow(hDlg);
  if (dialog == nullptr || dialog->kind != BackendWindow::Kind::Dialog || !dialog->visible) return nullptr;
  return dialog;
}

}  // namespace

bool ClickButton(HWND hDlg, int buttonId) {
  const HWND hButton = GetDlgItem(hDlg, buttonId);
  BackendWindow* button = LiveWindow(hButton);
  if (button == nullptr || !IsButton(*button) || !TakesInput(*button)) return false;
  return Deliver(hDlg, WM_COMMAND, Command(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(hButton));
}

bool SelectComboEntry(HWND hDlg, int comboId, int index) {
  const HWND hCombo = GetDlgItem(hDlg, comboId);
  BackendWindow* combo = LiveWindow(hCombo);
  if (combo == nullptr || combo->control != ControlKind::DropListCombo || !TakesInput(*combo)) return false;
  if (index < 0 || index >= static_cast<int>(combo->entries.size())) return false;
  // Set before the message goes out, so that a handler asking for the selection finds the new one.
  // Choosing the entry already selected notifies as well.
  combo->selection = index;
  return Deliver(hDlg, WM_COMMAND, Command(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
}

bool PressKey(HWND hWnd, WPARAM virtualKey) {
  BackendWindow* window = LiveWindow(hWnd);
  if (window == nullptr || !TakesInput(*window)) return false;
  return Deliver(hWnd, WM_KEYDOWN, virtualKey, 0);
}

bool ChooseSystemMenuCommand(HWND hWnd, UINT commandId) {
  BackendWindow* window = LiveWindow(hWnd);
  // Unlike TakesInput, this does not ask whether the window is minimised.
  if (window == nullptr || !window->hasSystemMenu || !IsShownOnScreen(*window) || !window->enabled) return false;
  const auto& items = window->systemMenu;
  const bool listed = std::any_of(items.begin(), items.end(), [commandId](const MenuItem& item) {
    // A separator is never a match, even when its id equals the command asked for.
    return (item.flags & MF_SEPARATOR) == 0 && item.id == commandId;
  });
  if (!listed) return false;
  return Deliver(hWnd, WM_SYSCOMMAND, commandId, 0);
}

bool PressCloseBox(HWND hDlg) {
  BackendWindow* dialog = ShownDialog(hDlg);
  if (dialog == nullptr || !dialog->hasSystemMenu || !dialog->enabled) return false;
  return Deliver(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool Minimise(HWND hDlg) {
  BackendWindow* dialog = ShownDialog(hDlg);
  // The iconic flag is only read here and in Restore; changing it is left to the handling of the
  // message.
  if (dialog == nullptr || dialog->iconic) return false;
  return Deliver(hDlg, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

bool Restore(HWND hDlg) {
  BackendWindow* dialog = ShownDialog(hDlg);
  if (dialog == nullptr || !dialog->iconic) return false;
  return Deliver(hDlg, WM_SYSCOMMAND, SC_RESTORE, 0);
}

}  // namespace platform::headless
