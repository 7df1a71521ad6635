// New files on POSIX: mkstemp beside the final name (owner-only while it is incomplete), then
// renameat2 with RENAME_NOREPLACE, or link and unlink where the file system lacks it; both
// fail rather than replace.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/new_file.h"

namespace platform {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a file made now would get: 0666 less the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives `from` the name `to` unless `to` exists. 0, or the errno of the failure.
int NameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the flag: a hard link is refused just the same when the name is
  // taken.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

NewFile::~NewFile() { Discard(); }

bool NewFile::Create(const std::string& path, std::string& why) {
  Discard();
  m_sPath = path;
  std::string pattern = FolderOf(path) + "/.kestrel-new-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    why = ErrnoText();
    return false;
  }
  m_handle = fd;
  m_sTemporary = name.data();
  m_bPresent = true;
  return true;
}

bool NewFile::Write(const void* data, std::size_t size, std::string& why) {
  if (m_handle < 0) {
    why = "the file is not open";
    return false;
  }
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(m_handle), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = ErrnoText();
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

NewFile::Naming NewFile::Name(std::string& why) {
  if (m_handle < 0) {
    why = "the file is not open";
    return Naming::Failed;
  }
  const int fd = static_cast<int>(m_handle);
  m_handle = -1;
  // On the disk before it has its name: a file that has its name is whole.
  // (A file system that cannot sync at all says EINVAL: nothing more can be done there.)
  const bool through = ::fchmod(fd, NewFileMode()) == 0 && (::fsync(fd) == 0 || errno == EINVAL);
  const int syncError = errno;
  if (::close(fd) != 0 && errno != EINTR) {
    why = ErrnoText();
    return Naming::Failed;
  }
  if (!through) {
    why = std::strerror(syncError);
    return Naming::Failed;
  }
  const int error = NameWithoutReplacing(m_sTemporary, m_sPath);
  if (error == EEXIST) return Naming::NameTaken;
  if (error != 0) {
    why = std::strerror(error);
    return Naming::Failed;
  }
  m_bPresent = false;
  return Naming::Done;
}

void NewFile::Keep() {
  if (m_handle >= 0) ::close(static_cast<int>(m_handle));
  m_handle = -1;
  m_bPresent = false;
}

void NewFile::Discard() {
  if (m_handle >= 0) ::close(static_cast<int>(m_handle));
  m_handle = -1;
  if (m_bPresent) ::unlink(m_sTemporary.c_str());
  m_bPresent = false;
}

}  // namespace platform
