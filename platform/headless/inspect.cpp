// Reading the headless windows.
#include "platform/headless/inspect.h"

#include "platform/headless/window.h"

namespace platform::headless {

bool WindowExists(HWND hWnd) { return LiveWindow(hWnd) != nullptr; }

// Uses the same DisplayedText as CWnd::GetWindowText, so a test reads what the program itself
// would read.
std::wstring WindowText(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr ? DisplayedText(*window) : std::wstring();
}

// Reads the window's own flag alone, whereas CWnd::IsWindowVisible asks IsShownOnScreen.
bool IsShown(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr && window->visible;
}

bool IsEnabled(HWND hWnd) { return IsWindowEnabled(hWnd); }

CRect ScreenRect(HWND hWnd) { return records::WindowRect(hWnd); }

bool IsMinimised(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr && window->iconic;
}

// CWnd::RedrawWindow raises the count before it routes WM_PAINT, so a paint handler that reads it
// finds its own repaint included. Redrawing a window that is not shown on screen adds nothing.
int RepaintCount(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr ? window->repaints : 0;
}

HWND FindControl(HWND hDlg, int id) { return GetDlgItem(hDlg, id); }

// Looks at the dialog's direct children only and passes over handles that are no longer live. An
// unknown id and a dead dialog both give an empty list.
std::vector<HWND> FindControls(HWND hDlg, int id) {
  std::vector<HWND> found;
  if (const BackendWindow* dialog = LiveWindow(hDlg)) {
    for (HWND child : dialog->children) {
      const BackendWindow* control = LiveWindow(child);
      if (control != nullptr && control->id == id) found.push_back(child);
    }
  }
  return found;
}

std::vector<HWND> FindDialogs(int templateId) { return LiveDialogs(templateId); }

// The result is a copy, so it does not follow entries added or cleared later.
std::vector<std::wstring> ComboEntries(HWND hCombo) {
  const BackendWindow* combo = LiveWindow(hCombo);
  return combo != nullptr ? combo->entries : std::vector<std::wstring>();
}

// A dead handle and a list with nothing selected both read as -1; WindowExists tells them apart.
int ComboSelection(HWND hCombo) {
  const BackendWindow* combo = LiveWindow(hCombo);
  return combo != nullptr ? combo->selection : -1;
}

// A dead bar reads as 0, 0, 0, the defaults of ProgressState.
ProgressState ProgressOf(HWND hBar) {
  const BackendWindow* bar = LiveWindow(hBar);
  if (bar == nullptr) return ProgressState{};
  return ProgressState{bar->rangeLower, bar->rangeUpper, bar->position};
}

bool HasSystemMenu(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr && window->hasSystemMenu;
}

std::vector<MenuItem> SystemMenuItems(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr ? window->systemMenu : std::vector<MenuItem>();
}

HICON BigIcon(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr ? window->bigIcon : nullptr;
}

HICON SmallIcon(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr ? window->smallIcon : nullptr;
}

// CPaintDC::DrawIcon drops the oldest call once 1000 are held, so after 1001 drawings the list has
// 1000 entries and starts with the second. Its size is therefore no total of what was drawn.
std::vector<DrawCall> DrawCalls(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  return window != nullptr ? window->drawCalls : std::vector<DrawCall>();
}

}  // namespace platform::headless
