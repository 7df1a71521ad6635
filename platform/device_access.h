// Whether this user may open a device, and when not, who may: so that a device the user
// cannot open is explained (the group to join) instead of silently passed over.
#pragma once

#include <string>

namespace platform {

struct DeviceAccess {
  enum class State {
    Open,     // this user may open it for reading and writing
    Missing,  // nothing there (any more)
    Refused,  // there, and this user may not open it
  };
  State state = State::Missing;
  // For Refused: the group whose members may read and write it; empty when no group may (a
  // device of mode 600 lets only its owner in, and joining a group would not help).
  std::string group;
};

// What this process may do with the device node at `path` (links followed). Where devices
// carry no permissions of this kind (Windows: a COM port that will not open is in use), a
// device is Open.
DeviceAccess CheckDeviceAccess(const std::string& path);

}  // namespace platform
