// "udev-rule DEVICE": a udev rule for the scanner plugged in at DEVICE, made from what the
// system says of it (its USB ids and serial number, from sysfs). The rule lets the user at
// the desktop open the scanner without the dialout group (uaccess), keeps ModemManager from
// probing it with modem commands, and gives it a stable name in /dev.
#pragma once

#include <optional>
#include <string>

#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli {

struct UdevRuleFacts {
  std::string device;        // as named on the command line
  std::string vendorId;      // four hex digits
  std::string productId;
  std::string serialNumber;  // empty: none, or none that can stand in a rule safely
};

// The rule file's text. The serial number goes into the rule only when it is made of
// letters, digits, '.', '_' and '-': anything else could change what a udev match or a
// device name means. Without it the rule matches every scanner of that kind, and the stable
// name follows the USB socket instead.
std::string UdevRuleText(const UdevRuleFacts& facts);

// The facts of the device at `device`; the reason, in one line, when it is no USB serial device.
std::optional<UdevRuleFacts> UdevRuleFactsOf(const std::string& device, std::string& whyNot);

int RunUdevRule(const CliOptions& options);

}  // namespace kestrel_cli
