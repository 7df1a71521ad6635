// A fake system with three serial devices on pseudo-terminals, and a port directory, both in
// a folder of the test's own:
//   ttyACM0  USB 1a86:55d4 "Maker Inc." "ZR3 Scanner" serial 0001, by-id usb-Maker_ZR3_0001-if00
//   ttyUSB0  USB 0403:6001, no strings, no stable name (its tty sits below the interface)
//   ttyS0    a UART found by the serial core (type 4), no USB
// and ttys that are no serial ports: ttyS1 (an empty UART slot, type 0) and tty1 (no hardware),
// on nodes of other devices.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/posix/pseudo_terminal.h"
#include "tests/integration/tty/port_fixture.h"
#include "tests/support/fake_system.h"

namespace kestrel_test {

class PortsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    for (auto& pty : ptys_) {
      pty = platform::PseudoTerminal::Open();
      ASSERT_NE(pty, nullptr);
    }
    system_ = std::make_unique<FakeSystem>(root_.path() / "system");
    system_->AddUsbTty("ttyACM0", Node(0), {"1a86", "55d4", "Maker Inc.", "ZR3 Scanner", "0001"},
                       "usb-Maker_ZR3_0001-if00");
    system_->AddUsbTty("ttyUSB0", Node(1), {"0403", "6001", "", "", ""}, "");
    // usb-serial puts its tty one folder below the interface: the USB device is two up.
    std::filesystem::remove(root_.path() / "system/sys/class/tty/ttyUSB0/device");
    const auto below = root_.path() / "system/sys/devices/usb1/1-2/1-2:1.0/ttyUSB0";
    std::filesystem::create_directories(below);
    std::filesystem::create_directory_symlink(below, root_.path() / "system/sys/class/tty/ttyUSB0/device");
    system_->AddTty("ttyS0", Node(2), system_->PlatformDevice("serial8250"), "4");
    // Their nodes are devices that no serial port has: no pseudo-terminals either.
    system_->AddTty("ttyS1", "/dev/zero", system_->PlatformDevice("serial8250"), "0");
    system_->AddTty("tty1", "/dev/null", {}, "");
    ports_ = root_.path() / "ports";
    systemRoot_ = std::make_unique<ScopedEnv>("KESTREL_SYSTEM_ROOT", system_->Root().c_str());
    portDir_ = std::make_unique<ScopedEnv>("KESTREL_PORT_DIR", ports_.c_str());
  }

  std::string Node(int i) const { return ptys_[i]->SlavePath(); }
  std::string Device(const std::string& name) const { return system_->DevicePath(name).string(); }
  std::string ById() const { return system_->ById("usb-Maker_ZR3_0001-if00").string(); }

  TempDir root_;
  std::unique_ptr<platform::PseudoTerminal> ptys_[3];
  std::unique_ptr<FakeSystem> system_;
  std::filesystem::path ports_;
  std::unique_ptr<ScopedEnv> systemRoot_;
  std::unique_ptr<ScopedEnv> portDir_;
};

}  // namespace kestrel_test
