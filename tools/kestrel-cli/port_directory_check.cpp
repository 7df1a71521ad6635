/*
 * Sorts what the file system says of the port directory into one state, and puts a state into a
 * line of advice. A caller takes the result of CheckPortDirectory and hands it to
 * PortDirectoryProblem together with the same path, since the result carries a state and a reason
 * but not the path. Nothing is created or changed here, and file system errors come back as states
 * rather than exceptions.
 */
#include "tools/kestrel-cli/port_directory_check.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli {
namespace {

namespace fs = std::filesystem;
using State = PortDirectoryCheck::State;

PortDirectoryCheck Found(State state, std::string reason = {}) { return {state, std::move(reason)}; }

}  // namespace

PortDirectoryCheck CheckPortDirectory(const std::string& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  // The error is looked at before the status: with /tmp/notes a file, /tmp/notes/ports gives
  // not_a_directory, which the test for existence below could take for a missing directory.
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return Found(State::Missing);
    if (error == std::errc::filename_too_long) return Found(State::PathTooLong);
    if (error == std::errc::not_a_directory) return Found(State::NotAFolder, "a part of its path is a file");
    return Found(State::Unreadable, error.message());
  }
  // A library may report a missing path by the status alone, with no error set; that ends as
  // Missing too.
  if (!fs::exists(status)) return Found(State::Missing);
  if (!fs::is_directory(status)) {
    return Found(State::NotAFolder, fs::is_regular_file(status) ? "it is a file" : "it is no folder");
  }
  // Listing it is what "ports" does, and what a person would try next.
  fs::directory_iterator listing(dir, error);
  // A folder can be found and still refuse to be listed, for want of read permission. Opening the
  // listing shows that; no entry is read.
  if (error) return Found(State::Unreadable, error.message());
  return Found(State::Usable);
}

const char* const kDevicesHint = " (kestrel-cli ports lists the serial devices)";

std::string MapCommand(const std::string& portName) {
  // /dev/ttyACM0 is only an example: what USB scanners most often are; "ports" lists the
  // devices there are.
  return "kestrel-cli map " + portName + " /dev/ttyACM0";
}

std::string PortDirectoryProblem(const std::string& directory, const PortDirectoryCheck& check,
                                 const std::string& portName) {
  const std::string dir = Printable(directory);
  switch (check.state) {
    case State::Usable:
      return {};
    case State::Missing:
      return "the port directory " + dir + " does not exist; map the port with: " + MapCommand(portName) +
             ", which makes it" + kDevicesHint;
    case State::NotAFolder:
      return "the port directory " + dir + " is not a folder (" + check.reason +
             "): move that out of the way, or name another folder in KESTREL_PORT_DIR";
    case State::PathTooLong:
      return "the path of the port directory is longer than the system allows; name a shorter one in "
             "KESTREL_PORT_DIR (it is now " + dir + ")";
    case State::Unreadable:
      return "the port directory " + dir + " cannot be read: " + check.reason;
  }
  return {};
}

}  // namespace kestrel_cli
