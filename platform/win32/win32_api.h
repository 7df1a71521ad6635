// The Windows headers for the win32 backend (internal to platform/win32/).
//
// The layer's own headers use the Win32 names (HWND, MSG, DCB, MessageBox, IDOK, WM_PAINT, ...)
// inside namespace platform, and <windows.h> defines many of those names as macros. So every
// layer header is read first, while the names are still plain, and the macros that would
// rename a member function of ours (MessageBox -> MessageBoxW, ...) are removed afterwards.
// The constant macros (IDOK, WM_PAINT, GENERIC_READ, ...) stay: they have the same values as
// ours, so write them unqualified in backend code. The native types and functions are
// reached with "::" (::HWND, ::MSG, ::CreateFileW, ::PeekMessageW); unqualified names inside
// namespace platform are the layer's own.
#pragma once

#include "platform/clock.h"
#include "platform/comm.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/path.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/toolkit.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <mmsystem.h>

#undef AppendMenu
#undef CreateDialog
#undef DialogBox
#undef DrawIcon
#undef GetWindowText
#undef LoadIcon
#undef MessageBox
#undef OPENFILENAME
#undef PostMessage
#undef SendMessage
#undef SetWindowText
#undef CreateFile
#undef GetObject
#undef DefWindowProc
