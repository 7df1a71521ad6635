// The command line of kestrel-cli: which command, on which port, with which file.
#pragma once

#include <string>
#include <vector>

namespace kestrel_cli {

enum class Command {
  Version,  // "Check Ver." in the main dialog
  Update,   // "Update OS" in the main dialog
  Send,     // a bare XMODEM-1K send of a file
  Receive,  // a bare XMODEM-1K receive into a file
  Ports,    // the port directory and what its names lead to
  Map,      // a port name made a link to a serial device
  Unmap,    // a port name's link taken away
  UdevRule, // a udev rule for the scanner plugged in at a device
};

// How a run for one port of a run on several ports hands its output over (the option
// --fleet-member, which is for kestrel-cli itself, not for people).
enum class FleetMember {
  None,      // a run of its own, on the console
  Terminal,  // one port of several shown on a terminal: progress drawn as for a terminal
  Log,       // one port of several written to a log: progress a line now and then
};

struct CliOptions {
  Command command = Command::Version;
  // Every --port, in the order given; COM4 when none is, as the main dialog selects it at
  // start. version and update take several (one run of the program for each), the others one.
  // A port is a port name, or a device path (IsDevicePath). map and unmap: the port name.
  std::vector<std::string> ports = {"COM4"};
  bool yes = false;           // update: confirm without asking
  std::string file;           // update, send, receive
  FleetMember fleetMember = FleetMember::None;
  std::string device;         // map: the device the port is to lead to; udev-rule: the device
  bool force = false;         // map: replace the port's link when it has one
  bool json = false;          // version, update, ports: JSON records on stdout (report/json_output.h)
};

struct ParsedCommandLine {
  enum class Kind { Run, Help, Version, Error };
  Kind kind = Kind::Run;
  CliOptions options;
  std::string error;  // for Kind::Error: what is wrong, in one line
};

// Reads the arguments after the program name. Options may stand before or after the command
// and the file; "--port COM5" and "--port=COM5" are the same; "--" ends the options. A --port
// value with a "/" in it is a device path (--port /dev/ttyACM0).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The command's word on the command line: "version", "update", "udev-rule", ...
std::string CommandName(Command command);

// What a command's final line speaks of: "version check", "update", ...
std::string Subject(Command command);

// The synopsis shown with a usage error, and the whole --help text.
std::string ShortUsage();
std::string UsageText();

// The port names of the main dialog's port list: COM1 to COM99.
bool IsListedPort(const std::string& name);

// Whether a --port value names a device by its path rather than a port by its name.
bool IsDevicePath(const std::string& port);

}  // namespace kestrel_cli
