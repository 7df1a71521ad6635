#include "platform/input_wait.h"

#include <utility>

namespace platform {
namespace {

// Set and read on the program's one user-interface thread only.
WindowEventSource& Installed() {
  static WindowEventSource source;
  return source;
}

}  // namespace

void SetWindowEventSource(WindowEventSource source) { Installed() = std::move(source); }

bool WindowEventPending() {
  const WindowEventSource& source = Installed();
  return source.pending && source.pending();
}

int WindowEventDescriptor() {
  const WindowEventSource& source = Installed();
  return source.descriptor ? source.descriptor() : -1;
}

}  // namespace platform
