/*
 * Stores a block of bytes as a file, replacing the target only after the data has been written and
 * closed.
 */
#include "tools/kestrel-sim/image_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrel_sim {

bool SaveImageFile(const std::string& path, const std::uint8_t* data, std::uint32_t size,
                   std::string* error) {
  // Kept beside the target, because a rename cannot cross file systems.
  const std::string temporary = path + ".tmp";
  const auto fail = [&](const std::string& why) {
    std::error_code ignored;
    // A failed removal is swallowed, so `error` keeps the original cause.
    std::filesystem::remove(temporary, ignored);
    if (error) *error = why;
    return false;
  };
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create " + temporary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes buffered bytes, so a full disk may show only in the check after it.
    out.close();
    if (!out) return fail("cannot write " + temporary);
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) return fail("cannot rename " + temporary + " to " + path + ": " + ec.message());
  return true;
}

}  // namespace kestrel_sim
