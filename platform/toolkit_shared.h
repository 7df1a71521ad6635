// What every toolkit backend does the same way (internal to platform/): the owner a dialog
// gets, the trace line for a missing template, the message filter of PeekMessageW and the
// default push button of a template.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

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

// Delivers a message the program's own pump took from the queue, as DispatchMessageW does: to
// the target's message map and default handling only, never to PreTranslateMessage (that is
// the modal loop's step, RouteInputMessage). Returns the handler's result.
LRESULT RouteDispatched(const MSG& msg);

// Whether the dialog made from a template has a system menu (and with it a close box). A
// dialog without one is shown and hidden by the program alone.
bool TemplateHasSystemMenu(UINT templateId);

// Where a dialog window stands, as the toolkit places it (rectangles in screen pixels).
struct DialogPlacement {
  bool shownBeforeInit = false;   // its template makes it visible
  bool shownAfterInit = false;    // its initialisation showed it
  bool movedByInit = false;       // its initialisation moved it
  bool owned = false;
  bool ownerEnabled = false;
  bool ownerShown = false;        // visible and not minimised
  CRect window;                   // the dialog's window now
  CRect owner;                    // its owner's window
  CRect workArea;                 // the work area of the screen it is on
};

// Where a dialog made from a template first appears: a template that asks to be centred is
// centred in the work area; any other stands at the top left of its owner's client area
// (of the work area when it has no owner), as the system's dialog manager places it.
CRect PlaceAtCreation(std::uint32_t templateStyle, int width, int height, const RECT& ownerClient,
                      bool owned, const RECT& workArea);

// The toolkit's placement after a dialog's initialisation: a dialog that was hidden before
// and after it, that it did not move, and that has no owner or a disabled one (a modal dialog)
// is centred on its owner, or on the work area when it has no owner or the owner is hidden or
// minimised, and is kept inside the work area. Any other dialog stays where it is (nullopt).
std::optional<CRect> CentredAfterInit(const DialogPlacement& placement);

// Text fit of left-aligned labels. A template's controls stay where it puts them; a label
// whose text is wider than its template width (the progress dialog's mode texts, or any text
// in a wider font than the one the template was laid out for) takes room that no other
// control uses: first to the right along its own line, up to a small gap before the next
// control on that line (or the dialog's right margin); a text still too wide for that breaks
// at blanks onto further lines, downwards into the room above the next control below. It
// never covers another control, and never shrinks below its template size.
struct LabelRoom {
  int cx;   // dialog units, from the label's own left and top
  int cy;
};
// The room of the label at `index` of a template; nullopt for a control that is not a
// left-aligned label. Controls hidden by the template do not count: they are never seen.
std::optional<LabelRoom> RoomForLabel(const DialogTemplate& dialogTemplate, std::size_t index);
// The template control of a dialog with a control id (the first of that id), or null.
const ControlTemplate* TemplateControl(UINT templateId, int id, std::size_t* index = nullptr);

struct PixelSize {
  int cx;
  int cy;
};
// The size, in pixels, a label takes for its text, given its template size and room in
// pixels, the extent of the text on one line, and the height of the text broken to a width.
PixelSize FittedLabelSize(PixelSize templateSize, PixelSize room, PixelSize oneLine,
                          const std::function<int(int width)>& wrappedHeight);

// The id of the push button that Enter presses in a dialog just now; 0 when it has none. On a
// backend whose dialog manager moves the default to the focused button this asks the system;
// elsewhere it is the default push button of the dialog's template.
int DefaultButtonNow(const CDialog& dialog);

// The default push button of a dialog template; 0 when it has none.
int TemplateDefaultButtonId(UINT templateId);

}  // namespace platform::shared
