// Why a port could not be opened, in words a user can act on: which link is missing and how
// to make it, who holds the port, which group to join.
#pragma once

#include <string>

#include "platform/comm.h"

namespace kestrel_cli {

// One line (without "\n") about the failure the platform kept for `portName` ("COM4").
// A failure reason of None means that the port did open: it then refused the line settings.
// `named`: what the user named when it was not the port name (a device path, which the run
// mapped to `portName` for itself); the line then speaks of that device.
std::string ExplainOpenFailure(const std::string& portName, const platform::OpenFailureInfo& failure,
                               const std::string& named = {});

// Why this user may not open `device`, and what to do: join `group`, the group that may read
// and write it; or, when no group may (empty), have its owner or root let one in.
std::string ExplainPermissionDenied(const std::string& device, const std::string& group);

// `text` as one word of a shell command: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& text);

}  // namespace kestrel_cli
