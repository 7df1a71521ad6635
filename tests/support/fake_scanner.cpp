/*
 * Writes reach the scanner through the line's write hook and take one of two paths. Outside a
 * transfer each byte goes into a command buffer, and a CR runs the command collected there. The
 * rewrite command switches to the transfer path, where each write is taken as one whole packet or
 * control byte. The second EOT switches back and sends the reports. Answers are queued on the line
 * with a delay, so none is given from inside the hook itself.
 */
#include "tests/support/fake_scanner.h"

using platform::fake::Bytes;
using platform::fake::ToBytes;

namespace testsupport {
namespace {
constexpr std::uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15;
}  // namespace

// Works bit by bit, high bit first, from a start value of 0: the single byte 0x01 gives 0x1021.
std::uint16_t Crc16Xmodem(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

FakeScanner::FakeScanner(platform::fake::FakeLine& line) : m_line(line) {
  // The hook keeps this object's address, so the scanner must outlive the writes on the line
  // unless the hook is replaced first.
  m_line.onWrite = [this](platform::fake::FakeLine&, const Bytes& data) { OnWrite(data); };
}

void FakeScanner::OnWrite(const Bytes& data) {
  // The mode is looked at once per write: bytes behind the rewrite command's CR in the same write
  // still count as command bytes.
  if (m_inTransfer) {
    OnTransferWrite(data);
    return;
  }
  for (std::uint8_t b : data) OnCommandByte(b);
}

void FakeScanner::OnCommandByte(std::uint8_t b) {
  if (b != '\r') {
    m_lineBuffer += static_cast<char>(b);
    return;
  }
  const std::string command = m_lineBuffer;
  m_lineBuffer.clear();
  commands.push_back(command);
  // Runs before the reply fields are read, so a script can still change the answer to this very
  // command.
  if (onCommand) onCommand(command);

  if (command == "VERSION") {
    if (versionReply) m_line.DeliverAfter(replyDelay, ToBytes(*versionReply));
  } else if (command == "GET_OSFILENAME") {
    if (osFileNameReply) m_line.DeliverAfter(replyDelay, ToBytes(*osFileNameReply));
  } else if (command == "REWRITE_PROGRAM_ZR3") {
    m_inTransfer = true;
    m_expectedBlock = 1;
    m_eots = 0;
    image.clear();
    if (answerStart) m_line.DeliverAfter(10, Bytes{'C'});
  }
}

void FakeScanner::OnTransferWrite(const Bytes& data) {
  if (data.size() == 1 && data[0] == EOT) {
    // The first EOT is refused, the repeated one acknowledged.
    if (++m_eots == 1) {
      m_line.DeliverAfter(1, Bytes{NAK});
    } else {
      m_line.DeliverAfter(1, Bytes{ACK});
      transferComplete = true;
      m_inTransfer = false;
      SendReports();
    }
    return;
  }
  if (data.size() == 1) return;  // CAN bytes of a cancelled transfer, and the like

  const bool ok = [&] {
    if (data.empty() || (data[0] != STX && data[0] != SOH)) return false;
    const std::size_t length = data[0] == STX ? 1024 : 128;
    // Three header bytes, the data and two CRC bytes: 1029 or 133 in one write. A packet split
    // over writes is not joined.
    if (data.size() != length + 5) return false;
    // Number and complement must add up to 0xFF, as 1 and 0xFE do. The expected number wraps from
    // 255 to 0.
    if (data[1] != m_expectedBlock || static_cast<std::uint8_t>(data[1] + data[2]) != 0xFF) return false;
    const std::uint16_t crc = Crc16Xmodem(data.data() + 3, length);
    return data[3 + length] == (crc >> 8) && data[4 + length] == (crc & 0xFF);
  }();
  if (!ok) {
    ++badPackets;
    m_line.DeliverAfter(1, Bytes{NAK});
    return;
  }
  // With nakEveryPacket at 2, a good packet is refused twice and taken the third time; badPackets
  // does not count these refusals.
  if (m_naksForThisPacket < nakEveryPacket) {
    ++m_naksForThisPacket;
    m_line.DeliverAfter(1, Bytes{NAK});
    return;
  }
  m_naksForThisPacket = 0;
  image.insert(image.end(), data.begin() + 3, data.end() - 2);
  ++packets;
  ++m_expectedBlock;
  m_line.DeliverAfter(1, Bytes{ACK});
}

void FakeScanner::SendReports() {
  std::string text;
  switch (reports) {
    case Reports::Ok: text = "SYSTEM DUPLEXING\rSYSTEM PROGRAM WRITE OK\rSYSTEM POWER OFF\r"; break;
    case Reports::Ng: text = "SYSTEM PROGRAM WRITE NG\r"; break;
    case Reports::CrLf: text = "SYSTEM DUPLEXING\r\nSYSTEM PROGRAM WRITE OK\r\nSYSTEM POWER OFF\r\n"; break;
    case Reports::Partial: text = "SYSTEM PROGRAM WRITE OK\r"; break;
    case Reports::Silent: return;
  }
  m_line.DeliverAfter(reportDelay, ToBytes(text));
}

}  // namespace testsupport
