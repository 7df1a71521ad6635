// What can be read of a headless window: by the tests, and by a front end that shows the
// program's windows in its own way. A handle that names no live window reads as empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "platform/window_record.h"

namespace platform::headless {

using MenuItem = platform::MenuItem;

struct DrawCall {
  int x;
  int y;
  HICON icon;
};

struct ProgressState {
  int lower = 0;
  int upper = 0;
  int position = 0;
};

bool WindowExists(HWND hWnd);
std::wstring WindowText(HWND hWnd);       // a drop-down list's: its selected entry
bool IsShown(HWND hWnd);                   // the window's own visibility
bool IsEnabled(HWND hWnd);
bool IsMinimised(HWND hWnd);
int RepaintCount(HWND hWnd);
CRect ScreenRect(HWND hWnd);               // a dialog's place on the screen

// A dialog's controls of an id: the first one (the template's), or all, in the order made.
HWND FindControl(HWND hDlg, int id);
std::vector<HWND> FindControls(HWND hDlg, int id);
// The live dialogs made from a template, oldest first.
std::vector<HWND> FindDialogs(int templateId);

std::vector<std::wstring> ComboEntries(HWND hCombo);
int ComboSelection(HWND hCombo);           // -1: none
ProgressState ProgressOf(HWND hBar);

bool HasSystemMenu(HWND hWnd);
std::vector<MenuItem> SystemMenuItems(HWND hWnd);

HICON BigIcon(HWND hWnd);
HICON SmallIcon(HWND hWnd);
int IconResourceId(HICON hIcon);           // the resource an icon was loaded from; 0 for none
std::vector<DrawCall> DrawCalls(HWND hWnd);

// What the application asked for at start-up (InitCommonControlsEx, CShellManager, ...), in order.
const std::vector<std::string>& StartupCalls();

std::size_t PendingMessageCount();

// The window records the backend holds: one for each live window, none for a destroyed one.
std::size_t WindowRecordCount();

}  // namespace platform::headless
