// A system of the test's own to find serial devices in: a sysfs tree (the tty class, and the
// hardware behind each tty, with the ids and strings of a USB device) and a /dev with
// /dev/serial/by-id, under one root that the program reads through KESTREL_SYSTEM_ROOT. The
// device nodes are links to pseudo-terminals, so that what the program finds it can also open.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestrel_test {

class FakeSystem {
public:
  explicit FakeSystem(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_ / "sys/class/tty");
    std::filesystem::create_directories(root_ / "sys/devices");
    std::filesystem::create_directories(root_ / "dev/serial/by-id");
  }

  struct Usb {
    std::string vendor, product, manufacturer, productName, serial;
  };

  // A tty of a USB device, as cdc_acm makes it: the tty's hardware is the USB interface,
  // whose parent folder is the USB device. `byId`: the stable name, none when empty.
  void AddUsbTty(const std::string& name, const std::string& node, const Usb& usb, const std::string& byId) {
    const auto device = root_ / "sys/devices/usb1" / ("1-" + std::to_string(++usbPorts_));
    const auto interface = device / (device.filename().string() + ":1.0");
    std::filesystem::create_directories(interface);
    Write(device / "idVendor", usb.vendor + "\n");
    Write(device / "idProduct", usb.product + "\n");
    if (!usb.manufacturer.empty()) Write(device / "manufacturer", usb.manufacturer + "\n");
    if (!usb.productName.empty()) Write(device / "product", usb.productName + "\n");
    if (!usb.serial.empty()) Write(device / "serial", usb.serial + "\n");
    AddTty(name, node, interface, "");
    if (!byId.empty()) {
      std::filesystem::create_directory_symlink("../../" + name, root_ / "dev/serial/by-id" / byId);
    }
  }

  // A tty with its class entry and device node (a link to `node`). `hardware`: the folder of
  // its hardware (none: a tty without hardware, such as a virtual console); `type`: the
  // serial core's UART type attribute, none when empty.
  void AddTty(const std::string& name, const std::string& node, const std::filesystem::path& hardware,
              const std::string& type) {
    const auto entry = root_ / "sys/class/tty" / name;
    std::filesystem::create_directories(entry);
    Write(entry / "dev", DeviceNumberText(node) + "\n");
    if (!type.empty()) Write(entry / "type", type + "\n");
    if (!hardware.empty()) {
      std::filesystem::create_directories(hardware);
      std::filesystem::create_directory_symlink(hardware, entry / "device");
    }
    std::filesystem::create_symlink(node, DevicePath(name));
  }

  std::filesystem::path DevicePath(const std::string& name) const { return root_ / "dev" / name; }
  std::filesystem::path ById(const std::string& name) const { return root_ / "dev/serial/by-id" / name; }
  std::filesystem::path PlatformDevice(const std::string& name) const { return root_ / "sys/devices/platform" / name; }
  const std::filesystem::path& Root() const { return root_; }

  // "136:5" for the device node at `path`.
  static std::string DeviceNumberText(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "0:0";
    return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  }

private:
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path root_;
  int usbPorts_ = 0;
};

}  // namespace kestrel_test
