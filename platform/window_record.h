// What a backend that keeps its own record of each window (headless, wx) records for every
// window, and the window operations that only read or change these records: they are written
// once, in toolkit_records.cpp (painting contexts included). The win32 backend needs none of it: its windows are the
// system's, and so are their records.
//
// A handle (HWND) is a pointer to a type that no backend defines, so it can never be followed:
// the record a handle names is found only through the backend's registry (window_registry.h),
// which knows whether that window is still there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/toolkit.h"

namespace platform {

// An item of a window's system menu.
struct MenuItem {
  UINT flags;       // MF_STRING or MF_SEPARATOR
  UINT_PTR id;      // the command it sends
  std::wstring text;
};

struct WindowRecord {
  enum class Kind { Dialog, Control };

  Kind kind = Kind::Control;
  ControlKind control = ControlKind::LabelLeft;   // for a control
  int id = 0;                                     // control id; the template id of a dialog
  std::uint32_t style = 0;                        // ControlStyle or DialogStyle bits
  bool alive = true;
  HWND parent = nullptr;                          // a control's dialog; a dialog's owner
  std::vector<HWND> children;                     // controls, in the order they were made
  std::vector<HWND> owned;                        // dialogs this one owns
  CWnd* object = nullptr;                         // the program's object for it, if any

  int rangeLower = 0;                             // progress bar
  int rangeUpper = 100;
  int position = 0;

  bool hasSystemMenu = false;
  std::vector<MenuItem> systemMenu;               // the standard items kept, and the program's
};

namespace records {

// A paint context names the window it paints: its value is that window's handle, so a context
// kept past its window names nothing, as the handle does.
inline HDC PaintContextOf(HWND hWnd) { return reinterpret_cast<HDC>(hWnd); }
inline HWND WindowPainted(HDC hDC) { return reinterpret_cast<HWND>(hDC); }

// Provided by the backend: the record a handle names, or null when it names no live window.
WindowRecord* LiveRecord(HWND hWnd);
// Provided by the backend: makes a dialog and its controls from a template, hidden, owned by
// the given window; null when it could not be made.
HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner);
// Provided by the backend: destroys a window with the dialogs it owns and its controls; their
// objects are let go.
void DestroyWindowTree(HWND hWnd);
// Provided by the backend: shows a progress bar's recorded range and position on screen.
void ShowProgress(HWND bar);

// Provided by the backend: enables or disables a window; returns whether it was disabled.
bool SetEnabled(HWND hWnd, bool enable);

// While a modal dialog (the file dialog too) runs its owner takes no input, from before the
// dialog is made; afterwards it is as it was.
class OwnerDisabled {
public:
  explicit OwnerDisabled(HWND owner);
  ~OwnerDisabled();
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
  HWND m_owner = nullptr;
};

// Provided by the backend: whether a window is shown (its own flag, whatever its dialog's), and
// showing or hiding it (a dialog shown comes to the front).
bool IsShown(HWND hWnd);
void SetShown(HWND hWnd, bool show);
// Provided by the backend: whether a dialog is minimised.
bool IsMinimised(HWND hWnd);

// Provided by the backend: a dialog's window on the screen, moving it (its size kept), and the
// work area of the screen it is on; all in screen pixels.
CRect WindowRect(HWND hWnd);
void MoveWindowTo(HWND hWnd, long left, long top);
CRect WorkArea(HWND hWnd);

// A dialog's initialisation (OnInitDialog) followed by the toolkit's placement of it
// (shared::CentredAfterInit). Returns what OnInitDialog returned.
bool InitialiseAndPlace(CDialog& dialog);

}  // namespace records
}  // namespace platform
