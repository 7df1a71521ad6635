// Reading a whole file in binary mode, with the toolkit's error convention: Open reports
// failure as false, every later error raises CFileException.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

class CFileException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CFile {
public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    typeBinary = 0x8000,
    shareExclusive = 0x0010,
  };

  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens the file for reading; false when it cannot be opened (missing, a folder, no access).
  bool Open(const std::wstring& sFileName, unsigned nOpenFlags);
  // The file's length in bytes.
  std::uint64_t GetLength() const;
  // Reads up to nCount bytes; returns how many were read (fewer only at the end of the file).
  std::uint32_t Read(void* lpBuf, std::uint32_t nCount);
  // Closes the file; raises when the system reports an error.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

private:
  int m_fd = -1;       // a C run-time descriptor on every backend
};

}  // namespace platform
