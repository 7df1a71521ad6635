// A front end's window on the headless backend: it hears when a window is repainted, shown
// or hidden, and when the program's pump looks for a message, so that it can show the
// program's windows in its own way (a progress line on a console, for instance). It only
// looks: it reads windows through inspect.h and never acts on them.
//
// The backend calls the observer synchronously, on the program's one user-interface thread,
// after the change has taken effect. The pump's calls come as often as the program polls,
// which may be thousands of times a second; the observer limits its own work.
#pragma once

#include "platform/toolkit.h"

namespace platform::headless {

class Observer {
public:
  virtual ~Observer() = default;

  // A shown window was repainted at once (RedrawWindow).
  virtual void OnRepaint(HWND hWnd) = 0;
  // A window was shown or hidden through ShowWindow; `shown` is its new state.
  virtual void OnShowWindow(HWND hWnd, bool shown) = 0;
  // The program's pump looked for a pending message (PeekMessageW), found or not.
  virtual void OnIdle() = 0;
};

// Installs an observer (null: nobody watches). Returns the one it replaces.
Observer* SetObserver(Observer* pObserver);
// The installed observer, or one that ignores everything.
Observer& CurrentObserver();

// Installs an observer for the life of a scope.
class ScopedObserver {
public:
  explicit ScopedObserver(Observer& observer) : m_previous(SetObserver(&observer)) {}
  ~ScopedObserver() { SetObserver(m_previous); }
  ScopedObserver(const ScopedObserver&) = delete;
  ScopedObserver& operator=(const ScopedObserver&) = delete;

private:
  Observer* m_previous;
};

}  // namespace platform::headless
