// The wx backend's windows (internal). Each handle names one record of ours that points at
// the native wx window and holds what wx does not keep for us: the control's id and kind,
// the program's object, the dialog's owner and owned dialogs, the progress bar's 16-bit
// range and the items the program added to the window's menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/iconbndl.h>
#include <wx/window.h>

#include "platform/resources.h"
#include "platform/toolkit.h"
#include "platform/window_record.h"

namespace platform {

struct IconObject {
  int resourceId = 0;
  wxIconBundle bundle;
};

struct BackendWindow : WindowRecord {
  wxWindow* native = nullptr;
};

namespace wxbackend {

// The record a handle names, or null when it names no live window of ours.
BackendWindow* LiveWindow(HWND hWnd);
// The record of a native window, or null.
HWND HandleOf(const wxWindow* native);

// A new record for a native window (registered under both).
HWND RegisterWindow(BackendWindow::Kind kind, wxWindow* native, HWND parent);
// Destroys a window with the dialogs it owns and its controls; their objects are let go.
void DestroyWindowTree(HWND hWnd);

// Enables or disables a window; returns whether it was disabled before.
bool SetEnabled(BackendWindow& window, bool enable);

}  // namespace wxbackend
}  // namespace platform
