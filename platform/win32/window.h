// The win32 backend's windows (internal). A handle of the layer is the native window handle
// itself, so every question about a window (alive, enabled, visible, its parent, its control
// of an id) is the system's own answer. The program's object for a window is kept in a window
// property; a dialog's procedure turns the native messages the program handles into routed
// messages of the layer.
#pragma once

#include "platform/win32/win32_api.h"

namespace platform::win32 {

inline ::HWND Native(HWND hWnd) { return reinterpret_cast<::HWND>(hWnd); }
inline HWND Handle(::HWND hWnd) { return reinterpret_cast<HWND>(hWnd); }
inline ::HICON NativeIcon(HICON hIcon) { return reinterpret_cast<::HICON>(hIcon); }
inline HICON IconHandle(::HICON hIcon) { return reinterpret_cast<HICON>(hIcon); }

// The program's object for a native window, or null.
CWnd* ObjectOf(::HWND hWnd);
// Records / forgets the object of a window.
void SetObject(::HWND hWnd, CWnd* object);
void ClearObject(::HWND hWnd);

// The dialog procedure of every dialog made from the program's templates. The creation
// parameter is the CDialog that the window belongs to.
INT_PTR CALLBACK TemplateDialogProc(::HWND hDlg, ::UINT message, ::WPARAM wParam, ::LPARAM lParam);

// The top-level window of one of our dialogs that a window belongs to, or null.
::HWND OwningDialog(::HWND hWnd);

// Text fit of left-aligned labels (shared::RoomForLabel): one label of a template, every label
// of a dialog just made, and a label whose text the program has just set.
void FitLabel(::HWND control, const DialogTemplate& dialogTemplate, std::size_t index);
void FitTemplateLabels(::HWND dialog, const DialogTemplate& dialogTemplate);
void FitLabelToItsText(::HWND control);

// The program's instance (its resources: the icon).
::HINSTANCE Instance();

}  // namespace platform::win32
