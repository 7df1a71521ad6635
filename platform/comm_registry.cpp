// The handle table behind the communications functions. A handle is a small number that
// names one open device; the functions look the device up and dispatch to it.
//
// This is also where a port's idle passes wait. The program asks for the waiting count at
// every pass of a wait (ClearCommError, then a read of that many), and it also asks right
// before it writes (a purge). So the count says "nothing" once without that meaning idle;
// the second "nothing" in a row, with no write in between, is a pass of a wait that found
// nothing to do, and only then does the device block (until a byte, a window event or the
// limit of the wait above), after which the count is taken again.
#include <map>
#include <mutex>

#include "platform/comm.h"
#include "platform/input_wait.h"

namespace platform {
namespace {

struct OpenDevice {
  std::unique_ptr<CommDevice> device;
  bool lastCountEmpty = false;  // the last ClearCommError found nothing, and nothing was written since
};

struct Registry {
  std::mutex mutex;
  std::map<HANDLE, OpenDevice> devices;
  std::uintptr_t next = 0x100;  // handles never collide with null or INVALID_HANDLE_VALUE
  DeviceOpener opener;
  OpenFailureInfo lastFailure;
  std::uint64_t bytesReceived = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The entry of a handle, or null. The pointer stays valid until CloseHandle removes the
// device, which only the (single) thread that uses the port does.
OpenDevice* FindOpen(HANDLE h) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.devices.find(h);
  return it == r.devices.end() ? nullptr : &it->second;
}

CommDevice* Find(HANDLE h) {
  OpenDevice* open = FindOpen(h);
  return open ? open->device.get() : nullptr;
}

}  // namespace

HANDLE CreateFileW(const wchar_t* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/) {
  auto& r = TheRegistry();
  OpenFailureInfo failure;
  failure.path = lpFileName ? lpFileName : L"";
  // Only what the port object asks for is offered: an existing device, read and write,
  // not shared.
  if (lpFileName == nullptr || dwCreationDisposition != OPEN_EXISTING || dwShareMode != 0 ||
      (dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE)) != (GENERIC_READ | GENERIC_WRITE)) {
    failure.reason = OpenFailure::Other;
    failure.detail = "unsupported open mode";
    std::lock_guard lock(r.mutex);
    r.lastFailure = failure;
    return INVALID_HANDLE_VALUE;
  }

  DeviceOpener opener;
  {
    std::lock_guard lock(r.mutex);
    opener = r.opener;
  }
  std::unique_ptr<CommDevice> device;
  const std::wstring path = failure.path;  // the opener fills `failure`: never hand it a part of it
  try {
    device = opener ? opener(path, failure) : OpenNativeDevice(path, failure);
  } catch (const std::exception& e) {
    device.reset();
    failure.reason = OpenFailure::Other;
    failure.detail = e.what();
  }

  failure.path = path;
  std::lock_guard lock(r.mutex);
  if (!device) {
    if (failure.reason == OpenFailure::None) failure.reason = OpenFailure::Other;
    r.lastFailure = failure;
    return INVALID_HANDLE_VALUE;
  }
  r.lastFailure = OpenFailureInfo{};
  HANDLE h = reinterpret_cast<HANDLE>(r.next++);
  r.devices.emplace(h, OpenDevice{std::move(device)});
  return h;
}

bool GetCommState(HANDLE hFile, DCB* lpDCB) {
  CommDevice* d = Find(hFile);
  return d && lpDCB && d->GetState(*lpDCB);
}

bool SetCommState(HANDLE hFile, DCB* lpDCB) {
  CommDevice* d = Find(hFile);
  return d && lpDCB && d->SetState(*lpDCB);
}

bool GetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts) {
  CommDevice* d = Find(hFile);
  return d && lpCommTimeouts && d->GetTimeouts(*lpCommTimeouts);
}

bool SetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts) {
  CommDevice* d = Find(hFile);
  return d && lpCommTimeouts && d->SetTimeouts(*lpCommTimeouts);
}

bool ClearCommError(HANDLE hFile, DWORD* lpErrors, COMSTAT* lpStat) {
  OpenDevice* open = FindOpen(hFile);
  if (!open) return false;
  CommDevice* d = open->device.get();
  DWORD errors = 0;
  COMSTAT stat;
  if (!d->ClearError(errors, stat)) return false;
  if (stat.cbInQue == 0 && open->lastCountEmpty) {
    const DWORD capMs = TakeInputWaitCap();
    d->WaitForInput(capMs, TakeBytesAwaited());
    DWORD more = 0;
    if (!d->ClearError(more, stat)) return false;
    errors |= more;
  }
  open->lastCountEmpty = stat.cbInQue == 0;
  if (lpErrors) *lpErrors = errors;
  if (lpStat) *lpStat = stat;
  return true;
}

bool ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* /*lpOverlapped*/) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  CommDevice* d = Find(hFile);
  if (!d || (lpBuffer == nullptr && nNumberOfBytesToRead != 0)) return false;
  DWORD read = 0;
  if (!d->Read(static_cast<std::uint8_t*>(lpBuffer), nNumberOfBytesToRead, read)) return false;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = read;
  if (read > 0) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.bytesReceived += read;
  }
  return true;
}

bool WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, void* /*lpOverlapped*/) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  OpenDevice* open = FindOpen(hFile);
  if (!open || (lpBuffer == nullptr && nNumberOfBytesToWrite != 0)) return false;
  // What was written may be answered: the next empty count is the first of a new wait, and
  // that wait will say its own limit.
  open->lastCountEmpty = false;
  ForgetWaitLimits();
  CommDevice* d = open->device.get();
  DWORD written = 0;
  if (!d->Write(static_cast<const std::uint8_t*>(lpBuffer), nNumberOfBytesToWrite, written)) return false;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = written;
  return true;
}

bool CloseHandle(HANDLE hObject) {
  auto& r = TheRegistry();
  std::unique_ptr<CommDevice> device;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.devices.find(hObject);
    if (it == r.devices.end()) return false;
    if (!it->second.device->Close()) return false;  // a device that failed to close stays open
    device = std::move(it->second.device);
    r.devices.erase(it);
  }
  return true;
}

OpenFailureInfo LastOpenFailure() {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.lastFailure;
}

void SetDeviceOpener(DeviceOpener opener) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.opener = std::move(opener);
}

std::vector<HANDLE> OpenHandles() {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<HANDLE> handles;
  // Handles are numbered upwards as devices open: the map's order is the order of opening.
  for (const auto& entry : r.devices) handles.push_back(entry.first);
  return handles;
}

std::uint64_t BytesReceived() {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.bytesReceived;
}

}  // namespace platform
