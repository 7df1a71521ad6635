/*
 * Takes one image over a serial port with XMODEM-1K, from the first request to the acknowledged
 * end. Receive drives it: FirstBlock asks for the opening packet, NextBlock gets each later one,
 * and EndOfTransmission closes. Both block methods leave the collecting to Packet, which hands a
 * full packet to Check. Check shares two members with the others: the expected block number, which
 * it sets back for a repeat, and the duplicate mark, which makes Packet report length 0. Receive
 * alone steps the number forward, once for each accepted packet.
 */
#include "tools/kestrel-sim/written_receiver.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "serial/SerialComm.h"
#include "xmodem/Crc.h"
#include "xmodem/Protocol.h"
#include "xmodem/Waits.h"

namespace kestrel_sim {
namespace {

using xmodem::CAN;
using xmodem::CCanRun;
using xmodem::CPollingWait;
using xmodem::EOT;
using xmodem::kHeaderLength;
using xmodem::kLongData;
using xmodem::kLongPacket;
using xmodem::kShortData;
using xmodem::kShortPacket;
using xmodem::SOH;
using xmodem::STX;

// The scanner's own numbers, whatever the program's receiver uses.
constexpr std::uint32_t kAnswerWaitMs = 3000;       // a packet after "C" or NAK; the repeated EOT
constexpr std::uint32_t kNextPacketWaitMs = 30000;  // the next packet after an ACK
constexpr int kStartRequests = 10;
constexpr int kNakRetries = 5;
constexpr std::uint32_t kEotReadSize = 4096;
constexpr int kCancelBytes = 5;
constexpr std::uint32_t kCancelPauseMs = 1000;

// Outcomes of collecting one packet.
constexpr int kCancelled = -1;
constexpr int kEndOfTransmission = 0;
constexpr int kAccepted = 1;
// This and the two codes below mean no usable packet. FirstBlock answers them with another
// request, NextBlock with NAK, except that a time-out in its first wait cancels.
constexpr int kRejected = 2;
constexpr int kTimedOut = 3;
constexpr int kFailed = 4;

class Receiver {
public:
  explicit Receiver(CSerialComm& port) : m_port(port) {}

  // On false the image keeps the blocks accepted so far, so a caller must go by the result and not
  // by the size.
  bool Receive(std::vector<std::uint8_t>* image) {
    image->clear();
    m_blockNo = 1;
    try {
      std::uint8_t block[kLongPacket];
      std::uint32_t length = 0;
      if (!FirstBlock(block, m_blockNo, &length)) return false;
      ++m_blockNo;
      // Purge first, then ACK: the ACK invites the next packet, and a purge after it could throw
      // away that packet's first bytes.
      m_port.ClearReceive();
      if (!m_port.WriteByte(xmodem::ACK)) return false;
      std::uint32_t lastAck = platform::timeGetTime();
      image->insert(image->end(), block, block + length);
      for (;;) {
        const int outcome = NextBlock(block, m_blockNo, &length, lastAck);
        if (outcome == kEndOfTransmission) return EndOfTransmission();
        if (outcome != kAccepted) return false;
        m_port.ClearReceive();
        if (!m_port.WriteByte(xmodem::ACK)) {
          Cancel();
          return false;
        }
        lastAck = platform::timeGetTime();
        image->insert(image->end(), block, block + length);
        // After 255 comes 0, not 1, so block 256 of an image carries number 0.
        m_blockNo = m_blockNo == 255 ? 0 : static_cast<std::uint8_t>(m_blockNo + 1);
      }
    } catch (...) {
      return false;
    }
  }

private:
  bool FirstBlock(std::uint8_t* buffer, std::uint8_t blockNo, std::uint32_t* length) {
    m_port.ClearReceive();
    // Ten requests of 3000 ms each give a silent sender 30 seconds; a broken packet brings the
    // next request early.
    for (int attempt = 1; attempt <= kStartRequests; ++attempt) {
      m_port.WriteByte(xmodem::CRC_REQUEST);
      const int outcome = Packet(buffer, blockNo, length, platform::timeGetTime(), kAnswerWaitMs);
      m_port.PumpIfOpen();
      if (outcome == kCancelled) return false;
      if (outcome == kEndOfTransmission) {
        // An end before any packet is still answered in the usual way, but there is no image, so
        // the result is false.
        EndOfTransmission();
        return false;
      }
      if (outcome == kAccepted) return true;
    }
    Cancel();
    return false;
  }

  int NextBlock(std::uint8_t* buffer, std::uint8_t blockNo, std::uint32_t* length, std::uint32_t lastAck) {
    int outcome = Packet(buffer, blockNo, length, lastAck, kNextPacketWaitMs);
    m_port.PumpIfOpen();
    if (outcome == kCancelled || outcome == kEndOfTransmission || outcome == kAccepted) return outcome;
    // No full packet within 30 seconds cancels without a NAK; the retries below start from a
    // rejected packet or an exception.
    if (outcome == kTimedOut) {
      Cancel();
      return outcome;
    }
    for (int retry = 1; retry <= kNakRetries; ++retry) {
      m_port.ClearReceive();
      m_port.WriteByte(xmodem::NAK);
      outcome = Packet(buffer, blockNo, length, platform::timeGetTime(), kAnswerWaitMs);
      m_port.PumpIfOpen();
      if (outcome == kCancelled || outcome == kEndOfTransmission || outcome == kAccepted) return outcome;
    }
    Cancel();
    return outcome;
  }

  int Packet(std::uint8_t* buffer, std::uint8_t blockNo, std::uint32_t* length, std::uint32_t start,
             std::uint32_t limitMs) {
    try {
      std::uint8_t read[kLongPacket];
      std::uint8_t packet[kLongPacket];
      std::memset(buffer, 0x00, kLongPacket);
      std::memset(packet, 0x00, kLongPacket);
      *length = 0;
      std::uint32_t collected = 0;
      std::uint32_t packetLength = kLongPacket;
      std::uint32_t dataLength = kLongData;
      CCanRun canRun;
      CPollingWait wait(start, limitMs);
      do {
        std::uint32_t got = 0;
        m_port.Read(read, kLongPacket, &got);  // whatever arrived is used, even from a failed read
        if (collected == 0) {
          // `from` equal to `got` means no start byte yet. Ten bytes of noise leave it at 10, so
          // nothing is copied, `collected` stays 0 and the next read is searched too.
          std::uint32_t from = got;
          for (std::uint32_t i = 0; i < got && from == got; ++i) {
            const std::uint8_t byte = read[i];
            if (byte == EOT) return kEndOfTransmission;
            if (byte == STX) {
              from = i;
            } else if (byte == SOH) {
              from = i;
              packetLength = kShortPacket;
              dataLength = kShortData;
            } else if (byte == CAN) {
              if (canRun.Cancelled()) return kCancelled;
            } else {
              canRun.Skipped();
            }
          }
          std::memcpy(packet, read + from, got - from);
          collected = got - from;
        } else {
          // The room left in `packet` is the bound, not the length of this packet; bytes past a
          // short packet are kept, but Check does not look at them.
          const std::uint32_t take = std::min(got, kLongPacket - collected);
          std::memcpy(packet + collected, read, take);
          collected += take;
        }
      } while (collected < packetLength && !wait.TimeIsUp());
      if (collected < packetLength) return kTimedOut;
      if (!Check(packet, blockNo, packetLength == kLongPacket)) return kRejected;
      if (!m_duplicate) {
        std::memcpy(buffer, packet + kHeaderLength, dataLength);
        *length = dataLength;
      }
      return kAccepted;
    } catch (...) {
      return kFailed;
    }
  }

  bool Check(const std::uint8_t* received, std::uint8_t blockNo, bool longBlock) {
    std::uint8_t packet[kLongPacket];
    const std::uint32_t packetLength = longBlock ? kLongPacket : kShortPacket;
    std::memcpy(packet, received, packetLength);
    m_duplicate = false;
    const std::uint8_t previous = blockNo == 0 ? 255 : static_cast<std::uint8_t>(blockNo - 1);
    const std::uint8_t number = packet[1];
    if (number != blockNo && number != previous) return false;
    // Byte 2 is the complement of the number: 5 comes with 250.
    if (int{number} + int{packet[2]} != 255) return false;
    const std::uint32_t crc = std::uint32_t{packet[packetLength - 2]} * 256 + packet[packetLength - 1];
    // The CRC is taken over the data and two zero bytes in place of the received CRC, hence the
    // copy to zero them in.
    packet[packetLength - 2] = 0x00;
    packet[packetLength - 1] = 0x00;
    std::int32_t register_ = 0;
    for (std::uint32_t i = kHeaderLength; i < packetLength; ++i) UpdateCrc(packet[i], &register_);
    if ((static_cast<std::uint32_t>(register_) & 0xFFFFu) != crc) return false;
    if (number == previous) {
      // A repeat: the step forward after every accepted packet leaves the number where it was.
      m_blockNo = previous;
      // With 7 expected, a second 6 sets the number to 6, Receive steps it to 7 again, and length
      // 0 adds nothing to the image.
      m_duplicate = true;
    }
    return true;
  }

  // The first EOT is refused with NAK; any EOT within the limit after it is taken.
  bool EndOfTransmission() {
    m_port.WriteByte(xmodem::NAK);
    CPollingWait wait(kAnswerWaitMs);
    std::uint8_t read[kEotReadSize];
    CCanRun canRun;
    do {
      std::uint32_t got = 0;
      // A failed read ends it here without the cancel bytes, unlike a time-out or a failed ACK.
      if (!m_port.Read(read, kEotReadSize, &got)) return false;
      for (std::uint32_t i = 0; i < got; ++i) {
        if (read[i] == EOT) {
          if (m_port.WriteByte(xmodem::ACK)) return true;
          Cancel();
          return false;
        }
        if (read[i] == CAN) {
          if (canRun.Cancelled()) return false;
        } else {
          canRun.Skipped();
        }
      }
      m_port.PumpIfOpen();
    } while (!wait.TimeIsUp());
    Cancel();
    return false;
  }

  void Cancel() {
    for (int i = 0; i < kCancelBytes; ++i) m_port.WriteByte(CAN);
    platform::Sleep(kCancelPauseMs);
  }

  CSerialComm& m_port;
  std::uint8_t m_blockNo = 1;
  bool m_duplicate = false;
};

}  // namespace

bool ReceiveAsWritten(CSerialComm& port, std::vector<std::uint8_t>* image) {
  return Receiver(port).Receive(image);
}

}  // namespace kestrel_sim
