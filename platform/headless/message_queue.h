// The headless backend's posted-message queue (internal): what the backend itself does with it.
#pragma once

#include <cstddef>

#include "platform/toolkit.h"

namespace platform::headless {

// Drops every pending message for a window that is going away.
void DiscardMessagesFor(HWND hWnd);

// Routes the messages that are pending now, as a modal loop does between the user's actions.
// Messages posted while they run wait for the next call.
void DispatchPendingMessages();

std::size_t PendingMessageCount();

}  // namespace platform::headless
