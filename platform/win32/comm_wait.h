// How a serial port on Windows waits for input (internal to platform/win32/).
#pragma once

#include <cstdint>

namespace platform::win32 {

// Blocks until window input is queued for this thread or about a millisecond has passed
// (never longer than `capMs`).
void WaitForLineOrWindowInput(std::uint32_t capMs);

}  // namespace platform::win32
