// The simulated scanner as a USB device that comes and goes: it plugs into a system tree of
// its own (a sysfs tty with its USB ids and serial number, a node in dev/ and its stable
// name in dev/serial/by-id, as the kernel and udev make them), after a delay when asked,
// restarts after a good update as a fresh device with its new OS version, and may leave once
// its version has been read again. These options are read apart from the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel_sim {

struct PlugOptions {
  std::string systemRoot;            // --plug-into ROOT; empty: a port in the port directory
  std::uint32_t plugAfterMs = 0;     // --plug-after MS
  std::string vendorId = "1a86";     // --usb-id VID:PID
  std::string productId = "55d4";
  std::string serial;                // --usb-serial TEXT; empty: none
  std::optional<std::string> comeBackAs;  // --come-back-as VERSION
  std::uint32_t comeBackAfterMs = 500;    // --come-back-after MS
  bool leaveAfterCheck = false;      // --leave-after-check
};

struct SplitPlugOptions {
  PlugOptions plug;
  std::vector<std::string> rest;  // the other arguments, in their order
  std::string error;              // what is wrong, in one line; empty when nothing is
};

// Takes the plug options out of `args`.
SplitPlugOptions TakePlugOptions(const std::vector<std::string>& args);

std::string PlugUsageText();

}  // namespace kestrel_sim
