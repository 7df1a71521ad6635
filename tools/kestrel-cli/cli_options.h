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
};

struct CliOptions {
  Command command = Command::Version;
  std::string port = "COM4";  // as the main dialog selects it at start
  bool yes = false;           // update: confirm without asking
  std::string file;           // update, send, receive
};

struct ParsedCommandLine {
  enum class Kind { Run, Help, Error };
  Kind kind = Kind::Run;
  CliOptions options;
  std::string error;  // for Kind::Error: what is wrong, in one line
};

// Reads the arguments after the program name. Options may stand before or after the command
// and the file; "--port COM5" and "--port=COM5" are the same; "--" ends the options.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// What a command's final line speaks of: "version check", "update", ...
std::string Subject(Command command);

// The synopsis shown with a usage error, and the whole --help text.
std::string ShortUsage();
std::string UsageText();

// The port names of the main dialog's port list: COM1 to COM99.
bool IsListedPort(const std::string& name);

}  // namespace kestrel_cli
