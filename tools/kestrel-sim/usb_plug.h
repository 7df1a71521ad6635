// The simulated scanner's place in a system tree of its own: what the kernel (sysfs, the
// device node) and udev (the stable name) make for a USB serial device, pointed at the
// pseudo-terminal that stands in for the device. Or, when the folder is a Wine prefix (it has
// a dosdevices/ folder), a COM port of that prefix: the link dosdevices/comN to the
// pseudo-terminal, as Windows programs under Wine see a serial port.
#pragma once

#include <filesystem>
#include <string>

#include "tools/kestrel-sim/plug_options.h"

namespace kestrel_sim {

class UsbPlug {
public:
  explicit UsbPlug(const PlugOptions& options) : m_options(options) {}
  ~UsbPlug() { Unplug(); }
  UsbPlug(const UsbPlug&) = delete;
  UsbPlug& operator=(const UsbPlug&) = delete;

  // Plugs in, leading to `ptyPath`. In a system tree: as the first free ttyACMn (`again`, after
  // a restart: after the name it had, as a device that re-enumerates may get another), sysfs
  // first, the device node last, as a watcher of dev/ expects; returns the device node's path.
  // In a Wine prefix: as the first free COMn from COM3 on (`again`: the name it had, as Windows
  // keeps a device's port number); returns the port name. Empty (with the reason in `error`)
  // when the folder cannot be written.
  std::string Plug(const std::string& ptyPath, bool again, std::string* error);
  // Takes it all away again, the device node first. Nothing when not plugged in.
  void Unplug();

  const std::string& DevicePath() const { return m_devicePath; }
  int Number() const { return m_number; }

private:
  std::string PlugIntoSystemTree(const std::string& ptyPath, bool again, std::string* error);
  std::string PlugIntoWinePrefix(const std::string& ptyPath, bool again, std::string* error);

  const PlugOptions& m_options;
  std::filesystem::path m_classEntry, m_usbDevice, m_node, m_byId;
  std::string m_devicePath;
  int m_number = -1;
};

}  // namespace kestrel_sim
