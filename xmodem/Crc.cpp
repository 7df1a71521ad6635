#include "xmodem/Crc.h"

void UpdateCrc(std::uint8_t byData, std::int32_t* plCrc) {
  std::uint32_t crc = static_cast<std::uint32_t>(*plCrc) & 0xFFFFu;
  for (int bit = 7; bit >= 0; --bit) {
    crc <<= 1;
    if (crc & 0x10000u) crc ^= 0x1021u;
    crc &= 0xFFFFu;
    // The data bit enters at the bottom of the register; the two 0x00 bytes that end every
    // run push the last data bit through all sixteen places.
    if ((byData >> bit) & 1u) crc ^= 1u;
  }
  *plCrc = static_cast<std::int32_t>(crc);
}
