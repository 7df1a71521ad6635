// The ports on Windows: the present devices of the Ports device class, as the device manager
// knows them (friendly name, hardware ids, instance id, the port name in the device's key),
// and the DOS device names COMn, which also name ports that no device driver of that class
// made (and are all there is when the device manager answers nothing).
#include <algorithm>
#include <cwctype>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/system_ports.h"
#include "platform/win32/com_port_names.h"
#include "platform/win32/win32_api.h"

#include <cfgmgr32.h>
#include <setupapi.h>

namespace platform {
namespace {

// The Ports device class (COM and LPT ports): {4D36E978-E325-11CE-BFC1-08002BE10318}.
constexpr ::GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// A list of NUL-terminated strings ended by an empty one (REG_MULTI_SZ, QueryDosDeviceW).
std::vector<std::wstring> SplitNameList(const wchar_t* buffer, std::size_t length) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  while (start < length && buffer[start] != L'\0') {
    std::size_t end = start;
    while (end < length && buffer[end] != L'\0') ++end;
    names.emplace_back(buffer + start, end - start);
    start = end + 1;
  }
  return names;
}

// What QueryDosDeviceW says for `name` (null: every name), growing the buffer as it asks.
std::optional<std::vector<std::wstring>> QueryDosDevices(const wchar_t* name) {
  std::vector<wchar_t> buffer(4096);
  for (;;) {
    const ::DWORD length = ::QueryDosDeviceW(name, buffer.data(), static_cast<::DWORD>(buffer.size()));
    if (length > 0) return SplitNameList(buffer.data(), length);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= (1u << 22)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<DosDevice> DosDevices() {
  std::vector<DosDevice> devices;
  const auto names = QueryDosDevices(nullptr);
  if (!names) return devices;
  for (const std::wstring& name : *names) {
    if (name.size() < 4 || (name[0] != L'C' && name[0] != L'c')) continue;  // only COMn is asked for
    const auto targets = QueryDosDevices(name.c_str());
    devices.push_back({name, targets && !targets->empty() ? targets->front() : std::wstring()});
  }
  return devices;
}

// A device's registry property (REG_SZ or REG_MULTI_SZ) as a list of strings; empty when it
// has none.
std::vector<std::wstring> DeviceProperty(::HDEVINFO set, ::SP_DEVINFO_DATA& device, ::DWORD property) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::DWORD type = 0;
    ::DWORD needed = 0;
    if (::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<::BYTE*>(buffer.data()),
                                            static_cast<::DWORD>(buffer.size() * sizeof(wchar_t)), &needed)) {
      if (type != REG_SZ && type != REG_MULTI_SZ) return {};
      return SplitNameList(buffer.data(), std::min<std::size_t>(needed / sizeof(wchar_t), buffer.size()));
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed / sizeof(wchar_t) <= buffer.size() ||
        needed > (1u << 20)) {
      return {};
    }
    buffer.resize(needed / sizeof(wchar_t) + 1);
  }
}

std::wstring InstanceId(::HDEVINFO set, ::SP_DEVINFO_DATA& device) {
  std::vector<wchar_t> buffer(MAX_DEVICE_ID_LEN + 1);
  if (!::SetupDiGetDeviceInstanceIdW(set, &device, buffer.data(), static_cast<::DWORD>(buffer.size()), nullptr)) {
    return {};
  }
  return buffer.data();
}

std::wstring ParentInstanceId(::DEVINST instance) {
  ::DEVINST parent = 0;
  if (::CM_Get_Parent(&parent, instance, 0) != CR_SUCCESS) return {};
  std::vector<wchar_t> buffer(MAX_DEVICE_ID_LEN + 1);
  if (::CM_Get_Device_IDW(parent, buffer.data(), static_cast<::ULONG>(buffer.size()), 0) != CR_SUCCESS) return {};
  return buffer.data();
}

// "PortName" in the device's hardware key: the name the port goes by.
std::wstring PortName(::HDEVINFO set, ::SP_DEVINFO_DATA& device) {
  const ::HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t buffer[64] = {};
  ::DWORD size = sizeof(buffer) - sizeof(wchar_t);  // room for the NUL a value may lack
  ::DWORD type = 0;
  const ::LONG status =
      ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<::BYTE*>(buffer), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::wstring(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
}

std::vector<PortsClassDevice> PortsClassDevices() {
  std::vector<PortsClassDevice> devices;
  const ::HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return devices;
  ::SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (::DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    PortsClassDevice found;
    found.portName = PortName(set, device);
    if (found.portName.empty()) continue;
    const std::vector<std::wstring> friendly = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
    if (!friendly.empty()) found.friendlyName = friendly.front();
    found.hardwareIds = DeviceProperty(set, device, SPDRP_HARDWAREID);
    found.instanceId = InstanceId(set, device);
    found.parentInstanceId = ParentInstanceId(device.DevInst);
    devices.push_back(std::move(found));
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return devices;
}

// Under Wine a COM port is a link comN in the prefix's dosdevices folder, to the Unix device.
// Wine's DOS device names hold only the ports its mount manager found when Wine started, not
// the links made since (measured: a link made later opens, but QueryDosDeviceW does not know
// it). So under Wine the folder itself is listed too; Wine's listing leaves out a link whose
// device is gone. Each is named with the Unix path of its link. Empty on Windows itself.
std::vector<DosDevice> WinePortLinks() {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  using ToDos = wchar_t*(__cdecl*)(const char*);
  const ::HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const ::HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (ntdll == nullptr || kernel32 == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) return {};
  const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(::GetProcAddress(kernel32, "wine_get_unix_file_name")));
  const auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(::GetProcAddress(kernel32, "wine_get_dos_file_name")));
  if (toUnix == nullptr || toDos == nullptr) return {};
  // C: is itself a link in that folder: "/home/me/.wine/dosdevices/c:/".
  char* drive = toUnix(L"C:\\");
  if (drive == nullptr) return {};
  std::string folder = drive;
  ::HeapFree(::GetProcessHeap(), 0, drive);
  constexpr std::string_view kDriveLink = "/dosdevices/c:/";
  if (folder.size() < kDriveLink.size() || folder.compare(folder.size() - kDriveLink.size(), kDriveLink.size(), kDriveLink) != 0) {
    return {};
  }
  folder.resize(folder.size() - 3);  // ".../dosdevices/"
  wchar_t* dosFolder = toDos(folder.c_str());
  if (dosFolder == nullptr) return {};
  const std::wstring pattern = std::wstring(dosFolder) + L"\\com*";
  ::HeapFree(::GetProcessHeap(), 0, dosFolder);

  std::vector<DosDevice> links;
  ::WIN32_FIND_DATAW entry{};
  const ::HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return links;
  do {
    std::wstring name = entry.cFileName;
    if (name.size() < 4) continue;
    for (std::size_t i = 0; i < 3; ++i) name[i] = static_cast<wchar_t>(std::towupper(name[i]));
    links.push_back({name, CodePageToWide(folder) + entry.cFileName});
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return links;
}

}  // namespace

std::vector<DosDevice> ComPortNames() {
  std::vector<DosDevice> names = DosDevices();
  for (DosDevice& link : WinePortLinks()) names.push_back(std::move(link));
  return names;
}

std::string PortMapDirectory() { return {}; }

std::vector<KnownPort> ListKnownPorts() { return PortsFromSystemAnswers({PortsClassDevices(), ComPortNames()}); }

}  // namespace platform
