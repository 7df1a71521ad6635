#include "platform/device_access.h"

namespace platform {

// A COM port carries no permission a user could be given: one that will not open is in use.
DeviceAccess CheckDeviceAccess(const std::string&) {
  DeviceAccess access;
  access.state = DeviceAccess::State::Open;
  return access;
}

}  // namespace platform
