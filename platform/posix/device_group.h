// The group whose members may open a device node, for telling the user which group to join.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

// Empty when joining a group would not help: the group may not both read and write the node
// (a device of mode 600 lets only its owner in).
std::string GroupThatMayOpen(const struct stat& st);

}  // namespace platform
