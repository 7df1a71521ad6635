// The CRC of XMODEM packets (CRC-16/XMODEM: polynomial 0x1021, start 0, no reflection, no
// final XOR), computed one byte at a time.
#pragma once

#include <array>
#include <cstdint>

namespace xmodem::crc_detail {

// One step is eight shifts of the register, each data bit entering at its bottom. The data
// bits and the register's low byte only move up in eight shifts; what the register's high
// byte feeds back is the same for every step with that high byte. So a step is the low byte
// moved up, the data byte put in below it, and the high byte's feedback from this table:
// the same register as shifting bit by bit, in a fraction of the time (the sender computes
// the CRC of every packet before it writes it; the step is inline for the same reason).
constexpr std::array<std::uint16_t, 256> MakeFeedbackTable() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t high = 0; high < 256; ++high) {
    std::uint32_t crc = high << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      if (crc & 0x10000u) crc ^= 0x1021u;
      crc &= 0xFFFFu;
    }
    table[high] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

inline constexpr std::array<std::uint16_t, 256> kFeedback = MakeFeedbackTable();

}  // namespace xmodem::crc_detail

// Runs one byte through the CRC register `*plCrc` (only its low 16 bits are used). A
// packet's CRC is the register after its data bytes followed by two 0x00 bytes.
inline void UpdateCrc(std::uint8_t byData, std::int32_t* plCrc) {
  const std::uint32_t crc = static_cast<std::uint32_t>(*plCrc) & 0xFFFFu;
  *plCrc = static_cast<std::int32_t>(xmodem::crc_detail::kFeedback[crc >> 8] ^ ((crc & 0xFFu) << 8) ^ byData);
}
