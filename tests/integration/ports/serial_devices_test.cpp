// The serial devices of a system as sysfs and /dev/serial/by-id show them, and which paths
// count as serial devices that a port may be mapped to.
#include "platform/serial_devices.h"

#include <fstream>

#include "tests/integration/ports/ports_fixture.h"

namespace kestrel_test {
namespace {

using platform::DeviceCheck;
using platform::SerialDevice;

using SerialDevicesTest = PortsTest;

TEST_F(SerialDevicesTest, ListsTheSerialPortsWithWhatTheirDevicesSay) {
  const std::vector<SerialDevice> devices = platform::ListSerialDevices();

  ASSERT_EQ(devices.size(), 3u);  // not the empty UART slot ttyS1, not the console tty1
  EXPECT_EQ(devices[0].path, Device("ttyACM0"));
  EXPECT_EQ(devices[0].stablePath, ById());
  EXPECT_EQ(devices[0].vendorId, "1a86");
  EXPECT_EQ(devices[0].productId, "55d4");
  EXPECT_EQ(devices[0].manufacturer, "Maker Inc.");
  EXPECT_EQ(devices[0].product, "ZR3 Scanner");
  EXPECT_EQ(devices[0].serialNumber, "0001");

  EXPECT_EQ(devices[1].path, Device("ttyS0"));
  EXPECT_EQ(devices[1].stablePath, "");
  EXPECT_EQ(devices[1].vendorId, "");

  EXPECT_EQ(devices[2].path, Device("ttyUSB0"));
  EXPECT_EQ(devices[2].vendorId, "0403");
  EXPECT_EQ(devices[2].productId, "6001");
  EXPECT_EQ(devices[2].manufacturer, "");
}

TEST_F(SerialDevicesTest, OnlySerialDevicesCanBeMapped) {
  std::ofstream(root_.path() / "plain.txt") << "text";
  auto unlisted = platform::PseudoTerminal::Open();
  ASSERT_NE(unlisted, nullptr);
  // A link of the user's own, which they may point elsewhere later.
  std::filesystem::create_symlink(unlisted->SlavePath(), root_.path() / "my-link");
  struct Case {
    std::string path;
    DeviceCheck check;
    std::string linkTarget;  // for Serial
    std::string detail;      // for NotSerial
  };
  const Case cases[] = {
      // A device with a stable name is mapped by it; one without, by its path.
      {Device("ttyACM0"), DeviceCheck::Serial, ById(), ""},
      {ById(), DeviceCheck::Serial, ById(), ""},
      {Device("ttyUSB0"), DeviceCheck::Serial, Device("ttyUSB0"), ""},
      // A pseudo-terminal stands in for a serial line, though sysfs does not list it.
      {unlisted->SlavePath(), DeviceCheck::Serial, unlisted->SlavePath(), ""},
      // The device itself, never the user's link to it.
      {(root_.path() / "my-link").string(), DeviceCheck::Serial, unlisted->SlavePath(), ""},
      // A person's terminals: said what they are.
      {"/dev/tty", DeviceCheck::NotSerial, "", "the terminal of whoever opens it"},
      {"/dev/console", DeviceCheck::NotSerial, "", "the system console"},
      {"/dev/null", DeviceCheck::NotSerial, "", "a device that is no serial port"},
      {Device("tty1"), DeviceCheck::NotSerial, "", "a device that is no serial port"},
      {(root_.path() / "plain.txt").string(), DeviceCheck::NotSerial, "", "a plain file"},
      {root_.path().string(), DeviceCheck::NotSerial, "", "a folder"},
      {Device("ttyACM9"), DeviceCheck::Missing, "", ""},
      {"", DeviceCheck::Missing, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::DeviceCheckResult result = platform::CheckSerialDevice(c.path);
    EXPECT_EQ(result.check, c.check);
    if (c.check == DeviceCheck::Serial) {
      EXPECT_EQ(result.linkTarget, c.linkTarget);
    }
    if (c.check == DeviceCheck::NotSerial) {
      EXPECT_EQ(result.detail, c.detail);
    }
  }
}

TEST_F(SerialDevicesTest, ARelativeDevicePathIsMappedAsAnAbsoluteOne) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(system_->Root() / "dev");
  const platform::DeviceCheckResult result = platform::CheckSerialDevice("ttyUSB0");
  std::filesystem::current_path(cwd);

  EXPECT_EQ(result.check, DeviceCheck::Serial);
  EXPECT_EQ(result.linkTarget, Device("ttyUSB0"));
}

TEST_F(SerialDevicesTest, NoSysfsMeansNoDevices) {
  ScopedEnv elsewhere("KESTREL_SYSTEM_ROOT", (root_.path() / "nothing").c_str());
  EXPECT_TRUE(platform::ListSerialDevices().empty());
}

}  // namespace
}  // namespace kestrel_test
