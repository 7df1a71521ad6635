// Whole-file reading on Windows through the C run-time's descriptors, with the sharing mode
// of the open deciding exclusive use.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/win32/win32_api.h"

namespace platform {
namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

CFile::~CFile() {
  if (m_fd >= 0) ::_close(m_fd);
}

bool CFile::Open(const std::wstring& sFileName, unsigned nOpenFlags) {
  if (m_fd >= 0) return false;
  // A name with a NUL in it would open the shorter name before the NUL.
  if (sFileName.empty() || sFileName.find(L'\0') != std::wstring::npos) return false;
  const int mode = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
  int fd = -1;
  if (nOpenFlags & shareExclusive) {
    // Nobody else may read or write the file while it is open here, and it cannot be opened
    // while somebody else has it open.
    if (::_wsopen_s(&fd, sFileName.c_str(), mode, _SH_DENYRW, _S_IREAD) != 0) return false;
  } else {
    fd = ::_wopen(sFileName.c_str(), mode);
  }
  if (fd < 0) return false;
  // Only a regular file is a file here: a device (NUL, CON, COM1) has no length to read.
  struct _stati64 st {};
  if (::_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

std::uint64_t CFile::GetLength() const {
  if (m_fd < 0) throw CFileException("file length: the file is not open");
  const __int64 length = ::_filelengthi64(m_fd);
  if (length < 0) throw CFileException(ErrnoText("file length"));
  return static_cast<std::uint64_t>(length);
}

std::uint32_t CFile::Read(void* lpBuf, std::uint32_t nCount) {
  if (m_fd < 0) throw CFileException("file read: the file is not open");
  auto* p = static_cast<unsigned char*>(lpBuf);
  std::uint32_t done = 0;
  while (done < nCount) {
    const unsigned int chunk = std::min<std::uint32_t>(nCount - done, INT_MAX);
    const int n = ::_read(m_fd, p + done, chunk);
    if (n < 0) throw CFileException(ErrnoText("file read"));
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return done;
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = m_fd;
  m_fd = -1;
  if (::_close(fd) != 0) throw CFileException(ErrnoText("file close"));
}

}  // namespace platform
