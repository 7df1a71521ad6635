// The calling thread's message queue on wx. Two kinds of message wait in it: the ones the
// program posts (kept here, in order) and wx's own events (input, painting, timers). The
// program's pump takes one at a time and never waits: PeekMessageW says whether anything
// is pending, DispatchMessageW handles it, and wx events are handled by wx itself.
//
// Posted messages are also handed to wx (CallAfter), so that they are routed while a
// native modal loop runs and nobody pumps by hand.
//
// One dispatch model on every backend: what the program's pump dispatches (DispatchMessageW)
// never passes PreTranslateMessage; what a modal loop takes does. wx delivers input from inside
// its own dispatching, so the layer counts how deep it is in DispatchMessageW to tell the two.
#include <algorithm>
#include <deque>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "platform/wx/message_queue.h"
#include "platform/toolkit_shared.h"
#include "platform/wx/window.h"

namespace platform {
namespace {

// The record PeekMessageW hands out for "wx has events pending". It names no window; only
// DispatchMessageW of this backend knows what to do with it.
constexpr UINT kNativeEvents = 0x7FFF;

// How many DispatchMessageW calls of the program's pump are running just now (outside any
// modal loop they opened).
int g_pumpDispatchDepth = 0;

class PumpDispatch {
public:
  PumpDispatch() { ++g_pumpDispatchDepth; }
  ~PumpDispatch() { --g_pumpDispatchDepth; }
  PumpDispatch(const PumpDispatch&) = delete;
  PumpDispatch& operator=(const PumpDispatch&) = delete;
};

std::deque<MSG>& Queue() {
  static std::deque<MSG> queue;
  return queue;
}

bool NativeEventsPending() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop != nullptr && loop->Pending()) return true;
  return wxTheApp != nullptr && wxTheApp->HasPendingEvents();
}

// Handles what wx has pending now: at most one native event, then wx's own queued events.
void DispatchNativeEvents() {
  // Dispatch() without Pending() would wait for an event.
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop != nullptr && loop->Pending()) loop->Dispatch();
  if (wxTheApp != nullptr && wxTheApp->HasPendingEvents()) wxTheApp->ProcessPendingEvents();
}

// Routes the oldest posted message, if any is still there (the pump may have taken it).
void RouteOnePosted() {
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != kNativeEvents) wxbackend::RouteTaken(msg);
}

}  // namespace

bool PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the thread: the pump sees it, dispatching does nothing with it.
  if (hWnd != nullptr && !IsWindow(hWnd)) return false;
  Queue().push_back(MSG{hWnd, message, wParam, lParam});
  if (wxTheApp != nullptr) wxTheApp->CallAfter(&RouteOnePosted);
  return true;
}

bool PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (lpMsg == nullptr) return false;
  std::deque<MSG>& queue = Queue();
  const auto found = std::find_if(queue.begin(), queue.end(), [&](const MSG& msg) {
    return shared::MessagePassesFilter(msg, hWnd, wMsgFilterMin, wMsgFilterMax);
  });
  if (found != queue.end()) {
    *lpMsg = *found;
    if ((wRemoveMsg & PM_REMOVE) != 0) queue.erase(found);
    return true;
  }
  // wx's events belong to no window of ours: only an unfiltered look sees them.
  if (hWnd == nullptr && wMsgFilterMin == 0 && wMsgFilterMax == 0 && NativeEventsPending()) {
    *lpMsg = MSG{nullptr, kNativeEvents, 0, 0};
    return true;
  }
  return false;
}

bool TranslateMessage(const MSG*) { return false; }  // wx makes its own character events

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (lpMsg == nullptr) return 0;
  PumpDispatch dispatching;
  if (lpMsg->hwnd == nullptr && lpMsg->message == kNativeEvents) {
    DispatchNativeEvents();
    return 0;
  }
  return shared::RouteDispatched(*lpMsg);  // a destroyed window's message goes nowhere
}

namespace wxbackend {

LRESULT RouteTaken(const MSG& msg) {
  return g_pumpDispatchDepth > 0 ? shared::RouteDispatched(msg) : RouteInputMessage(msg);
}

ModalLoopScope::ModalLoopScope() : m_savedDepth(g_pumpDispatchDepth) { g_pumpDispatchDepth = 0; }

ModalLoopScope::~ModalLoopScope() { g_pumpDispatchDepth = m_savedDepth; }

void DiscardMessagesFor(HWND hWnd) {
  std::deque<MSG>& queue = Queue();
  queue.erase(std::remove_if(queue.begin(), queue.end(), [hWnd](const MSG& msg) { return msg.hwnd == hWnd; }),
              queue.end());
}

}  // namespace wxbackend
}  // namespace platform
