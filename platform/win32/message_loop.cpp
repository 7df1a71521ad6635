// The calling thread's message queue on Win32: the toolkit's modal loop, and the one-message
// pump the program uses during transfers (the system's PeekMessageW, TranslateMessage and
// DispatchMessageW, which never wait).
#include "platform/win32/message_loop.h"

#include "platform/toolkit_shared.h"
#include "platform/win32/window.h"

namespace platform {

using win32::Handle;
using win32::Native;

namespace {

// The native message PeekMessageW handed out last: dispatching the layer's copy of it gives
// the system the whole record (time and cursor position included).
thread_local ::MSG t_lastPeeked{};

MSG LayerMessage(const ::MSG& native) {
  return MSG{Handle(native.hwnd), native.message, native.wParam, native.lParam};
}

::MSG NativeMessage(const MSG& msg) {
  if (Handle(t_lastPeeked.hwnd) == msg.hwnd && t_lastPeeked.message == msg.message &&
      t_lastPeeked.wParam == msg.wParam && t_lastPeeked.lParam == msg.lParam) {
    return t_lastPeeked;
  }
  ::MSG native{};
  native.hwnd = Native(msg.hwnd);
  native.message = msg.message;
  native.wParam = msg.wParam;
  native.lParam = msg.lParam;
  native.time = ::GetMessageTime();
  return native;
}

// Whether a control wants Enter and Escape itself just now (an open drop-down list does): the
// dialog then leaves the key to it, as the system's dialog manager does.
bool ControlWantsKey(const ::MSG& native) {
  if (native.message != WM_KEYDOWN || (native.wParam != VK_RETURN && native.wParam != VK_ESCAPE)) return false;
  ::MSG copy = native;
  const ::LRESULT code = ::SendMessageW(native.hwnd, WM_GETDLGCODE, native.wParam, reinterpret_cast<::LPARAM>(&copy));
  return (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
}

}  // namespace

namespace win32 {

void RunModalLoop(const std::function<bool()>& running) {
  while (running()) {
    ::MSG native{};
    const ::BOOL got = ::GetMessageW(&native, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(native.wParam));  // for whoever runs the next loop
      break;
    }
    const ::HWND dialog = OwningDialog(native.hwnd);
    if (dialog != nullptr && !ControlWantsKey(native)) {
      MSG msg = LayerMessage(native);
      if (shared::PreTranslateInput(msg)) continue;
    }
    if (dialog != nullptr && ::IsWindow(dialog) && ::IsDialogMessageW(dialog, &native)) continue;
    ::TranslateMessage(&native);
    ::DispatchMessageW(&native);
  }
}

}  // namespace win32

bool PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the thread: the pump sees it, dispatching does nothing with it.
  if (hWnd == nullptr) return ::PostThreadMessageW(::GetCurrentThreadId(), message, wParam, lParam) != FALSE;
  return ::PostMessageW(Native(hWnd), message, wParam, lParam) != FALSE;
}

bool PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (lpMsg == nullptr) return false;
  ::MSG native{};
  if (!::PeekMessageW(&native, Native(hWnd), wMsgFilterMin, wMsgFilterMax, wRemoveMsg)) return false;
  t_lastPeeked = native;
  *lpMsg = LayerMessage(native);
  return true;
}

bool TranslateMessage(const MSG* lpMsg) {
  if (lpMsg == nullptr) return false;
  const ::MSG native = NativeMessage(*lpMsg);
  return ::TranslateMessage(&native) != FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (lpMsg == nullptr) return 0;
  const ::MSG native = NativeMessage(*lpMsg);
  return ::DispatchMessageW(&native);
}

}  // namespace platform
