/*
 * Lists the serial ports and the devices behind them, as text for people or, with --json, as one
 * record per entry. RunPorts chooses between two listings: where the platform has a port
 * directory, its entries are matched with the serial devices found, and elsewhere the ports come
 * from the system's own list. Both first write the listing and then give a summary through Note.
 * Finding no port is still a success; a port directory that exists but cannot be used is a
 * failure.
 */
#include "tools/kestrel-cli/port_list.h"

#include <filesystem>
#include <optional>
#include <iostream>
#include <system_error>
#include <vector>

#include "platform/port_map.h"
#include "platform/ports.h"
#include "platform/serial_devices.h"
#include "tools/kestrel-cli/cli_options.h"
#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/port_directory_check.h"
#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/report/json_line.h"
#include "tools/kestrel-cli/report/json_output.h"
#include "tools/kestrel-cli/report/run_report.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {
namespace {

using platform::PortDirectoryEntry;
using Leads = PortDirectoryEntry::Leads;

// One takes the singular and everything else the plural, so zero reads "0 ports".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Only a link named as a port is a port: the program opens no other name.
bool IsPort(const PortDirectoryEntry& entry) { return entry.isLink && IsPortName(entry.name); }

// Empty text stands for a detail nobody reported. It becomes an absent value here, so that a
// record does not show it as a known but empty one.
std::optional<std::string> Known(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Records carry USB ids in lower case, as Linux's system tree writes them; Windows writes
// them in upper case.
std::string LowerCase(std::string text) {
  // Only A to Z are changed, by plain arithmetic and so whatever the locale: "1A8B" becomes
  // "1a8b", and digits pass through.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The ports mapped to `device`.
std::vector<std::string> MappedTo(const platform::SerialDevice& device, const std::vector<PortDirectoryEntry>& entries) {
  // Links are matched by device number, not by path, so different names for one device all count:
  // with COM4 leading to /dev/ttyACM0 and COM5 to a stable name of the same device, both are
  // returned, in the order of the entries. The number is compared only for a link that leads to a
  // device.
  std::vector<std::string> ports;
  for (const PortDirectoryEntry& entry : entries) {
    if (IsPort(entry) && entry.leads == Leads::Device && entry.deviceNumber == device.deviceNumber) {
      ports.push_back(entry.name);
    }
  }
  return ports;
}

// --json: the records of an entry of the port directory and of a serial device.
std::string EntryRecord(const PortDirectoryEntry& entry) {
  report::JsonLine line;
  line.Integer("schema", report::kReportSchema).Text("record", "port").Text("name", entry.name);
  // Entries that are no ports get a record as well; this field is what tells them apart.
  line.Boolean("is_port", IsPort(entry));
  // What is not a link has no target. Both fields are still written, as null, so that each entry's
  // record has the same fields.
  if (!entry.isLink) return line.Null("target").Null("leads").Line();
  line.Text("target", entry.target);
  switch (entry.leads) {
    case Leads::Device: line.Text("leads", "device"); break;
    case Leads::Missing: line.Text("leads", "missing"); break;
    case Leads::NotDevice: line.Text("leads", "not-device"); break;
    case Leads::NotSerial: line.Text("leads", "not-serial"); break;
  }
  return line.Line();
}

std::string DeviceRecord(const platform::SerialDevice& device, const std::vector<PortDirectoryEntry>& entries) {
  report::JsonLine line;
  line.Integer("schema", report::kReportSchema).Text("record", "device").Text("path", device.path);
  line.OptionalText("stable_path", Known(device.stablePath));
  // Both ids must be well formed, or the whole usb object is null, even when a serial number or
  // product name is known.
  if (report::IsUsbId(device.vendorId) && report::IsUsbId(device.productId)) {
    line.Object("usb", report::JsonLine()
                           .Text("vid", device.vendorId)
                           .Text("pid", device.productId)
                           .OptionalText("serial", Known(device.serialNumber))
                           .OptionalText("manufacturer", Known(device.manufacturer))
                           .OptionalText("product", Known(device.product)));
  } else {
    line.Null("usb");
  }
  return line.TextList("mapped_to", MappedTo(device, entries)).Line();
}

void PrintEntry(const PortDirectoryEntry& entry) {
  std::cout << "  " << Printable(entry.name);
  // The name is tested before the kind of entry, so a plain file called "notes" is told about its
  // name, and only one called COM4, say, gets the message about links. Together the two tests
  // match IsPort.
  if (!IsPortName(entry.name)) {
    std::cout << ": not a port (only links named COM1 to COM255 are ports)\n";
    return;
  }
  if (!entry.isLink) {
    std::cout << ": not a port (not a link to a device)\n";
    return;
  }
  std::cout << " -> " << Printable(entry.target);
  // A link that leads to a serial device gets no remark; the three other cases each say what is
  // wrong.
  if (entry.leads == Leads::Missing) std::cout << "  (not there: unplugged?)";
  if (entry.leads == Leads::NotDevice) std::cout << "  (not a device)";
  if (entry.leads == Leads::NotSerial) std::cout << "  (not a serial device: " << Printable(entry.notSerial) << ")";
  std::cout << "\n";
}

void PrintDevice(const platform::SerialDevice& device, const std::vector<PortDirectoryEntry>& entries) {
  std::cout << "  " << Printable(device.path);
  // Without a vendor id the line ends after the path, as for a port that is not on USB. The text
  // shows the ids as they were reported, while the record also checks their form.
  if (!device.vendorId.empty()) {
    std::cout << ": USB " << Printable(device.vendorId) << ":" << Printable(device.productId);
    if (!device.manufacturer.empty()) std::cout << " " << Quoted(device.manufacturer);
    if (!device.product.empty()) std::cout << " " << Quoted(device.product);
    if (!device.serialNumber.empty()) std::cout << " serial " << Quoted(device.serialNumber);
  }
  std::cout << "\n";
  if (!device.stablePath.empty()) std::cout << "    stable name: " << Printable(device.stablePath) << "\n";
  std::string mappedTo;
  // The comma goes before each name but the first: COM4 and COM5 give "COM4, COM5", and no name at
  // all gives "none" below.
  for (const std::string& port : MappedTo(device, entries)) mappedTo += (mappedTo.empty() ? "" : ", ") + Printable(port);
  std::cout << "    mapped to: " << (mappedTo.empty() ? "none" : mappedTo) << "\n";
}

// The listing for people.
void PrintListing(const std::string& dir, const PortDirectoryCheck& check, const std::vector<PortDirectoryEntry>& entries,
                  const std::vector<platform::SerialDevice>& devices) {
  std::cout << "ports mapped in " << Printable(dir) << ":";
  // Only a missing directory is explained here. One that cannot be used for another reason shows
  // "none" when it gave no entries, and the caller's note tells why.
  if (check.state == PortDirectoryCheck::State::Missing) {
    std::cout << " none (no such directory)\n";
  } else if (entries.empty()) {
    std::cout << " none\n";
  } else {
    std::cout << "\n";
    for (const PortDirectoryEntry& entry : entries) PrintEntry(entry);
  }
  std::cout << "serial devices:";
  if (devices.empty()) {
    std::cout << " none found (is the scanner plugged in?)\n";
  } else {
    std::cout << "\n";
    // The entries go along with each device, because what is mapped to it is worked out from the
    // links.
    for (const platform::SerialDevice& device : devices) PrintDevice(device, entries);
  }
}

// Linux and the like: the port directory and the system's serial devices.
int ListMappedPortsAndDevices(const std::string& dir) {
  const std::vector<PortDirectoryEntry> entries = platform::ListPortDirectory();
  const std::vector<platform::SerialDevice> devices = platform::ListSerialDevices();
  std::size_t ports = 0;
  // Only true ports count towards the summary: a directory holding just a file "notes" has one
  // entry and still counts as having no ports mapped.
  for (const PortDirectoryEntry& entry : entries) ports += IsPort(entry) ? 1 : 0;

  const PortDirectoryCheck check = CheckPortDirectory(dir);
  // The listing is written before the directory's state decides the exit status, so the serial
  // devices are shown even when the directory cannot be used.
  if (report::JsonOutput::On()) {
    for (const PortDirectoryEntry& entry : entries) report::JsonOutput::Write(EntryRecord(entry));
    for (const platform::SerialDevice& device : devices) report::JsonOutput::Write(DeviceRecord(device, entries));
  } else {
    PrintListing(dir, check, entries, devices);
  }

  // No directory yet is a state like any other; one that cannot be used is not.
  if (check.state != PortDirectoryCheck::State::Usable && check.state != PortDirectoryCheck::State::Missing) {
    // COM4 is only an example name here, as it is in the advice below.
    Note("no ports: " + PortDirectoryProblem(dir, check, "COM4"));
    return kExitFailure;
  }
  if (ports == 0) {
    // The advice names the first device found, so that the command can be used as it stands; with
    // none found it falls back on a usual device name. ShellWord quotes a path that a shell would
    // otherwise split or interpret.
    const std::string example = devices.empty() ? "/dev/ttyACM0" : devices.front().path;
    Note("no ports mapped; map one with: kestrel-cli map COM4 " + Printable(ShellWord(example)));
  } else {
    Note(Count(ports, "port", "ports") + " mapped, " + Count(devices.size(), "serial device", "serial devices"));
  }
  return kExitSuccess;
}

// Windows: the system names the ports itself; there is nothing to map, only to plug in.
int ListSystemPorts() {
  // Each port gives one line of text, or one or two records: the port itself, then the USB device
  // behind it when its ids are known. The port record has the same fields as one for a directory
  // entry, so a reader of the records needs no case for the platform.
  const std::vector<platform::KnownPort> ports = platform::ListKnownPorts();
  for (const platform::KnownPort& port : ports) {
    if (!report::JsonOutput::On()) {
      std::cout << SystemPortLine(port) << "\n";
      continue;
    }
    report::JsonOutput::Write(report::JsonLine()
                                  .Integer("schema", report::kReportSchema)
                                  .Text("record", "port")
                                  .Text("name", port.name)
                                  .Boolean("is_port", true)
                                  .Text("target", port.device)
                                  .Text("leads", port.present ? "device" : "missing")
                                  .Line());
    // What the device manager knows of a USB device behind the port: its ids and serial.
    const std::string vid = LowerCase(port.vendorId), pid = LowerCase(port.productId);
    // This leaves out the device record alone; the record of the port is already written. Both ids
    // are tested in lower case, the form in which they are then recorded.
    if (!report::IsUsbId(vid) || !report::IsUsbId(pid)) continue;
    report::JsonOutput::Write(report::JsonLine()
                                  .Integer("schema", report::kReportSchema)
                                  .Text("record", "device")
                                  .Text("path", port.device)
                                  .Null("stable_path")
                                  .Object("usb", report::JsonLine()
                                                     .Text("vid", vid)
                                                     .Text("pid", pid)
                                                     .OptionalText("serial", Known(port.serialNumber))
                                                     .OptionalText("product", Known(port.friendlyName)))
                                  .TextList("mapped_to", std::vector<std::string>{port.name})
                                  .Line());
  }
  if (ports.empty()) {
    Note("no serial ports: the system knows none (is the scanner plugged in?)");
  } else {
    // Ports the system knows but which are not present count too, so the number may exceed that of
    // the devices plugged in.
    Note(Count(ports.size(), "serial port", "serial ports") + " known to the system");
  }
  return kExitSuccess;
}

}  // namespace

// Builds the text line for one port, without a line end. A port with neither a friendly name nor a
// hardware id shows at most its device, as "COM3 -> " and the device's name; otherwise the details
// follow a colon.
std::string SystemPortLine(const platform::KnownPort& port) {
  std::string line = Printable(port.name);
  const bool known = !port.friendlyName.empty() || !port.hardwareId.empty();
  if (!known) return port.device.empty() ? line : line + " -> " + Printable(port.device);
  line += ":";
  if (!port.friendlyName.empty()) line += " " + Quoted(port.friendlyName);
  // The USB ids take the place of the hardware id, which is shown only when there is no vendor id.
  // They keep the case the system gave them, unlike in the records.
  if (!port.vendorId.empty()) {
    line += " USB " + Printable(port.vendorId) + ":" + Printable(port.productId);
    if (!port.serialNumber.empty()) line += " serial " + Quoted(port.serialNumber);
  } else if (!port.hardwareId.empty()) {
    line += " hardware id " + Printable(port.hardwareId);
  }
  return line;
}

// An empty directory name means that the platform keeps no port directory and names its ports
// itself; it does not mean that the directory is missing, which CheckPortDirectory finds out
// later.
int RunPorts() {
  const std::string dir = platform::PortMapDirectory();
  return dir.empty() ? ListSystemPorts() : ListMappedPortsAndDevices(dir);
}

}  // namespace kestrel_cli
