// What every toolkit backend does the same way (internal to platform/): the owner a dialog
// gets, the trace line for a missing template, and the message filter of PeekMessageW.
#pragma once

#include "platform/toolkit.h"

namespace platform::shared {

// A dialog's owner: the window given, else the program's main window (never the dialog
// itself, which is the main window while the main dialog runs).
HWND DialogOwner(CWnd* pParentWnd, const CWnd* self);

void TraceNoDialogTemplate(const char* what, UINT id);

// Whether a queued message passes PeekMessageW's window and message-range filter.
bool MessagePassesFilter(const MSG& msg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);

}  // namespace platform::shared
