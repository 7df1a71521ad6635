// Making, finding and destroying the headless windows (their records: window_registry.h).
#include "platform/headless/window.h"

#include <algorithm>
#include <memory>

#include "platform/headless/message_queue.h"
#include "platform/headless/observer.h"
#include "platform/toolkit_shared.h"
#include "platform/window_registry.h"

namespace platform::headless {
namespace {

// Made on first use and never destroyed: the program's objects of static storage (the
// application object and its windows) are destroyed after anything made later, at the
// process's exit, and still ask the registry about their windows then.
WindowRegistry<BackendWindow>& Registry() {
  static auto* const registry = new WindowRegistry<BackendWindow>();
  return *registry;
}

// The commands every system menu starts with (the ones this backend acts on).
std::vector<MenuItem> StandardSystemMenu(std::uint32_t dialogStyle) {
  std::vector<MenuItem> items;
  if ((dialogStyle & DS_MINIMIZEBOX) != 0) {
    items.push_back({MF_STRING, SC_RESTORE, L"Restore"});
    items.push_back({MF_STRING, SC_MINIMIZE, L"Minimize"});
  }
  items.push_back({MF_STRING, SC_CLOSE, L"Close"});
  return items;
}

}  // namespace

// Adding half the divisor first turns the truncating division into rounding: 50 units are 350 + 2
// = 352, and 352 / 4 is 88 pixels for an exact 87.5. Truncation goes toward zero, so this rounds
// properly only for sizes of zero or more.
int DialogUnitsToPixelsX(int units) { return (units * 7 + 2) / 4; }
int DialogUnitsToPixelsY(int units) { return (units * 15 + 4) / 8; }

BackendWindow* LiveWindow(HWND hWnd) { return Registry().Live(hWnd); }

// Fills in the dialog's own record before making the controls, since each control looks its dialog
// up by handle and adds itself to the dialog's children. A null or dead owner is no error: the
// dialog then has no parent and is placed without one.
HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner) {
  // Add hands back the handle together with a reference into the registry, so the assignments
  // below change the stored record itself.
  const auto [hDialog, dialog] = Registry().Add();
  dialog.kind = BackendWindow::Kind::Dialog;
  dialog.id = dialogTemplate.id;
  dialog.style = dialogTemplate.style;
  dialog.text = dialogTemplate.caption != nullptr ? dialogTemplate.caption : L"";
  dialog.visible = false;  // shown after initialisation, when at all
  dialog.width = DialogUnitsToPixelsX(dialogTemplate.cx);
  dialog.height = DialogUnitsToPixelsY(dialogTemplate.cy);
  dialog.hasSystemMenu = (dialogTemplate.style & DS_SYSMENU) != 0;
  if (dialog.hasSystemMenu) dialog.systemMenu = StandardSystemMenu(dialogTemplate.style);
  BackendWindow* ownerWindow = LiveWindow(owner);
  if (ownerWindow != nullptr) {
    dialog.parent = owner;
    // The link is kept on both sides: this list is what lets the owner's destruction take the
    // dialog along.
    ownerWindow->owned.push_back(hDialog);
  }
  // Only the owner's top left corner is passed on; right and bottom stay 0, so the placement must
  // not count on the owner's size.
  const RECT ownerClient = ownerWindow != nullptr ? RECT{ownerWindow->left, ownerWindow->top, 0, 0} : RECT{};
  const CRect place = shared::PlaceAtCreation(dialogTemplate.style, dialog.width, dialog.height, ownerClient,
                                              ownerWindow != nullptr, kWorkArea);
  dialog.left = static_cast<int>(place.left);
  dialog.top = static_cast<int>(place.top);
  for (const ControlTemplate& control : dialogTemplate.controls) {
    // The dialog was added above and is live, so the handle is not null here and can be looked up
    // at once.
    BackendWindow& made = *LiveWindow(CreateControlWindow(hDialog, control.kind, control.id,
                                                          DialogUnitsToPixelsX(control.cx),
                                                          DialogUnitsToPixelsY(control.cy),
                                                          (control.style & CS_HIDDEN) == 0));
    made.style = control.style;
    made.enabled = (control.style & CS_DISABLED) == 0;
    // An icon's template text is not taken over, so its record keeps an empty text.
    if (control.kind != ControlKind::Icon && control.text != nullptr) made.text = control.text;
  }
  return hDialog;
}

// The parent's record is found before Add and used after it, so the registry must not move
// existing records when it grows.
HWND CreateControlWindow(HWND dialog, ControlKind kind, int id, int width, int height, bool visible) {
  BackendWindow* parent = LiveWindow(dialog);
  if (parent == nullptr) return nullptr;  // a control lives in a dialog, and goes with it
  const auto [hControl, control] = Registry().Add();
  control.kind = BackendWindow::Kind::Control;
  control.control = kind;
  control.id = id;
  control.visible = visible;
  control.width = width;
  control.height = height;
  control.parent = dialog;
  parent->children.push_back(hControl);
  return hControl;
}

// Works depth first through the registry's callback: owned dialogs go with everything below them,
// then the controls. The loops run over copies of the lists, so a change to the originals during
// the nested calls cannot upset them.
void DestroyWindowTree(HWND hWnd) {
  Registry().Retire(
      hWnd,
      [](BackendWindow& below) {
        for (HWND owned : std::vector<HWND>(below.owned)) DestroyWindowTree(owned);
        for (HWND child : std::vector<HWND>(below.children)) DestroyWindowTree(child);
      },
      DiscardMessagesFor);
}

std::vector<HWND> LiveDialogs(int templateId) {
  std::vector<HWND> dialogs;
  for (HWND hWnd : Registry().LiveHandles()) {
    const BackendWindow& window = *LiveWindow(hWnd);
    // The kind is checked as well as the number, because a control's id may equal a template's id.
    if (window.kind == BackendWindow::Kind::Dialog && window.id == templateId) dialogs.push_back(hWnd);
  }
  return dialogs;
}

std::size_t WindowRecordCount() { return Registry().Count(); }

std::wstring DisplayedText(const BackendWindow& window) {
  if (window.kind == BackendWindow::Kind::Control && window.control == ControlKind::DropListCombo) {
    // A selection of zero or more must be a valid index into the entries, as it is not checked
    // here. With entries A and B, selection 1 shows B and -1 shows nothing.
    return window.selection >= 0 ? window.entries[static_cast<std::size_t>(window.selection)] : std::wstring();
  }
  return window.text;
}

// A control needs its own flag and its dialog's; the recursion ends at the dialog, whose flag
// alone decides. A control whose dialog is gone is not shown.
bool IsShownOnScreen(const BackendWindow& window) {
  if (!window.alive || !window.visible) return false;
  // A control is seen only while its dialog is; a dialog's owner does not matter.
  if (window.kind == BackendWindow::Kind::Control && window.parent != nullptr) {
    const BackendWindow* dialog = LiveWindow(window.parent);
    return dialog != nullptr && IsShownOnScreen(*dialog);
  }
  return true;
}

}  // namespace platform::headless

namespace platform::records {

WindowRecord* LiveRecord(HWND hWnd) { return headless::LiveWindow(hWnd); }

HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner) {
  return headless::CreateDialogWindow(dialogTemplate, owner);
}

void DestroyWindowTree(HWND hWnd) { headless::DestroyWindowTree(hWnd); }

void ShowProgress(HWND) {}  // tests read the record itself

// Returns the state before the call, as EnableWindow does: disabling an enabled window twice gives
// false, then true. A dead handle also gives false.
bool SetEnabled(HWND hWnd, bool enable) {
  BackendWindow* window = headless::LiveWindow(hWnd);
  if (window == nullptr) return false;
  const bool wasDisabled = !window->enabled;
  window->enabled = enable;
  return wasDisabled;
}

// Looks at the window's own flag only, so a visible control in a hidden dialog counts as shown
// here, though not in IsShownOnScreen.
bool IsShown(HWND hWnd) {
  const BackendWindow* window = headless::LiveWindow(hWnd);
  return window != nullptr && window->visible;
}

void SetShown(HWND hWnd, bool show) {
  if (BackendWindow* window = headless::LiveWindow(hWnd)) {
    // The flag changes before the observer is told, so an observer that reads the window sees the
    // new state. It is told even when the state was the same already.
    window->visible = show;
    headless::CurrentObserver().OnShowWindow(hWnd, show);
  }
}

bool IsMinimised(HWND hWnd) {
  const BackendWindow* window = headless::LiveWindow(hWnd);
  return window != nullptr && window->iconic;
}

CRect WindowRect(HWND hWnd) {
  const BackendWindow* window = headless::LiveWindow(hWnd);
  if (window == nullptr) return CRect();
  // Right and bottom lie just past the window: one at 100, 50 of size 200 x 80 gives 100, 50, 300,
  // 130.
  return CRect(window->left, window->top, window->left + window->width, window->top + window->height);
}

void MoveWindowTo(HWND hWnd, long left, long top) {
  if (BackendWindow* window = headless::LiveWindow(hWnd)) {
    window->left = static_cast<int>(left);
    window->top = static_cast<int>(top);
  }
}

CRect WorkArea(HWND) {
  const RECT& area = headless::kWorkArea;
  return CRect(area.left, area.top, area.right, area.bottom);
}

}  // namespace platform::records
