/*
 * Looks up the USB facts of a serial device and prints a udev rule built from them.
 * UdevRuleFactsOf checks the device, finds it in the system's list and vets the ids and serial
 * number; UdevRuleText then puts them in without escaping, so facts from elsewhere need the same
 * checks first. RunUdevRule joins the two: the rule goes to stdout, the reason for a refusal to
 * stderr.
 */
#include "tools/kestrel-cli/udev_rule.h"

#include <iostream>

#include "platform/serial_devices.h"
#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/report/run_report.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {
namespace {

// Where the rule goes: before 73-seat-late.rules, which turns the uaccess tag into an access
// right, and before ModemManager's own rules read ID_MM_DEVICE_IGNORE.
constexpr const char* kRuleFile = "/etc/udev/rules.d/70-kestrel-scanner.rules";

bool SafeInRule(const std::string& text) {
  // Empty is refused too, so UdevRuleFactsOf treats no serial number and an unusable one alike.
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  // Both pass the character check, so they are refused by name.
  return text != "." && text != "..";
}

}  // namespace

std::string UdevRuleText(const UdevRuleFacts& facts) {
  const std::string id = facts.vendorId + ":" + facts.productId;
  // ATTRS searches up through the parents of the tty, where the USB ids live, and udev wants all
  // ATTRS of one rule met by the same parent. The serial number added below is therefore matched
  // on the device that has these ids.
  std::string match = "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + facts.vendorId + "\", ATTRS{idProduct}==\"" +
                      facts.productId + "\"";
  std::string name;
  std::string about;
  if (!facts.serialNumber.empty()) {
    match += ", ATTRS{serial}==\"" + facts.serialNumber + "\"";
    name = "kestrel-scanner-" + facts.serialNumber;
    about = "the scanner " + id + " with the serial number " + facts.serialNumber;
  } else {
    // No serial number to tell scanners of one kind apart: the name follows the USB socket
    // (udev's path_id gives ID_PATH_TAG to every tty before this rule).
    name = "kestrel-scanner-$env{ID_PATH_TAG}";
    about = "every scanner " + id + " (it has no serial number usable here; the name follows the USB socket)";
  }
  return "# Kestrel: " + about + ".\n"
         "# The user at the desktop may open it without the dialout group (uaccess), ModemManager\n"
         "# leaves it alone, and it is also /dev/" + name + ".\n"
         "# Install as " + kRuleFile + ", then:\n"
         "#   sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=tty\n" +
         match + ", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", SYMLINK+=\"" + name + "\"\n";
}

std::optional<UdevRuleFacts> UdevRuleFactsOf(const std::string& device, std::string& whyNot) {
  const platform::DeviceCheckResult check = platform::CheckSerialDevice(device);
  switch (check.check) {
    case platform::DeviceCheck::Serial: break;
    case platform::DeviceCheck::Missing: whyNot = "no such device"; return std::nullopt;
    case platform::DeviceCheck::NotSerial: whyNot = "not a serial device (" + check.detail + ")"; return std::nullopt;
    case platform::DeviceCheck::Other: whyNot = check.detail; return std::nullopt;
  }
  for (const platform::SerialDevice& found : platform::ListSerialDevices()) {
    // The device number ties the two answers together, so the path in the list need not be spelled
    // as DEVICE was.
    if (found.deviceNumber != check.deviceNumber) continue;
    // Leaves for the reason after the loop, the same one as for a device that is not in the list.
    if (found.vendorId.empty()) break;
    if (!report::IsUsbId(found.vendorId) || !report::IsUsbId(found.productId)) {
      whyNot = "its USB ids " + Printable(found.vendorId) + ":" + Printable(found.productId) + " are not four hex digits each";
      return std::nullopt;
    }
    // Bad ids end the attempt, since the rule cannot do without them; a serial number such as "AB
    // 12" is only dropped, which gives the wider rule named by USB socket.
    return UdevRuleFacts{device, found.vendorId, found.productId,
                         SafeInRule(found.serialNumber) ? found.serialNumber : std::string()};
  }
  whyNot = "not a USB device (a rule matches a scanner by its USB ids)";
  return std::nullopt;
}

int RunUdevRule(const CliOptions& options) {
  std::string whyNot;
  const std::optional<UdevRuleFacts> facts = UdevRuleFactsOf(options.device, whyNot);
  if (!facts) {
    std::cerr << "kestrel-cli: " << Printable(options.device) << ": " << whyNot << "\n";
    return WithOutputDelivered(kExitFailure);
  }
  std::cout << UdevRuleText(*facts);
  return WithOutputDelivered(kExitSuccess);
}

}  // namespace kestrel_cli
