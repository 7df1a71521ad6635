// The posted-message queue of the headless backend. Messages are posted by the program, the
// tests or the operator, and removed one at a time by the program's own pump.
//
// Like the windows, the queue belongs to the program's one user-interface thread.
#include "platform/headless/message_queue.h"
#include "platform/toolkit_shared.h"

#include <algorithm>
#include <deque>

#include "platform/headless/observer.h"
#include "platform/input_wait.h"

namespace platform {
namespace {

std::deque<MSG>& Queue() {
  static std::deque<MSG> queue;
  return queue;
}

// A port's idle wait does not block while a posted message waits for the pump.
const bool kQueueWatchedByWaits = [] {
  WindowEventSource source;
  source.pending = [] { return !Queue().empty(); };
  SetWindowEventSource(std::move(source));
  return true;
}();

}  // namespace

bool PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the thread: the pump sees it, dispatching does nothing with it.
  if (hWnd != nullptr && !IsWindow(hWnd)) return false;
  Queue().push_back(MSG{hWnd, message, wParam, lParam});
  return true;
}

bool PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  headless::CurrentObserver().OnIdle();
  if (lpMsg == nullptr) return false;
  std::deque<MSG>& queue = Queue();
  const auto found = std::find_if(queue.begin(), queue.end(), [&](const MSG& msg) {
    return shared::MessagePassesFilter(msg, hWnd, wMsgFilterMin, wMsgFilterMax);
  });
  if (found == queue.end()) return false;
  *lpMsg = *found;
  if ((wRemoveMsg & PM_REMOVE) != 0) queue.erase(found);
  return true;
}

bool TranslateMessage(const MSG*) { return false; }  // no character messages here

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (lpMsg == nullptr) return 0;
  return shared::RouteDispatched(*lpMsg);  // a destroyed window's message goes nowhere
}

namespace headless {

void DiscardMessagesFor(HWND hWnd) {
  std::deque<MSG>& queue = Queue();
  queue.erase(std::remove_if(queue.begin(), queue.end(), [hWnd](const MSG& msg) { return msg.hwnd == hWnd; }),
              queue.end());
}

void DispatchPendingMessages() {
  // The modal loop's step: each message passes PreTranslateMessage first, as in the toolkit's
  // own loop (the program's one-message pump dispatches without it).
  std::size_t pending = Queue().size();
  MSG msg;
  while (pending-- > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) RouteInputMessage(msg);
}

std::size_t PendingMessageCount() { return Queue().size(); }

}  // namespace headless
}  // namespace platform
