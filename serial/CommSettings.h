// The serial settings and the command framing that the update carries from step to step.
#pragma once

#include <cstdint>
#include <string>

struct CommSettings {
  std::wstring sPort;      // port name as the port list shows it, such as COM3
  std::wstring sBaud;      // transmission speed in decimal
  std::wstring sDataBit;   // data bits in decimal
  std::wstring sStopBit;   // "1", "1.5" or "2"
  std::wstring sParity;    // "NONE", "ODD", "EVEN", "MARK" or "SPACE"
  // Whoever fills a record sets the counts and the bytes they cover; the rest start at zero
  // so that an unset field never reads as garbage.
  std::int32_t iHeadLen = 0;    // header bytes sent before a command (0 or 1)
  std::uint8_t ucHead = 0;
  std::int32_t iTermLen = 0;    // terminator bytes sent after a command (at most 2)
  std::uint8_t ucTerm[2] = {0, 0};
};
