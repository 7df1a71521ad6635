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

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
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
  result.deviceNumber = st.st_rdev;
  for (const SerialDevice& device : ListSerialDevices()) {
    if (device.deviceNumber != st.st_rdev) continue;
    result.check = DeviceCheck::Serial;
    result.linkTarget = device.stablePath.empty() ? Absolute(path) : device.stablePath;
    return result;
  }
  if (IsPseudoTerminalSlave(st.st_rdev)) {
    result.check = DeviceCheck::Serial;
    result.linkTarget = Absolute(path);
    return result;
  }
  result.check = DeviceCheck::NotSerial;
  result.detail = "a device that is no serial port";
  return result;
}

}  // namespace platform
