// A new file made whole under a private temporary name in the folder it belongs in, and given
// its name only once it is complete, and never over a file that has that name by then (one
// that appeared while it was being written stays as it is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class NewFile {
public:
  enum class Naming { Done, NameTaken, Failed };

  NewFile() = default;
  // Removes the temporary file unless it was named or kept.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the temporary file beside `path` (in the 8-bit form of file names). The temporary
  // name is short and of its own, whatever the final name: a final name as long as the
  // system allows still works, and no file of another run is ever in the way. False, with
  // the system's reason in `why`, when it cannot be made.
  bool Create(const std::string& path, std::string& why);
  bool Write(const void* data, std::size_t size, std::string& why);
  // Writes the file through, closes it and gives it its final name, with the permissions a
  // new file gets. NameTaken when a file (or a link, or anything else) has that name by now.
  Naming Name(std::string& why);
  // Leaves the temporary file where it is, for bytes that must not be lost.
  void Keep();
  // Removes the temporary file (idempotent).
  void Discard();

  const std::string& TemporaryPath() const { return m_sTemporary; }

private:
  std::string m_sPath;
  std::string m_sTemporary;
  std::intptr_t m_handle = -1;  // the system's descriptor or handle of the open temporary file
  bool m_bPresent = false;      // the temporary file exists and is ours to remove
};

}  // namespace platform
