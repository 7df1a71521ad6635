/*
 * Lowers the nice value to -5 unless it is already that low; errno tells a failed getpriority from
 * a genuine -1.
 */
#include "platform/posix/process_priority.h"

#include <sys/resource.h>

#include <cerrno>

namespace platform {
namespace {

constexpr int kPreferredNice = -5;

}  // namespace

bool PreferThisProcess() {
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return false;
  if (now <= kPreferredNice) return true;
  return setpriority(PRIO_PROCESS, 0, kPreferredNice) == 0;
}

}  // namespace platform
