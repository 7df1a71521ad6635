// A scanner on a fake line, for tests of the program's sequences: it answers the text
// commands, takes an OS image by XMODEM-1K after the rewrite command (written here from the
// protocol's description, independently of the program's own receiver), and sends the write
// reports it is told to. Time is the fake clock's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_comm.h"

namespace testsupport {

class FakeScanner {
public:
  enum class Reports { Ok, Ng, CrLf, Partial, Silent };

  explicit FakeScanner(platform::fake::FakeLine& line);

  // What it answers. An empty optional: no answer at all.
  std::optional<std::string> versionReply = std::string("VERSION1.00\r");
  std::optional<std::string> osFileNameReply = std::string("GET_OSFILENAME_ZR3QUBXI.SY3\r");
  std::uint32_t replyDelay = 5;         // ms from the command to its answer
  Reports reports = Reports::Ok;
  std::uint32_t reportDelay = 200;      // ms from the acknowledged EOT to the reports
  bool answerStart = true;              // send "C" after the rewrite command
  int nakEveryPacket = 0;               // NAK each packet this many times before the ACK

  // Called when a command line arrives (before the answer), to script faults.
  std::function<void(const std::string& command)> onCommand;

  // What it saw.
  // Every CR-ended line without its CR: all bytes since the previous CR, so a header byte
  // or noise in front of a command shows here.
  std::vector<std::string> commands;
  std::vector<std::uint8_t> image;      // data of every accepted packet, padding included
  int packets = 0;                      // packets accepted
  int badPackets = 0;                   // packets refused (bad CRC, number or length)
  bool transferComplete = false;        // EOT acknowledged

private:
  void OnWrite(const std::vector<std::uint8_t>& data);
  void OnCommandByte(std::uint8_t b);
  void OnTransferWrite(const std::vector<std::uint8_t>& data);
  void SendReports();

  platform::fake::FakeLine& m_line;
  std::string m_lineBuffer;
  bool m_inTransfer = false;
  std::uint8_t m_expectedBlock = 1;
  int m_naksForThisPacket = 0;
  int m_eots = 0;
};

// CRC-16/XMODEM of a byte run.
std::uint16_t Crc16Xmodem(const std::uint8_t* data, std::size_t size);

}  // namespace testsupport
