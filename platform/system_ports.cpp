/*
 * Merges two answers of the system, the devices of the ports class and the DOS device names, into
 * one list of COM ports in ascending order of number. The class devices go first, because they
 * bring the friendly name, the hardware id and the USB identity. The DOS names then add the device
 * target to the same entries, or make new ones for ports the class did not list. The helpers take
 * the ids apart as plain text, and the port number is what joins the two answers.
 */
#include "platform/system_ports.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <optional>
#include <string_view>

#include "platform/text.h"

namespace platform {
namespace {

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return upper;
}

// The number of a name "COMn" (any case, no leading zero), or nothing for every other name.
std::optional<unsigned long> ComNumber(const std::wstring& name) {
  // At most five digits follow "COM", so the number stays within 99999 and cannot overflow.
  // Refusing a leading zero gives each number one spelling: "COM07" and "COM0" are no ports here.
  if (name.size() < 4 || name.size() > 8 || Upper(name.substr(0, 3)) != L"COM" || name[3] == L'0') {
    return std::nullopt;
  }
  unsigned long number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < L'0' || name[i] > L'9') return std::nullopt;
    number = number * 10 + static_cast<unsigned long>(name[i] - L'0');
  }
  return number;
}

// The four hex digits after `key` ("VID_") in `upperId`, or nothing.
std::optional<std::string> HexAfter(const std::wstring& upperId, std::wstring_view key) {
  const std::size_t at = upperId.find(key);
  // The length check keeps the loop below inside the text when the id ends early, as in "VID_04".
  if (at == std::wstring::npos || upperId.size() < at + key.size() + 4) return std::nullopt;
  std::string digits;
  for (std::size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
    if (!std::iswxdigit(upperId[i])) return std::nullopt;
    digits += static_cast<char>(upperId[i]);
  }
  return digits;
}

// The parts of an instance id: enumerator, device id, instance ("USB", "VID_..&PID_..", "ZR3-0001").
std::vector<std::wstring> InstanceIdParts(const std::wstring& instanceId) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = instanceId.find(L'\\', start);
    // At the last part `end` is npos, and the oversized count makes substr take all that remains.
    // An empty id gives one empty part.
    parts.push_back(instanceId.substr(start, end - start));
    if (end == std::wstring::npos) return parts;
    start = end + 1;
  }
}

// The serial number in a USB device's own instance id ("USB\VID_x&PID_y\SERIAL"), or empty.
std::wstring SerialOfUsbDevice(const std::wstring& instanceId) {
  const std::vector<std::wstring> parts = InstanceIdParts(instanceId);
  if (parts.size() != 3 || Upper(parts[0]) != L"USB") return {};
  if (Upper(parts[1]).find(L"&MI_") != std::wstring::npos) return {};  // an interface, not the device
  // Windows puts an ampersand in the instance ids it makes up for devices that report no serial
  // number, so such a text is not passed on as one.
  if (parts[2].empty() || parts[2].find(L'&') != std::wstring::npos) return {};
  return parts[2];
}

}  // namespace

// The outputs are written only when both ids are found, so a caller can try one id after another
// on the same strings.
bool UsbIdsOf(const std::wstring& id, std::string& vendorId, std::string& productId) {
  const std::wstring upper = Upper(id);
  const std::optional<std::string> vendor = HexAfter(upper, L"VID_");
  const std::optional<std::string> product = HexAfter(upper, L"PID_");
  if (!vendor || !product) return false;
  vendorId = *vendor;
  productId = *product;
  return true;
}

std::wstring UsbSerialNumberOf(const PortsClassDevice& device) {
  const std::vector<std::wstring> parts = InstanceIdParts(device.instanceId);
  if (parts.size() != 3) return {};
  const std::wstring enumerator = Upper(parts[0]);
  if (enumerator == L"FTDIBUS") {
    // "VID_0403+PID_6001+A9A5JQ2XA": the third field is the serial number.
    const std::size_t first = parts[1].find(L'+');
    // In the example the plus signs are at 8 and 17, so the serial number starts at 18. With fewer
    // than two the result is empty.
    const std::size_t second = first == std::wstring::npos ? first : parts[1].find(L'+', first + 1);
    return second == std::wstring::npos ? std::wstring() : parts[1].substr(second + 1);
  }
  if (enumerator != L"USB") return {};
  // One interface of a composite device has no serial number in its own id; the parent's id is the
  // one that can carry it.
  if (Upper(parts[1]).find(L"&MI_") != std::wstring::npos) return SerialOfUsbDevice(device.parentInstanceId);
  return SerialOfUsbDevice(device.instanceId);
}

std::vector<KnownPort> PortsFromSystemAnswers(const SystemPortAnswers& answers) {
  std::map<unsigned long, KnownPort> ports;  // by number, as the port list shows them
  for (const PortsClassDevice& device : answers.portsClass) {
    const std::optional<unsigned long> number = ComNumber(device.portName);
    // The first device listed for a number wins; names that are not COM ports are dropped.
    if (!number || ports.contains(*number)) continue;
    KnownPort port;
    port.name = "COM" + std::to_string(*number);
    port.friendlyName = WideToCodePage(device.friendlyName);
    if (!device.hardwareIds.empty()) port.hardwareId = WideToCodePage(device.hardwareIds.front());
    for (const std::wstring& id : device.hardwareIds) {
      if (UsbIdsOf(id, port.vendorId, port.productId)) break;
    }
    // The instance id is the fallback when no hardware id held both USB ids.
    if (port.vendorId.empty()) UsbIdsOf(device.instanceId, port.vendorId, port.productId);
    if (!port.vendorId.empty()) port.serialNumber = WideToCodePage(UsbSerialNumberOf(device));
    ports.emplace(*number, std::move(port));
  }
  for (const DosDevice& dos : answers.dosDevices) {
    const std::optional<unsigned long> number = ComNumber(dos.name);
    if (!number) continue;
    // Makes an empty entry when the ports class did not list this number; such a port has only its
    // name and device.
    KnownPort& port = ports[*number];
    port.name = "COM" + std::to_string(*number);
    if (port.device.empty()) port.device = WideToCodePage(dos.target);
  }
  std::vector<KnownPort> list;
  for (auto& [number, port] : ports) list.push_back(std::move(port));
  return list;
}

}  // namespace platform
