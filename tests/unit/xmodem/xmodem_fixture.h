// What the transfer tests share: a port over a fake line with a clock that moves one tick
// per reading, packets built the way any XMODEM-1K peer builds them, and a look at what the
// program wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"
#include "serial/SerialComm.h"
#include "xmodem/Protocol.h"

namespace xmodem_test {

using platform::fake::Bytes;

// CRC-16/XMODEM the textbook way (byte into the high half, shift out eight times), kept
// apart from the program's bit-serial form so that the two check each other.
inline std::uint16_t ReferenceCrc(const Bytes& data) {
  std::uint16_t crc = 0;
  for (std::uint8_t b : data) {
    crc = static_cast<std::uint16_t>(crc ^ (b << 8));
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// A packet as a peer sends it: SOH for 128 data bytes, STX for 1024.
inline Bytes Packet(std::uint8_t number, const Bytes& data) {
  Bytes p;
  p.push_back(data.size() == 128 ? xmodem::SOH : xmodem::STX);
  p.push_back(number);
  p.push_back(static_cast<std::uint8_t>(255 - number));
  p.insert(p.end(), data.begin(), data.end());
  const std::uint16_t crc = ReferenceCrc(data);
  p.push_back(static_cast<std::uint8_t>(crc >> 8));
  p.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return p;
}

// `n` bytes that differ from block to block and from padding.
inline Bytes Pattern(std::size_t n, unsigned seed = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + i / 1024) % 251 + 1);
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A port over a fake line, opened; the clock moves one tick per reading of the tick
// counter, so every pass of a wait moves time on by one.
struct Rig {
  platform::fake::FakeClock clock{0, 1};
  platform::fake::FakePorts ports{&clock};
  platform::fake::FakeLine& line = ports.Add(L"COM3");
  CSerialComm comm;

  Rig() { EXPECT_TRUE(comm.Open(L"COM3")); }
  explicit Rig(std::uint32_t startTick) : clock(startTick, 1) { EXPECT_TRUE(comm.Open(L"COM3")); }

  // The writes of the program, each as the bytes it handed over.
  std::vector<Bytes> Writes() const {
    std::vector<Bytes> all;
    for (const auto& w : line.writes) all.push_back(w.data);
    return all;
  }
  // The writes of exactly `length` bytes (the packets, when it is 1029 or 133).
  std::vector<Bytes> WritesOf(std::size_t length) const {
    std::vector<Bytes> some;
    for (const auto& w : line.writes) {
      if (w.data.size() == length) some.push_back(w.data);
    }
    return some;
  }
  // How many single-byte writes of `b` there were.
  int SingleByteWrites(std::uint8_t b) const {
    int n = 0;
    for (const auto& w : line.writes) n += (w.data.size() == 1 && w.data[0] == b) ? 1 : 0;
    return n;
  }
  // Whether the writes end with the cancel sequence: five single CANs, then a 1000 ms pause.
  bool EndsWithCancel() const {
    if (line.writes.size() < 5) return false;
    for (std::size_t i = line.writes.size() - 5; i < line.writes.size(); ++i) {
      if (line.writes[i].data != Bytes{xmodem::CAN}) return false;
    }
    return clock.Sleeps() == std::vector<std::uint32_t>{1000};
  }
};

class XmodemTest : public ::testing::Test, protected Rig {};

}  // namespace xmodem_test
