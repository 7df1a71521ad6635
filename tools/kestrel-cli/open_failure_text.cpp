#include "tools/kestrel-cli/open_failure_text.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/ports.h"
#include "platform/text.h"
#include "tools/kestrel-cli/port_directory_check.h"
#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli {
namespace {


// The port opened; the line settings were what it refused.
std::string SettingsRefused(const std::string& portName) {
  return portName + " opened, but did not take the line settings (11520 bit/s, 8N1)";
}

// When the port directory itself is the trouble (missing, a file, a path too long, not
// readable), that is what the user must mend first.
std::string PortDirectoryTrouble(const std::string& dir, const std::string& portName) {
  const PortDirectoryCheck check = CheckPortDirectory(dir);
  if (check.state == PortDirectoryCheck::State::Usable) return {};
  const bool missing = check.state == PortDirectoryCheck::State::Missing;
  return portName + (missing ? " is not mapped: " : " cannot be looked up: ") +
         PortDirectoryProblem(dir, check, portName);
}

// Only its owner may open a device whose group has no read and write access: no group to
// join, only the owner (or root) can let others in.
std::string NoGroupMayOpen(const std::string& device) {
  std::error_code error;
  const auto perms = std::filesystem::status(device, error).permissions();
  const std::string shown = Printable(device);
  const auto mode = static_cast<unsigned>(perms) & 0777u;
  char octal[8];
  std::snprintf(octal, sizeof octal, "%03o", mode);
  return "permission denied on " + shown + (error ? std::string() : std::string(" (mode ") + octal + ")") +
         ": no group may open it, so joining one will not help; its owner or root can give a group "
         "read and write access (a udev rule with GROUP and MODE does it for good)";
}

std::string NotMapped(const std::string& dir, const std::string& portName,
                      const platform::OpenFailureInfo& failure) {
  if (!failure.device.empty()) {
    // The link is there; its device is not (unplugged, or a pseudo-terminal that is gone).
    return portName + " leads to " + Printable(failure.device) + ", which is not there (is the scanner " +
           "plugged in? the link is " + Printable(dir + "/" + portName) + ")";
  }
  return portName + " is not mapped: there is no link " + portName + " in " + Printable(dir) +
         "; make one with: " + MapCommand(portName) + kDevicesHint;
}

// Where the system names its ports itself (Windows), a port that would not open has one of
// a few plain reasons; there is no mapping to advise on.
std::string ExplainSystemPortFailure(const std::string& portName, const platform::OpenFailureInfo& failure) {
  using platform::OpenFailure;
  switch (failure.reason) {
    case OpenFailure::None:
      break;
    case OpenFailure::NotMapped:
      return portName + ": no such port";
    case OpenFailure::Busy:
      return portName + ": in use by another program";
    case OpenFailure::NotSerial:
      return portName + ": not a serial port";
    case OpenFailure::Settings:
      return portName + " could not be set up as a serial line: " + Printable(failure.detail);
    case OpenFailure::Permission:
    case OpenFailure::Other:
      return portName + ": " + Printable(failure.detail);
  }
  return SettingsRefused(portName);
}

// What the open found at the end of the link, when it said more than "no serial device".
std::string WhatItIs(const platform::OpenFailureInfo& failure) {
  if (failure.detail.empty() || failure.detail.starts_with("not ")) return {};
  return " (it is " + Printable(failure.detail) + ")";
}

// A device named by its path, mapped for this run only: there is no mapping to advise on,
// and the words speak of the device as the user named it.
std::string ExplainDeviceFailure(const std::string& named, const platform::OpenFailureInfo& failure) {
  using platform::OpenFailure;
  const std::string device = Printable(named);
  switch (failure.reason) {
    case OpenFailure::None:
      return device + " opened, but did not take the line settings (11520 bit/s, 8N1)";
    case OpenFailure::NotMapped:
      return device + " is not there (is the scanner plugged in?)";
    case OpenFailure::Busy:
      return device + " is busy: " + Printable(failure.detail);
    case OpenFailure::Permission:
      return ExplainPermissionDenied(named, failure.detail);
    case OpenFailure::NotSerial:
      return device + " is not a serial device" + WhatItIs(failure);
    case OpenFailure::Settings:
      return device + " could not be set up as a serial line: " + Printable(failure.detail);
    case OpenFailure::Other:
      break;
  }
  return "cannot open " + device + ": " + Printable(failure.detail);
}

}  // namespace

std::string ExplainPermissionDenied(const std::string& device, const std::string& group) {
  if (group.empty()) return NoGroupMayOpen(device);
  return "permission denied on " + Printable(device) + ": join the group '" + Printable(group) + "' (sudo usermod -aG " +
         Printable(ShellWord(group)) + " \"$USER\", then log in again)";
}

std::string ShellWord(const std::string& text) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+:,@%=";
  if (!text.empty() && text.find_first_not_of(kPlain) == std::string::npos) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ExplainOpenFailure(const std::string& portName, const platform::OpenFailureInfo& failure,
                               const std::string& named) {
  using platform::OpenFailure;
  const std::string dir = platform::PortMapDirectory();
  if (dir.empty()) return ExplainSystemPortFailure(portName, failure);
  if (!named.empty() && named != portName) return ExplainDeviceFailure(named, failure);
  const std::string device = Printable(failure.device.empty() ? portName : failure.device);
  if (failure.reason == OpenFailure::NotMapped || failure.reason == OpenFailure::Other) {
    if (std::string trouble = PortDirectoryTrouble(dir, portName); !trouble.empty()) return trouble;
  }
  switch (failure.reason) {
    case OpenFailure::None:
      return SettingsRefused(portName);
    case OpenFailure::NotMapped:
      return NotMapped(dir, portName, failure);
    case OpenFailure::Busy:
      return portName + " (" + device + ") is busy: " + Printable(failure.detail);
    case OpenFailure::Permission:
      return ExplainPermissionDenied(failure.device.empty() ? portName : failure.device, failure.detail);
    case OpenFailure::NotSerial:
      return portName + " leads to " + device + ", which is not a serial device" + WhatItIs(failure);
    case OpenFailure::Settings:
      return device + " could not be set up as a serial line: " + Printable(failure.detail);
    case OpenFailure::Other:
      break;
  }
  return "cannot open " + portName + " (" + device + "): " + Printable(failure.detail);
}

}  // namespace kestrel_cli
