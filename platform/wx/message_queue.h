// The wx backend's posted messages (internal).
#pragma once

#include "platform/toolkit.h"

namespace platform::wxbackend {

// Drops every pending message for a window that is going away.
void DiscardMessagesFor(HWND hWnd);

// Routes a message that wx handed over (input, or a posted message wx called back for) the
// way the loop that took it routes: with PreTranslateMessage first inside a modal loop, as
// DispatchMessageW does (without it) while the program's own pump dispatches wx's events.
LRESULT RouteTaken(const MSG& msg);

// Marks a modal loop run inside the program's pump (a dialog opened by a dispatched event):
// input in it passes PreTranslateMessage again until it ends.
class ModalLoopScope {
public:
  ModalLoopScope();
  ~ModalLoopScope();
  ModalLoopScope(const ModalLoopScope&) = delete;
  ModalLoopScope& operator=(const ModalLoopScope&) = delete;

private:
  int m_savedDepth;
};

}  // namespace platform::wxbackend
