// Keeping a received OS image: the bytes exactly as they came, padding included.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel_sim {

// Writes the image to `path` + ".tmp" and then renames it to `path`, so that `path` is
// either the old file or the whole new image, never a part of it. False, with the reason in
// `error`, when any step fails; the temporary file is then removed.
bool SaveImageFile(const std::string& path, const std::uint8_t* data, std::uint32_t size,
                   std::string* error);

}  // namespace kestrel_sim
