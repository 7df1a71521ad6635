#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"

namespace platform {
namespace {
// How long a lock held by another reader is waited for: 200 times 10 ms.
constexpr int kLockTries = 200;
constexpr std::uint32_t kLockRetryMs = 10;

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

CFile::~CFile() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CFile::Open(const std::wstring& sFileName, unsigned nOpenFlags) {
  if (m_fd >= 0) return false;
  const std::string path = WideToFileName(sFileName);
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // Only a regular file is a file here: a folder or a device has no length to read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Exclusive use: POSIX has no sharing modes, so the nearest form is an advisory lock that
  // every cooperating program (a second Kestrel among them) respects. Kestrels that update
  // several scanners from one file each hold it only while they read it: a lock that is
  // taken is waited for a moment, so that they take turns rather than fail.
  if (nOpenFlags & shareExclusive) {
    int tries = 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || ++tries > kLockTries) {
        ::close(fd);
        return false;
      }
      Sleep(kLockRetryMs);
    }
  }
  m_fd = fd;
  return true;
}

std::uint64_t CFile::GetLength() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) throw CFileException(ErrnoText("file length"));
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint32_t CFile::Read(void* lpBuf, std::uint32_t nCount) {
  if (m_fd < 0) throw CFileException("file read: the file is not open");
  auto* p = static_cast<unsigned char*>(lpBuf);
  std::uint32_t done = 0;
  while (done < nCount) {
    const ssize_t n = ::read(m_fd, p + done, nCount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CFileException(ErrnoText("file read"));
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return done;
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0 && errno != EINTR) throw CFileException(ErrnoText("file close"));
}

}  // namespace platform
