/*
 * Handles one queued message per call; an empty queue returns at once.
 */
#include "xmodem/MessagePump.h"

#include "platform/toolkit.h"

void PumpOneMessage() {
  platform::MSG msg;
  if (platform::PeekMessageW(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
    // For a key press this queues a character message, which a later call handles.
    platform::TranslateMessage(&msg);
    platform::DispatchMessageW(&msg);
  }
}
