// The wx backend's posted messages (internal).
#pragma once

#include "platform/toolkit.h"

namespace platform::wxbackend {

// Drops every pending message for a window that is going away.
void DiscardMessagesFor(HWND hWnd);

}  // namespace platform::wxbackend
