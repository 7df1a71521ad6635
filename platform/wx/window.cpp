// Making, finding and destroying the wx backend's window records (window_registry.h), with
// the native window each one stands for.
#include "platform/wx/window.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <wx/display.h>
#include <wx/toplevel.h>

#include "platform/wx/dialog_window.h"
#include "platform/wx/message_queue.h"
#include "platform/window_registry.h"

namespace platform::wxbackend {
namespace {

// Made on first use and never destroyed: the program's objects of static storage (the
// application object and its windows) are destroyed after anything made later, at the
// process's exit, and still ask the registry about their windows then.
WindowRegistry<BackendWindow>& Registry() {
  static auto* const registry = new WindowRegistry<BackendWindow>();
  return *registry;
}

// The record of each live native window.
std::unordered_map<const wxWindow*, HWND>& ByNative() {
  static std::unordered_map<const wxWindow*, HWND> byNative;
  return byNative;
}

bool HasFocusInside(const BackendWindow& dialog) {
  for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent()) {
    if (focus == dialog.native) return true;
  }
  return false;
}

// Lets go of a record and everything below it; the native windows are left to the caller.
void Retire(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  if (window == nullptr) return;
  ByNative().erase(window->native);
  Registry().Retire(
      hWnd,
      [](BackendWindow& below) {
        for (HWND owned : std::vector<HWND>(below.owned)) {
          if (const BackendWindow* ownedWindow = LiveWindow(owned)) {
            // An owned dialog is a window of its own: it goes now, not with its owner's native
            // window.
            wxWindow* native = ownedWindow->native;
            Retire(owned);
            if (native != nullptr) native->Destroy();
          }
        }
        for (HWND child : std::vector<HWND>(below.children)) Retire(child);
      },
      DiscardMessagesFor);
}

}  // namespace

BackendWindow* LiveWindow(HWND hWnd) { return Registry().Live(hWnd); }

HWND HandleOf(const wxWindow* native) {
  if (native == nullptr) return nullptr;
  const auto found = ByNative().find(native);
  return found != ByNative().end() && LiveWindow(found->second) != nullptr ? found->second : nullptr;
}

HWND RegisterWindow(BackendWindow::Kind kind, wxWindow* native, HWND parent) {
  const auto [hWnd, window] = Registry().Add();
  ByNative()[native] = hWnd;
  window.kind = kind;
  window.native = native;
  if (BackendWindow* parentWindow = LiveWindow(parent)) {
    window.parent = parent;
    (kind == BackendWindow::Kind::Dialog ? parentWindow->owned : parentWindow->children).push_back(hWnd);
  }
  return hWnd;
}

bool SetEnabled(BackendWindow& window, bool enable) {
  const bool wasDisabled = !window.native->IsThisEnabled();
  window.native->Enable(enable);
  if (enable && wasDisabled && window.kind == BackendWindow::Kind::Dialog && window.native->IsShown() &&
      !HasFocusInside(window)) {
    // GTK takes the focus off a control that is disabled, and leaves it nowhere: back to the
    // control that had it (else the first one), so that keys reach the dialog again.
    window.native->SetFocus();
  }
  return wasDisabled;
}

void DestroyWindowTree(HWND hWnd) {
  const BackendWindow* window = LiveWindow(hWnd);
  if (window == nullptr) return;
  wxWindow* native = window->native;
  Retire(hWnd);
  // A dialog goes when wx is done with its pending events; a control at once. Either takes
  // its native children with it.
  if (native != nullptr) native->Destroy();
}

}  // namespace platform::wxbackend

namespace platform::records {

WindowRecord* LiveRecord(HWND hWnd) { return wxbackend::LiveWindow(hWnd); }

HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner) {
  return wxbackend::CreateDialogWindow(dialogTemplate, owner);
}

void DestroyWindowTree(HWND hWnd) { wxbackend::DestroyWindowTree(hWnd); }

void ShowProgress(HWND bar) {
  if (const BackendWindow* window = wxbackend::LiveWindow(bar)) wxbackend::ShowProgress(*window);
}

bool SetEnabled(HWND hWnd, bool enable) {
  BackendWindow* window = wxbackend::LiveWindow(hWnd);
  return window != nullptr && wxbackend::SetEnabled(*window, enable);
}

bool IsShown(HWND hWnd) {
  const BackendWindow* window = wxbackend::LiveWindow(hWnd);
  return window != nullptr && window->native->IsShown();
}

void SetShown(HWND hWnd, bool show) {
  BackendWindow* window = wxbackend::LiveWindow(hWnd);
  if (window == nullptr) return;
  window->native->Show(show);
  if (show && window->kind == BackendWindow::Kind::Dialog) window->native->Raise();
}

bool IsMinimised(HWND hWnd) {
  const BackendWindow* window = wxbackend::LiveWindow(hWnd);
  const auto* frame = window != nullptr ? dynamic_cast<const wxTopLevelWindow*>(window->native) : nullptr;
  return frame != nullptr && frame->IsIconized();
}

CRect WindowRect(HWND hWnd) {
  const BackendWindow* window = wxbackend::LiveWindow(hWnd);
  if (window == nullptr) return CRect();
  const wxRect rect = window->native->GetScreenRect();
  return CRect(rect.GetLeft(), rect.GetTop(), rect.GetLeft() + rect.GetWidth(), rect.GetTop() + rect.GetHeight());
}

void MoveWindowTo(HWND hWnd, long left, long top) {
  if (BackendWindow* window = wxbackend::LiveWindow(hWnd)) window->native->Move(static_cast<int>(left), static_cast<int>(top));
}

CRect WorkArea(HWND hWnd) {
  const BackendWindow* window = wxbackend::LiveWindow(hWnd);
  const int index = window != nullptr ? wxDisplay::GetFromWindow(window->native) : wxNOT_FOUND;
  const wxRect area = wxDisplay(index != wxNOT_FOUND ? static_cast<unsigned>(index) : 0u).GetClientArea();
  return CRect(area.GetLeft(), area.GetTop(), area.GetLeft() + area.GetWidth(), area.GetTop() + area.GetHeight());
}

}  // namespace platform::records
