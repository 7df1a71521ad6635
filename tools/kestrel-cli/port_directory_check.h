// Whether the port directory can hold the port names, and if not, why: it is missing, it is
// a file, its path is too long for the system, or it cannot be read.
#pragma once

#include <string>

namespace kestrel_cli {

struct PortDirectoryCheck {
  enum class State { Usable, Missing, NotAFolder, PathTooLong, Unreadable };
  State state = State::Usable;
  std::string reason;  // for NotAFolder and Unreadable: what the system said, or what is there
};

PortDirectoryCheck CheckPortDirectory(const std::string& dir);

// The command that maps `portName` to a device (an example device), for advice, and where
// the user finds the devices there are.
std::string MapCommand(const std::string& portName);
extern const char* const kDevicesHint;

// What is wrong with the port directory and what to do, in one line without "\n"; empty
// for a usable one. `portName` is the port to map in the advice.
std::string PortDirectoryProblem(const std::string& dir, const PortDirectoryCheck& check,
                                 const std::string& portName);

}  // namespace kestrel_cli
