#include "tools/kestrel-sim/usb_plug.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kestrel_sim {
namespace {

namespace fs = std::filesystem;

// As many device names as a hub of cradles could want.
constexpr int kLastNumber = 255;
// COM1 and COM2 are where a PC's own serial ports have been since there were any.
constexpr int kFirstWineComNumber = 3;

bool WriteAttribute(const fs::path& path, const std::string& value) {
  std::ofstream out(path, std::ios::binary);
  out << value << "\n";
  return static_cast<bool>(out.flush());
}

// The serial number as udev writes it into a stable name: anything but letters, digits and
// a few marks becomes '_'.
std::string NameSafe(const std::string& text) {
  std::string safe;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_';
    safe += plain ? c : '_';
  }
  return safe;
}

}  // namespace

std::string UsbPlug::Plug(const std::string& ptyPath, bool again, std::string* error) {
  Unplug();
  std::error_code ec;
  if (fs::is_directory(fs::path(m_options.systemRoot) / "dosdevices", ec)) return PlugIntoWinePrefix(ptyPath, again, error);
  return PlugIntoSystemTree(ptyPath, again, error);
}

std::string UsbPlug::PlugIntoWinePrefix(const std::string& ptyPath, bool again, std::string* error) {
  // A dosdevices link is only a name: Windows programs see no USB ids or serial number on it.
  if (!m_options.serial.empty()) {
    if (error) *error = "a COM port of a Wine prefix has no USB serial number (leave out --usb-serial)";
    return {};
  }
  const fs::path folder = fs::path(m_options.systemRoot) / "dosdevices";
  // The link made is the name taken (symlink() fails on a name that is there): another
  // simulator in the same prefix, or a port the prefix has already, keeps its own.
  const int first = again && m_number > 0 ? m_number : kFirstWineComNumber;
  for (int n = first; n <= kLastNumber; ++n) {
    const fs::path link = folder / ("com" + std::to_string(n));
    if (symlink(ptyPath.c_str(), link.c_str()) == 0) {
      m_node = link;
      m_number = n;
      m_devicePath = "COM" + std::to_string(n);
      return m_devicePath;
    }
    if (errno != EEXIST) {
      if (error) *error = "cannot make " + link.string() + ": " + std::strerror(errno);
      return {};
    }
  }
  if (error) *error = "no free COM port name in " + folder.string();
  return {};
}

std::string UsbPlug::PlugIntoSystemTree(const std::string& ptyPath, bool again, std::string* error) {
  const int firstNumber = again ? m_number + 1 : 0;
  const fs::path root = m_options.systemRoot;
  std::error_code ec;
  fs::create_directories(root / "sys/class/tty", ec);
  fs::create_directories(root / "dev/serial/by-id", ec);
  struct stat st {};
  if (stat(ptyPath.c_str(), &st) != 0) {
    if (error) *error = "cannot look at " + ptyPath;
    return {};
  }
  // A class entry made is a name taken: another simulator in the same tree takes another.
  m_number = -1;
  for (int n = firstNumber; n <= kLastNumber; ++n) {
    const fs::path entry = root / "sys/class/tty" / ("ttyACM" + std::to_string(n));
    if (mkdir(entry.c_str(), 0755) == 0) {
      m_classEntry = entry;
      m_number = n;
      break;
    }
  }
  if (m_number < 0) {
    if (error) *error = "no free device name in " + (root / "sys/class/tty").string();
    return {};
  }
  const std::string name = "ttyACM" + std::to_string(m_number);
  m_usbDevice = root / "sys/devices/kestrel-sim" / ("usb-" + std::to_string(getpid()) + "-" + name);
  const fs::path interface = m_usbDevice / (m_usbDevice.filename().string() + ":1.0");
  fs::create_directories(interface, ec);
  bool written = !ec;
  written = written && WriteAttribute(m_usbDevice / "idVendor", m_options.vendorId);
  written = written && WriteAttribute(m_usbDevice / "idProduct", m_options.productId);
  written = written && WriteAttribute(m_usbDevice / "manufacturer", "Kestrel Sim");
  written = written && WriteAttribute(m_usbDevice / "product", "ZR3 Scanner (simulated)");
  if (!m_options.serial.empty()) written = written && WriteAttribute(m_usbDevice / "serial", m_options.serial);
  written = written && WriteAttribute(m_classEntry / "dev", std::to_string(major(st.st_rdev)) + ":" +
                                                                std::to_string(minor(st.st_rdev)));
  if (written) fs::create_directory_symlink(interface, m_classEntry / "device", ec);
  if (!written || ec) {
    if (error) *error = "cannot write the device's entries under " + root.string();
    Unplug();
    return {};
  }
  if (!m_options.serial.empty()) {
    m_byId = root / "dev/serial/by-id" / ("usb-Kestrel_Sim_ZR3_" + NameSafe(m_options.serial) + "-if00");
    fs::remove(m_byId, ec);
    fs::create_symlink("../../" + name, m_byId, ec);
  }
  m_node = root / "dev" / name;
  fs::remove(m_node, ec);
  fs::create_symlink(ptyPath, m_node, ec);
  if (ec) {
    if (error) *error = "cannot make " + m_node.string() + ": " + ec.message();
    Unplug();
    return {};
  }
  m_devicePath = m_node.string();
  return m_devicePath;
}

void UsbPlug::Unplug() {
  std::error_code ec;
  if (!m_node.empty()) fs::remove(m_node, ec);
  if (!m_byId.empty()) fs::remove(m_byId, ec);
  if (!m_classEntry.empty()) fs::remove_all(m_classEntry, ec);
  if (!m_usbDevice.empty()) fs::remove_all(m_usbDevice, ec);
  m_node.clear();
  m_byId.clear();
  m_classEntry.clear();
  m_usbDevice.clear();
  m_devicePath.clear();
}

}  // namespace kestrel_sim
