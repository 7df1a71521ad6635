// Making, finding and destroying the headless windows.
//
// A destroyed window's object is kept (emptied) for the life of the process, so that its
// handle is never handed out again: a stale handle can only ever name a dead window, never
// another live one.
#include "platform/headless/window.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/headless/message_queue.h"
#include "platform/headless/observer.h"
#include "platform/toolkit_shared.h"

namespace platform::headless {
namespace {

struct WindowRegistry {
  std::vector<std::unique_ptr<WindowObject>> windows;
  std::unordered_set<const WindowObject*> known;
};

WindowRegistry& Registry() {
  static WindowRegistry registry;
  return registry;
}

WindowObject& NewWindow() {
  WindowRegistry& registry = Registry();
  registry.windows.push_back(std::make_unique<WindowObject>());
  WindowObject& window = *registry.windows.back();
  registry.known.insert(&window);
  return window;
}

void Unlink(std::vector<HWND>& list, HWND hWnd) {
  list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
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

int DialogUnitsToPixelsX(int units) { return (units * 7 + 2) / 4; }
int DialogUnitsToPixelsY(int units) { return (units * 15 + 4) / 8; }

WindowObject* LiveWindow(HWND hWnd) {
  if (hWnd == nullptr || Registry().known.count(hWnd) == 0) return nullptr;
  return hWnd->alive ? hWnd : nullptr;
}

HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner) {
  WindowObject& dialog = NewWindow();
  dialog.kind = WindowObject::Kind::Dialog;
  dialog.id = dialogTemplate.id;
  dialog.style = dialogTemplate.style;
  dialog.text = dialogTemplate.caption != nullptr ? dialogTemplate.caption : L"";
  dialog.visible = false;  // shown after initialisation, when at all
  dialog.width = DialogUnitsToPixelsX(dialogTemplate.cx);
  dialog.height = DialogUnitsToPixelsY(dialogTemplate.cy);
  dialog.hasSystemMenu = (dialogTemplate.style & DS_SYSMENU) != 0;
  if (dialog.hasSystemMenu) dialog.systemMenu = StandardSystemMenu(dialogTemplate.style);
  WindowObject* ownerWindow = LiveWindow(owner);
  if (ownerWindow != nullptr) {
    dialog.parent = ownerWindow;
    ownerWindow->owned.push_back(&dialog);
  }
  const RECT ownerClient = ownerWindow != nullptr ? RECT{ownerWindow->left, ownerWindow->top, 0, 0} : RECT{};
  const CRect place = shared::PlaceAtCreation(dialogTemplate.style, dialog.width, dialog.height, ownerClient,
                                              ownerWindow != nullptr, kWorkArea);
  dialog.left = static_cast<int>(place.left);
  dialog.top = static_cast<int>(place.top);
  for (const ControlTemplate& control : dialogTemplate.controls) {
    HWND hControl = CreateControlWindow(&dialog, control.kind, control.id,
                                        DialogUnitsToPixelsX(control.cx),
                                        DialogUnitsToPixelsY(control.cy),
                                        (control.style & CS_HIDDEN) == 0);
    hControl->style = control.style;
    hControl->enabled = (control.style & CS_DISABLED) == 0;
    if (control.kind != ControlKind::Icon && control.text != nullptr) hControl->text = control.text;
  }
  return &dialog;
}

HWND CreateControlWindow(HWND dialog, ControlKind kind, int id, int width, int height, bool visible) {
  WindowObject& control = NewWindow();
  control.kind = WindowObject::Kind::Control;
  control.control = kind;
  control.id = id;
  control.visible = visible;
  control.width = width;
  control.height = height;
  if (WindowObject* parent = LiveWindow(dialog)) {
    control.parent = parent;
    parent->children.push_back(&control);
  }
  return &control;
}

void DestroyWindowTree(HWND hWnd) {
  WindowObject* window = LiveWindow(hWnd);
  if (window == nullptr) return;
  window->alive = false;  // first, so that nothing below reaches it again
  for (HWND owned : std::vector<HWND>(window->owned)) DestroyWindowTree(owned);
  for (HWND child : std::vector<HWND>(window->children)) DestroyWindowTree(child);
  if (window->parent != nullptr) {
    Unlink(window->parent->owned, window);
    Unlink(window->parent->children, window);
  }
  if (window->object != nullptr) window->object->m_hWnd = nullptr;
  DiscardMessagesFor(window);
  // Keep the husk (see above), but not what it held.
  WindowObject husk;
  husk.kind = window->kind;
  husk.control = window->control;
  husk.id = window->id;
  husk.alive = false;
  *window = std::move(husk);
}

std::vector<HWND> LiveDialogs(int templateId) {
  std::vector<HWND> dialogs;
  for (const auto& window : Registry().windows) {
    if (window->alive && window->kind == WindowObject::Kind::Dialog && window->id == templateId) {
      dialogs.push_back(window.get());
    }
  }
  return dialogs;
}

std::wstring DisplayedText(const WindowObject& window) {
  if (window.kind == WindowObject::Kind::Control && window.control == ControlKind::DropListCombo) {
    return window.selection >= 0 ? window.entries[static_cast<std::size_t>(window.selection)] : std::wstring();
  }
  return window.text;
}

OwnerDisabled::OwnerDisabled(HWND owner) : m_owner(owner) {
  WindowObject* ownerWindow = LiveWindow(owner);
  m_wasEnabled = ownerWindow != nullptr && ownerWindow->enabled;
  if (m_wasEnabled) ownerWindow->enabled = false;
}

OwnerDisabled::~OwnerDisabled() {
  if (WindowObject* ownerWindow = LiveWindow(m_owner); ownerWindow != nullptr && m_wasEnabled) ownerWindow->enabled = true;
}

bool IsShownOnScreen(const WindowObject& window) {
  if (!window.alive || !window.visible) return false;
  // A control is seen only while its dialog is; a dialog's owner does not matter.
  if (window.kind == WindowObject::Kind::Control && window.parent != nullptr) {
    return IsShownOnScreen(*window.parent);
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

bool IsShown(HWND hWnd) {
  const WindowObject* window = headless::LiveWindow(hWnd);
  return window != nullptr && window->visible;
}

void SetShown(HWND hWnd, bool show) {
  if (WindowObject* window = headless::LiveWindow(hWnd)) {
    window->visible = show;
    headless::CurrentObserver().OnShowWindow(hWnd, show);
  }
}

bool IsMinimised(HWND hWnd) {
  const WindowObject* window = headless::LiveWindow(hWnd);
  return window != nullptr && window->iconic;
}

CRect WindowRect(HWND hWnd) {
  const WindowObject* window = headless::LiveWindow(hWnd);
  if (window == nullptr) return CRect();
  return CRect(window->left, window->top, window->left + window->width, window->top + window->height);
}

void MoveWindowTo(HWND hWnd, long left, long top) {
  if (WindowObject* window = headless::LiveWindow(hWnd)) {
    window->left = static_cast<int>(left);
    window->top = static_cast<int>(top);
  }
}

CRect WorkArea(HWND) {
  const RECT& area = headless::kWorkArea;
  return CRect(area.left, area.top, area.right, area.bottom);
}

}  // namespace platform::records
