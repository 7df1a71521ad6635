// In-memory dialog templates (internal): the program's dialog tables turned into the
// extended template format the system's dialog manager reads, with the template's font
// and sizes in dialog units.
#pragma once

#include <vector>

#include "platform/win32/win32_api.h"

namespace platform::win32 {

// The template as DLGTEMPLATEEX words, ready for CreateDialogIndirectParamW. The buffer starts
// DWORD-aligned (a vector's storage is).
std::vector<::WORD> BuildDialogTemplate(const DialogTemplate& dialogTemplate);

// The native window style of a dialog and of a control, from the template's settings.
::DWORD NativeDialogStyle(std::uint32_t style);
::DWORD NativeDialogExStyle(std::uint32_t style);
::DWORD NativeControlStyle(const ControlTemplate& control);

}  // namespace platform::win32
