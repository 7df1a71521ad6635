// The installed front-end observer, and the one that stands in when there is none.
#include "platform/headless/observer.h"

namespace platform::headless {
namespace {

class NobodyWatching final : public Observer {
public:
  void OnRepaint(HWND) override {}
  void OnShowWindow(HWND, bool) override {}
  void OnIdle() override {}
};

NobodyWatching g_nobody;
Observer* g_observer = nullptr;

}  // namespace

Observer* SetObserver(Observer* pObserver) {
  Observer* previous = g_observer;
  g_observer = pObserver;
  return previous;
}

Observer& CurrentObserver() { return g_observer != nullptr ? *g_observer : g_nobody; }

}  // namespace platform::headless
