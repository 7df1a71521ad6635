// What every toolkit backend does the same way (internal to platform/): the owner a dialog
// gets, the trace line for a missing template, the message filter of PeekMessageW and the
// default push button of a template.
#pragma once

#include "platform/toolkit.h"

namespace platform::shared {

// A dialog's owner: the window given, else the program's main window (never the dialog
// itself, which is the main window while the main dialog runs).
HWND DialogOwner(CWnd* pParentWnd, const CWnd* self);

// The template of a dialog window about to be made; null, with a trace line naming the
// caller, when the program has no such template.
const DialogTemplate* TemplateNamed(const char* what, UINT id);
// The template a modal run of the dialog starts from; null (traced) when there is none or the
// dialog's window is open already.
const DialogTemplate* TemplateForModalRun(const CDialog& dialog);

// Whether a queued message passes PeekMessageW's window and message-range filter.
bool MessagePassesFilter(const MSG& msg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);

// Offers an input message to PreTranslateMessage of every window object from its target up to
// the target's dialog; true when one of them consumed it.
bool PreTranslateInput(MSG& msg);

// The id of the push button that Enter presses in a dialog just now; 0 when it has none. On a
// backend whose dialog manager moves the default to the focused button this asks the system;
// elsewhere it is the default push button of the dialog's template.
int DefaultButtonNow(const CDialog& dialog);

// The default push button of a dialog template; 0 when it has none.
int TemplateDefaultButtonId(UINT templateId);

}  // namespace platform::shared
