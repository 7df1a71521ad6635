// The headless backend's windows: plain objects in memory that hold what a real window
// would show (text, visibility, enabled state, entries, range, menu, icons) and count what
// would be drawn. Internal to the backend; tests read windows through inspect.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/inspect.h"
#include "platform/resources.h"
#include "platform/toolkit.h"
#include "platform/window_record.h"

namespace platform {

struct IconObject {
  int resourceId;
};

struct BackendWindow : WindowRecord {
  std::wstring text;
  bool visible = false;
  bool enabled = true;
  bool iconic = false;
  int left = 0;                                   // place on the screen (a dialog's); no frame:
  int top = 0;                                    // the window is its client area
  int width = 0;                                  // client size in pixels
  int height = 0;
  int repaints = 0;

  std::vector<std::wstring> entries;              // combo box
  int selection = -1;

  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  std::vector<headless::DrawCall> drawCalls;
};

namespace headless {

// The window a handle names, or null when the handle names no live window of ours.
BackendWindow* LiveWindow(HWND hWnd);

// Makes a dialog and its controls from a template, the dialog hidden.
HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner);
// Adds a control to a dialog at run time; size in pixels. Null when the dialog is not there.
HWND CreateControlWindow(HWND dialog, ControlKind kind, int id, int width, int height, bool visible);
// Destroys a window with the dialogs it owns and its controls; their objects are let go.
void DestroyWindowTree(HWND hWnd);

// Every live dialog made from a template, oldest first.
std::vector<HWND> LiveDialogs(int templateId);

// The screen's work area: the size the GUI tests' screen has.
constexpr RECT kWorkArea{0, 0, 1024, 768};

// Dialog units to pixels with the fixed base units of this backend (7 x 15 pixels, those of
// a 9-point system font at 96 dpi): x * 7 / 4, y * 15 / 8, rounded.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// The text a window shows: a drop-down list's is its selected entry (empty with none).
std::wstring DisplayedText(const BackendWindow& window);

// True when the window and every window it sits in are shown (as IsWindowVisible).
bool IsShownOnScreen(const BackendWindow& window);

}  // namespace headless
}  // namespace platform
