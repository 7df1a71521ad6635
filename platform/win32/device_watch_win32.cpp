// Windows tells a window when a device of an interface class comes or goes (WM_DEVICECHANGE
// after RegisterDeviceNotificationW): the watch keeps a message-only window for the COM port
// interface class on a thread of its own, whose messages cost nothing while none come.
//
// Not every COM port announces itself that way: a driver may make a Ports-class device without
// the COM port interface, a port may be only a DOS device name (Wine's dosdevices links are
// such names, and Wine sends no notification for them at all). So the watch also lists the
// ports again now and then and reports a change when the list differs from the last one.
#include "platform/device_watch.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/win32/com_port_names.h"
#include "platform/win32/win32_api.h"

#include <dbt.h>

namespace platform {
namespace {

// How often the port names are listed again when no notification says so. Measured under Wine
// (an idle station, 90 to 240 s): the station without any rescan 0.44 ms of processor time a
// second, with a rescan every 2 s 1.21 ms: about 1.5 ms a listing. Every 4 s keeps the idle
// station under a thousandth of a second a second, and a port that announces nothing is
// still seen within 4 s of its coming. The device manager is not asked at each turn (its
// listing alone costs another 1.5 ms): the devices it knows announce themselves.
constexpr DWORD kRescanMs = 4000;

// GUID_DEVINTERFACE_COMPORT: {86E0D1E0-8089-11D0-9CE4-08003E301F73}.
constexpr ::GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

constexpr wchar_t kWindowClass[] = L"KestrelDeviceWatch";

// HWND_MESSAGE, the parent of a message-only window, written out: inside this namespace the
// macro's HWND would be the layer's own type.
const ::HWND kMessageOnly = reinterpret_cast<::HWND>(static_cast<::LONG_PTR>(-3));

// What the watch compares between two listings: every name with what it leads to, so that a
// name that went and came back to another device counts as a change.
std::vector<std::wstring> PortsNow() {
  std::vector<std::wstring> ports;
  for (const DosDevice& name : ComPortNames()) ports.push_back(name.name + L'\n' + name.target);
  std::sort(ports.begin(), ports.end());
  return ports;
}

::LRESULT CALLBACK WatchWindowProc(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
    const auto changed = reinterpret_cast<::HANDLE>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (changed != nullptr) ::SetEvent(changed);
    return TRUE;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

class Win32DeviceWatch final : public DeviceWatch {
public:
  Win32DeviceWatch(::HANDLE changed, ::HANDLE wake) : m_changed(changed), m_wake(wake), m_ports(PortsNow()) {}

  ~Win32DeviceWatch() override {
    if (m_listener.joinable()) {
      ::PostThreadMessageW(m_listenerId, WM_QUIT, 0, 0);
      m_listener.join();
    }
    ::CloseHandle(m_changed);
    ::CloseHandle(m_wake);
  }

  // Starts the thread of the notification window. False when the system gives none: the
  // rescan alone then finds the ports that come and go.
  bool Listen() {
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    m_listener = std::thread([this, &ready] { ListenerThread(ready); });
    if (started.get()) return true;
    m_listener.join();
    return false;
  }

  bool WaitForChange(int timeoutMs) override {
    using Ms = std::chrono::milliseconds;
    const auto start = std::chrono::steady_clock::now();
    const ::HANDLE handles[2] = {m_changed, m_wake};
    for (;;) {
      DWORD wait = kRescanMs;
      if (timeoutMs >= 0) {
        const auto passed = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count();
        wait = static_cast<DWORD>(std::clamp<long long>(timeoutMs - passed, 0, kRescanMs));
      }
      const DWORD which = ::WaitForMultipleObjects(2, handles, FALSE, wait);
      if (which == WAIT_OBJECT_0) {
        m_ports = PortsNow();
        return true;
      }
      if (which == WAIT_OBJECT_0 + 1) return false;
      if (which != WAIT_TIMEOUT) {
        // The handles are the watch's own, so this does not happen; should it, the wait
        // must not turn into a spin.
        ::Sleep(wait);
      }
      std::vector<std::wstring> now = PortsNow();
      if (now != m_ports) {
        m_ports = std::move(now);
        return true;
      }
      if (timeoutMs >= 0 &&
          std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count() >= timeoutMs) {
        return false;
      }
    }
  }

  void Wake() override { ::SetEvent(m_wake); }

private:
  void ListenerThread(std::promise<bool>& ready) {
    m_listenerId = ::GetCurrentThreadId();
    const ::HINSTANCE instance = ::GetModuleHandleW(nullptr);
    ::WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WatchWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // A second watch in the same process finds the class there already.
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      ready.set_value(false);
      return;
    }
    const ::HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, kMessageOnly, nullptr, instance, nullptr);
    if (window == nullptr) {
      ready.set_value(false);
      return;
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<::LONG_PTR>(m_changed));
    ::DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kComPortInterface;
    const ::HDEVNOTIFY notify = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (notify == nullptr) {
      ::DestroyWindow(window);
      ready.set_value(false);
      return;
    }
    // The thread's message queue exists once it has a window: WM_QUIT posted from now on arrives.
    ready.set_value(true);
    ::MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    ::UnregisterDeviceNotification(notify);
    ::DestroyWindow(window);
  }

  ::HANDLE m_changed;  // set by the window on a notification (auto-reset)
  ::HANDLE m_wake;     // set by Wake (auto-reset)
  std::vector<std::wstring> m_ports;  // the last listing
  std::thread m_listener;
  ::DWORD m_listenerId = 0;
};

}  // namespace

// Windows cannot say whether this user may open a port without opening it, and an open here
// would take the port from whoever has it (or, for a port in use, fail and say nothing of the
// device). A port the system lists is there: that is all that can be said before the run
// that opens it, which says why when it cannot.
bool DeviceReady(const std::string&) { return true; }

std::unique_ptr<DeviceWatch> DeviceWatch::Open(std::string* error) {
  const ::HANDLE changed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const ::HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (changed == nullptr || wake == nullptr) {
    if (error != nullptr) *error = "cannot watch for devices: the system gives no event (error " + std::to_string(::GetLastError()) + ")";
    if (changed != nullptr) ::CloseHandle(changed);
    if (wake != nullptr) ::CloseHandle(wake);
    return nullptr;
  }
  auto watch = std::make_unique<Win32DeviceWatch>(changed, wake);
  watch->Listen();
  return watch;
}

}  // namespace platform
