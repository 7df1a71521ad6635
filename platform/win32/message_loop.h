// The toolkit's modal loop on Win32 (internal).
#pragma once

#include <functional>

namespace platform::win32 {

// Takes messages from the thread's queue, waiting for them, while `running` says so: each
// goes to PreTranslateMessage of the program's objects first, then to the dialog manager
// (Tab, arrow keys, mnemonics), then to its window. A WM_QUIT ends the loop and stays queued.
void RunModalLoop(const std::function<bool()>& running);

}  // namespace platform::win32
