// COM port names on a system that has none: a link named after the port ("COM4") in the
// port directory leads to the real device (/dev/ttyACM0, a pseudo-terminal, ...).
//
// A port name is only ever looked up as one file name inside that directory, so whatever
// the name says, it cannot reach any other path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The port directory: $KESTREL_PORT_DIR when set and not empty, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/kestrel/ports.
std::string PortDirectory();

// Whether `name` can only mean an entry of the port directory itself: not empty, not "."
// and without "/", "\", "..", or a NUL.
bool IsPortFileName(std::string_view name);

// The file name in the port directory that a port name stands for. "\\.\COM12" stands for
// "COM12"; any other name stands for itself, exactly as given. Nothing when the name could
// leave the directory or is not text.
std::optional<std::string> PortFileName(const std::wstring& portName);

// Where the entry `fileName` of the directory `dir` leads: the target of its link, or its own
// path when it is no link.
std::string PortEntryTarget(const std::string& dir, const std::string& fileName);

}  // namespace platform
