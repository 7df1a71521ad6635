// What both directions of an XMODEM-1K transfer share on the wire: the control bytes, the
// packet layout, and how an image is cut into packets.
#pragma once

#include <cstdint>

namespace xmodem {

// Control bytes.
constexpr std::uint8_t SOH = 0x01;  // starts a packet with 128 data bytes
constexpr std::uint8_t STX = 0x02;  // starts a packet with 1024 data bytes
constexpr std::uint8_t EOT = 0x04;  // end of transmission
constexpr std::uint8_t ACK = 0x06;  // packet (or EOT) accepted
constexpr std::uint8_t NAK = 0x15;  // packet (or EOT) to be sent again
constexpr std::uint8_t CAN = 0x18;  // cancel
constexpr std::uint8_t CRC_REQUEST = 0x43;  // "C": the receiver asks to start, CRC mode

// Packet: start byte, block number, its complement, data, CRC high, CRC low.
constexpr std::uint32_t kHeaderLength = 3;
constexpr std::uint32_t kLongData = 1024;
constexpr std::uint32_t kShortData = 128;
constexpr std::uint32_t kLongPacket = kHeaderLength + kLongData + 2;    // 1029
constexpr std::uint32_t kShortPacket = kHeaderLength + kShortData + 2;  // 133

// Waits, in milliseconds.
constexpr std::uint32_t kStartRequestWait = 60000;  // sender: for the receiver's "C"
constexpr std::uint32_t kAnswerWait = 3000;         // an ACK/NAK, a resent packet, a repeated EOT
constexpr std::uint32_t kNextPacketWait = 30000;    // receiver: the next packet after an ACK
constexpr std::uint32_t kCancelPause = 1000;        // after the five CANs of a cancel
constexpr std::uint32_t kQuietBeforeEot = 200;      // sender, after resends: a quiet line before the EOT
// Sender, after an attempt without an answer: how long each of the packet's first three bytes
// waits alone for a refusal (well within any receiver's limit between two bytes of a packet).
constexpr std::uint32_t kHeaderByteWait = 100;
// Sender, after a refusal that came while its copy was still on its way: silence, from that
// refusal, for a receiver's 3 s wait for a packet to run out and its next refusal to come.
constexpr std::uint32_t kEarlyRefusalSilence = kAnswerWait + 500;
// Receiver, at the end of a transfer (why these numbers: README, "The end of a transfer").
constexpr std::uint32_t kQuietBehindEot = 20;       // behind an EOT that ends the packets
constexpr std::uint32_t kMostBytesBeforeEot = 2;    // other bytes since our answer, and still an end
constexpr std::uint32_t kQuietAfterNoise = 1000;    // behind 1-2 stray bytes: NAK once (a damaged EOT?)
constexpr std::uint32_t kRepeatedEotWait = 4000;    // from the NAK of the EOT to its repeat
constexpr std::uint32_t kQuietAfterEot = 100;       // behind the repeated EOT
// Receiver, before it answers a broken packet: the rest of what is on its way goes first.
constexpr std::uint32_t kQuietBeforeNak = 200;
// Receiver: a packet that stops coming for this long is broken (bytes were lost).
constexpr std::uint32_t kQuietInPacket = 500;

constexpr int kSendAttempts = 5;      // per packet and per EOT
constexpr int kNakRetries = 5;        // receiver: per packet
constexpr int kStartRequests = 10;    // receiver: "C" before it gives up

// How an image of `dwSize` bytes goes out: 1024-byte packets while more than 128 bytes
// remain, and one 128-byte packet for a remainder of 1 to 128 bytes. The image is padded
// with 0x00 up to `dwPaddedSize`.
struct ImageLayout {
  std::uint32_t dwBlocks = 0;
  std::uint32_t dwPaddedSize = 0;
};

// False when the padded size would not fit in 32 bits (an image within 895 bytes of 4 GiB):
// such an image cannot be laid out in a working buffer the size of which is a 32-bit count.
constexpr bool LayOutImage(std::uint32_t dwSize, ImageLayout* pLayout) {
  const std::uint32_t dwFull = dwSize / kLongData;
  const std::uint32_t dwRemainder = dwSize % kLongData;
  std::uint64_t qwPadded = std::uint64_t{dwFull} * kLongData;
  if (dwRemainder >= 1 && dwRemainder <= kShortData) qwPadded += kShortData;
  if (dwRemainder > kShortData) qwPadded += kLongData;
  if (qwPadded > 0xFFFFFFFFu) return false;
  pLayout->dwBlocks = dwFull + (dwRemainder != 0 ? 1 : 0);
  pLayout->dwPaddedSize = static_cast<std::uint32_t>(qwPadded);
  return true;
}

}  // namespace xmodem
