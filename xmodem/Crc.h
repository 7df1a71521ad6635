// The CRC of XMODEM packets (CRC-16/XMODEM: polynomial 0x1021, start 0, no reflection, no
// final XOR), computed one byte at a time.
#pragma once

#include <cstdint>

// Runs one byte through the CRC register `*plCrc` (only its low 16 bits are used). A
// packet's CRC is the register after its data bytes followed by two 0x00 bytes.
void UpdateCrc(std::uint8_t byData, std::int32_t* plCrc);
