// The CRC step against the textbook CRC-16/XMODEM, and how an image is cut into packets.
#include <gtest/gtest.h>

#include <string>

#include "xmodem/Crc.h"
#include "xmodem/Protocol.h"
#include "xmodem_fixture.h"

using namespace xmodem;
using namespace xmodem_test;

namespace {

std::uint16_t BitSerialCrc(const Bytes& data) {
  std::int32_t lCrc = 0;
  for (std::uint8_t b : data) UpdateCrc(b, &lCrc);
  UpdateCrc(0, &lCrc);  // a packet's two CRC bytes, still 0x00
  UpdateCrc(0, &lCrc);
  return static_cast<std::uint16_t>(lCrc);
}

TEST(XmodemCrc, TheStepOverDataAndTwoZeroBytesIsCrc16Xmodem) {
  EXPECT_EQ(BitSerialCrc(platform::fake::ToBytes("123456789")), 0x31C3);
  const Bytes samples[] = {
      {}, {0x00}, {0xFF}, {0x80}, {0x01, 0x02}, Bytes(128, 0xFF), Pattern(1024, 5), Pattern(128, 9),
  };
  for (const Bytes& data : samples) {
    SCOPED_TRACE(testing::Message() << data.size() << " bytes");
    EXPECT_EQ(BitSerialCrc(data), ReferenceCrc(data));
  }
}

// The step as the protocol describes it: eight shifts, each data bit entering at the bottom.
std::uint32_t ShiftedBitByBit(std::uint32_t crc, std::uint8_t byData) {
  for (int bit = 7; bit >= 0; --bit) {
    crc <<= 1;
    if (crc & 0x10000u) crc ^= 0x1021u;
    crc &= 0xFFFFu;
    if ((byData >> bit) & 1u) crc ^= 1u;
  }
  return crc;
}

TEST(XmodemCrc, TheStepEqualsEightShiftsForEveryRegisterAndByte) {
  int nMismatches = 0;
  for (std::uint32_t crc = 0; crc <= 0xFFFFu; ++crc) {
    for (std::uint32_t by = 0; by <= 0xFFu; ++by) {
      std::int32_t lCrc = static_cast<std::int32_t>(crc);
      UpdateCrc(static_cast<std::uint8_t>(by), &lCrc);
      if (static_cast<std::uint32_t>(lCrc) != ShiftedBitByBit(crc, static_cast<std::uint8_t>(by)) && ++nMismatches <= 5) {
        ADD_FAILURE() << "register 0x" << std::hex << crc << ", byte 0x" << by << ": 0x" << lCrc;
      }
    }
  }
  EXPECT_EQ(nMismatches, 0);
}

TEST(XmodemCrc, OnlyTheLow16BitsOfTheRegisterCount) {
  std::int32_t lCrc = 0x7ABC0000;  // garbage above the 16 bits of the register
  for (char c : std::string("123456789")) UpdateCrc(static_cast<std::uint8_t>(c), &lCrc);
  UpdateCrc(0, &lCrc);
  UpdateCrc(0, &lCrc);
  EXPECT_EQ(lCrc, 0x31C3);
}

TEST(XmodemLayout, BlockCountAndPaddedSize) {
  struct Case {
    std::uint32_t size;
    bool fits;
    std::uint32_t blocks;
    std::uint32_t padded;
  };
  const Case cases[] = {
      {0, true, 0, 0},
      {1, true, 1, 128},
      {128, true, 1, 128},
      {129, true, 1, 1024},
      {1023, true, 1, 1024},
      {1024, true, 1, 1024},
      {1025, true, 2, 1152},
      {1152, true, 2, 1152},
      {1153, true, 2, 2048},
      {2048, true, 2, 2048},
      {300 * 1024, true, 300, 300 * 1024},
      // The top of the 32-bit range: a short last packet still fits, a long one does not.
      {0xFFFFFC00u, true, 4194303, 0xFFFFFC00u},
      {0xFFFFFC80u, true, 4194304, 0xFFFFFC80u},
      {0xFFFFFC81u, false, 0, 0},
      {0xFFFFFFFFu, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    ImageLayout layout;
    ASSERT_EQ(LayOutImage(c.size, &layout), c.fits);
    if (c.fits) {
      EXPECT_EQ(layout.dwBlocks, c.blocks);
      EXPECT_EQ(layout.dwPaddedSize, c.padded);
    }
  }
}

}  // namespace
