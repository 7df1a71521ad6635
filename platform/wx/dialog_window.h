// Native dialogs and controls made from the program's templates (internal).
#pragma once

#include <wx/gdicmn.h>

#include "platform/wx/window.h"

namespace platform::wxbackend {

// Makes a dialog and its controls from a template, hidden, owned by the given window (none:
// a window of its own with a taskbar button). Null when wx could not make it.
HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner);

// Adds a control to a dialog at run time, at a place and size in pixels.
HWND CreateControlWindow(HWND dialog, ControlKind kind, int id, const wxRect& pixels, bool visible);

// Text fit of left-aligned labels (shared::RoomForLabel): a label of a template, and a label
// whose text the program has just set (nothing for any other window).
void FitLabel(const BackendWindow& label, const DialogTemplate& dialogTemplate, std::size_t index);
void FitLabelToItsText(const BackendWindow& label);

// Shows a progress bar's position inside its range on the native gauge.
void ShowProgress(const BackendWindow& bar);

}  // namespace platform::wxbackend
