/*
 * Tells whether this process may read and write a device node and, when permission is refused,
 * which group's members could.
 */
#include "platform/device_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/device_group.h"

namespace platform {
namespace {

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(1024);
  group entry{};
  group* found = nullptr;
  // The buffer doubles from 1024 bytes to at most 1 MiB; when no name is found, the group's number
  // stands in.
  while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return found && found->gr_name ? std::string(found->gr_name) : std::to_string(gid);
}

}  // namespace

std::string GroupThatMayOpen(const struct stat& st) {
  constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
  // Both bits are needed: mode 0660 names the group, 0640 gives an empty string.
  if ((st.st_mode & kGroupReadWrite) != kGroupReadWrite) return {};
  return GroupName(st.st_gid);
}

DeviceAccess CheckDeviceAccess(const std::string& path) {
  DeviceAccess access;
  // The real user and group decide, as they do for the open (the program is never set-id).
  if (::access(path.c_str(), R_OK | W_OK) == 0) {
    access.state = DeviceAccess::State::Open;
    return access;
  }
  const int error = errno;
  struct stat st {};
  // A folder that may not be searched also gives EACCES, but then stat fails too and the state
  // stays as constructed.
  if ((error != EACCES && error != EPERM) || ::stat(path.c_str(), &st) != 0) return access;  // Missing
  access.state = DeviceAccess::State::Refused;
  access.group = GroupThatMayOpen(st);
  return access;
}

}  // namespace platform
