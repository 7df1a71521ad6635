// The serial devices of a Linux system, found as the system's own tools find them: the tty
// class in sysfs says which ttys are serial ports and where their hardware sits (for a USB
// device, its ids and strings), and /dev/serial/by-id holds the names that udev keeps stable
// across re-plugging.
#include "platform/serial_devices.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Longest attribute read from sysfs; its files hold one short value each.
constexpr std::size_t kAttributeLimit = 4096;

// The terminals that are a person's, never a line to a scanner: /dev/tty (the opener's
// controlling terminal) and /dev/console have major 5; the virtual consoles /dev/tty0 to
// /dev/tty63 major 4 below the serial ports' minors, which start at 64.
constexpr unsigned kAuxiliaryTtyMajor = 5;
constexpr unsigned kControllingTtyMinor = 0;
constexpr unsigned kSystemConsoleMinor = 1;
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kFirstSerialMinorOfMajor4 = 64;

// UNIX98 pseudo-terminal slaves (/dev/pts/N) have the majors 136 to 143 and no sysfs entry.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// Where the system's trees are: "/" on a running system. Tests point KESTREL_SYSTEM_ROOT at a
// tree of their own with sys/ and dev/ inside.
std::string SystemRoot() {
  const char* root = std::getenv("KESTREL_SYSTEM_ROOT");
  return root && *root ? std::string(root) : std::string();
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// One sysfs attribute without its line end; nothing when the file is not there.
std::optional<std::string> ReadAttribute(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string value(kAttributeLimit, '\0');
  in.read(value.data(), static_cast<std::streamsize>(value.size()));
  value.resize(static_cast<std::size_t>(in.gcount()));
  while (!value.empty() && (value.back() == '\n' || value.back() == '\0')) value.pop_back();
  return value;
}

// "188:0" as a device number.
std::optional<std::uint64_t> ParseDeviceNumber(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  unsigned long major = 0, minor = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    unsigned long& part = i < colon ? major : minor;
    part = part * 10 + static_cast<unsigned long>(text[i] - '0');
    if (part > 0xFFFFFFFFul) return std::nullopt;
  }
  return makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
}

// The device number of the character device at `path` (links followed), or nothing.
std::optional<std::uint64_t> CharacterDeviceNumber(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

// Whether a tty of the tty class is a serial port: it has hardware behind it (virtual
// consoles and the like have none), and when it is a UART slot of the serial core, a UART
// was found there (type 0 is an empty slot: most machines list ttyS0 to ttyS31 regardless).
bool IsSerialPort(const fs::path& classEntry) {
  std::error_code ec;
  if (!fs::exists(classEntry / "device", ec)) return false;
  const std::optional<std::string> type = ReadAttribute(classEntry / "type");
  return !type || *type != "0";
}

// The USB ids and strings of the device a tty belongs to: the nearest folder above the tty's
// hardware that has a vendor id (the USB device, above its interface), inside sysfs.
void ReadUsbAttributes(const fs::path& sysfs, const fs::path& classEntry, SerialDevice& device) {
  std::error_code ec;
  const fs::path top = fs::canonical(sysfs, ec);
  if (ec) return;
  fs::path dir = fs::canonical(classEntry / "device", ec);
  if (ec) return;
  for (; dir.has_relative_path() && dir != top; dir = dir.parent_path()) {
    const std::optional<std::string> vendor = ReadAttribute(dir / "idVendor");
    if (!vendor) continue;
    device.vendorId = *vendor;
    device.productId = ReadAttribute(dir / "idProduct").value_or("");
    device.manufacturer = ReadAttribute(dir / "manufacturer").value_or("");
    device.product = ReadAttribute(dir / "product").value_or("");
    device.serialNumber = ReadAttribute(dir / "serial").value_or("");
    return;
  }
}

bool IsPseudoTerminalSlave(std::uint64_t deviceNumber) {
  const unsigned majorNumber = major(static_cast<dev_t>(deviceNumber));
  return majorNumber >= kFirstPtySlaveMajor && majorNumber <= kLastPtySlaveMajor;
}

std::string WhatItIs(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISREG(mode)) return "a plain file";
  if (S_ISBLK(mode)) return "a block device (a disk)";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no device";
}

// The device path with every link resolved: the device itself, not a link a user may point
// elsewhere later.
std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (!ec) return canonical.string();
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// The device number of this process's controlling terminal (field 7 of /proc/self/stat), or
// nothing when it has none.
std::optional<std::uint64_t> ControllingTerminal() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  std::getline(in, stat);
  // The command name (field 2) is in parentheses and may hold anything: count from its end.
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::size_t pos = end + 1;
  for (int field = 3; field <= 7; ++field) {
    pos = stat.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return std::nullopt;
    if (field == 7) break;
    pos = stat.find(' ', pos);
  }
  const unsigned long long number = std::strtoull(stat.c_str() + pos, nullptr, 10);
  if (number == 0) return std::nullopt;
  // The kernel's encoding: minor in bits 0-7 and 20-31, major in bits 8-19.
  const unsigned major = static_cast<unsigned>((number >> 8) & 0xFFF);
  const unsigned minor = static_cast<unsigned>((number & 0xFF) | ((number >> 12) & 0xFFF00));
  return makedev(major, minor);
}

// What a terminal that is a person's is, in words; empty when it is none of them.
std::string PersonsTerminal(std::uint64_t deviceNumber) {
  const unsigned majorNumber = major(static_cast<dev_t>(deviceNumber));
  const unsigned minorNumber = minor(static_cast<dev_t>(deviceNumber));
  if (majorNumber == kAuxiliaryTtyMajor && minorNumber == kControllingTtyMinor) {
    return "the terminal of whoever opens it";
  }
  if (majorNumber == kAuxiliaryTtyMajor && minorNumber == kSystemConsoleMinor) return "the system console";
  if (majorNumber == kVirtualConsoleMajor && minorNumber < kFirstSerialMinorOfMajor4) return "a virtual console";
  if (const auto own = ControllingTerminal(); own && *own == deviceNumber) return "the terminal this program runs in";
  return {};
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices() {
  const std::string root = SystemRoot();
  const fs::path sysfs = root + "/sys";
  const fs::path ttyClass = sysfs / "class" / "tty";
  const std::string byIdDir = root + "/dev/serial/by-id";

  // The stable names, by the device they lead to.
  std::vector<std::pair<std::uint64_t, std::string>> stableNames;
  for (const std::string& name : DirectoryNames(byIdDir)) {
    const std::string path = byIdDir + "/" + name;
    if (const auto number = CharacterDeviceNumber(path)) stableNames.emplace_back(*number, path);
  }

  std::vector<SerialDevice> devices;
  for (const std::string& name : DirectoryNames(ttyClass.string())) {
    const fs::path entry = ttyClass / name;
    if (!IsSerialPort(entry)) continue;
    const std::optional<std::uint64_t> number = ParseDeviceNumber(ReadAttribute(entry / "dev").value_or(""));
    if (!number) continue;
    SerialDevice device;
    // sysfs writes a '/' of a device name as '!'.
    std::string nodeName = name;
    std::replace(nodeName.begin(), nodeName.end(), '!', '/');
    device.path = root + "/dev/" + nodeName;
    device.deviceNumber = *number;
    for (const auto& [stableNumber, stablePath] : stableNames) {
      if (stableNumber == *number) {
        device.stablePath = stablePath;
        break;
      }
    }
    ReadUsbAttributes(sysfs, entry, device);
    devices.push_back(std::move(device));
  }
  std::sort(devices.begin(), devices.end(),
            [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
  return devices;
}

DeviceCheckResult CheckSerialDevice(const std::string& path) {
  DeviceCheckResult result;
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    const int error = path.empty() ? ENOENT : errno;
    result.check = error == ENOENT || error == ENOTDIR ? DeviceCheck::Missing : DeviceCheck::Other;
    result.detail = std::generic_category().message(error);
    return result;
  }
  if (!S_ISCHR(st.st_mode)) {
    result.check = DeviceCheck::NotSerial;
    result.detail = WhatItIs(st.st_mode);
    return result;
  }
  result = CheckCharacterDevice(st.st_rdev);
  if (result.check == DeviceCheck::Serial && result.linkTarget.empty()) result.linkTarget = Canonical(path);
  return result;
}

DeviceCheckResult CheckCharacterDevice(std::uint64_t deviceNumber) {
  DeviceCheckResult result;
  result.deviceNumber = deviceNumber;
  if (std::string terminal = PersonsTerminal(deviceNumber); !terminal.empty()) {
    result.check = DeviceCheck::NotSerial;
    result.detail = std::move(terminal);
    return result;
  }
  for (const SerialDevice& device : ListSerialDevices()) {
    if (device.deviceNumber != deviceNumber) continue;
    result.check = DeviceCheck::Serial;
    // The system's own names for it: they lead to this device for as long as it is there.
    result.linkTarget = device.stablePath.empty() ? device.path : device.stablePath;
    return result;
  }
  if (IsPseudoTerminalSlave(deviceNumber)) {
    result.check = DeviceCheck::Serial;
    return result;
  }
  result.check = DeviceCheck::NotSerial;
  result.detail = "a device that is no serial port";
  return result;
}

}  // namespace platform
