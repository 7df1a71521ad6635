// A port's idle wait on wx: it does not block while the pump has something to do (a posted
// message, or an event GTK has already read), and it wakes when the X display connection
// brings an event (a click, a key, an expose). Work GTK schedules on timers (a repaint after
// a text change, ...) is not watched: it waits for the next pass, at most the wait's cap
// later. Without X (Wayland) only the cap bounds the wait.
#include "platform/wx/window_event_wait.h"

#include <wx/utils.h>

#include "platform/input_wait.h"
#include "platform/toolkit.h"

// Last: Xlib defines macros (None, Status, True, ...) that would rename names of the layer.
#include <X11/Xlib.h>

namespace platform::wxbackend {

void InstallWindowEventSource() {
  int descriptor = -1;
  const wxDisplayInfo display = wxGetDisplayInfo();
  if (display.type == wxDisplayX11 && display.dpy != nullptr) {
    descriptor = ConnectionNumber(static_cast<Display*>(display.dpy));
  }
  WindowEventSource source;
  source.pending = [] {
    MSG msg;
    return PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  };
  source.descriptor = [descriptor] { return descriptor; };
  source.hasOwnTimers = true;  // GTK repaints and animates on timers of its own
  SetWindowEventSource(std::move(source));
}

}  // namespace platform::wxbackend
