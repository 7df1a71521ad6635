/*
 * Turns fuzz input into the traffic a fake serial line delivers, and ends the run when a check
 * fails. The peer's constructor reads the input to its end, so a target must take its own bytes
 * first. Timed chunks go to the line at once; the others wait in a queue until the program writes.
 */
#include "fuzz/support/scripted_peer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "xmodem/Protocol.h"

namespace fuzzsupport {

Bytes InputReader::Take(std::size_t n) {
  const std::size_t k = std::min(n, m_size - m_pos);
  Bytes out(m_data + m_pos, m_data + m_pos + k);
  m_pos += k;
  return out;
}

// Bitwise CRC-16 with polynomial 0x1021, start value 0 and high bit first; the single byte 0x01
// gives 0x1021.
std::uint16_t ReferenceCrc(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

void SealPackets(Bytes& chunk) {
  using namespace xmodem;
  std::size_t pos = 0;
  while (pos < chunk.size()) {
    const std::size_t length = chunk[pos] == STX ? kLongPacket : chunk[pos] == SOH ? kShortPacket : 0;
    // A start byte without room for its whole packet is passed over like any other byte, so the
    // CRC is never written past the end.
    if (length == 0 || pos + length > chunk.size()) {
      ++pos;
      continue;
    }
    const std::uint16_t crc = ReferenceCrc(chunk.data() + pos + kHeaderLength, length - kHeaderLength - 2);
    chunk[pos + length - 2] = static_cast<std::uint8_t>(crc >> 8);
    chunk[pos + length - 1] = static_cast<std::uint8_t>(crc & 0xFF);
    pos += length;
  }
}

ScriptedPeer::ScriptedPeer(platform::fake::FakeLine& line, InputReader& input, bool bSeal) : m_line(line) {
  std::uint32_t tick = line.Now();
  while (!input.AtEnd()) {
    const std::uint8_t ctl = input.Byte();
    const std::uint16_t length = input.Word();
    Bytes data = input.Take(length);
    if (bSeal) SealPackets(data);
    m_all.insert(m_all.end(), data.begin(), data.end());
    // The low seven bits are the delay and the top bit the kind: 0x83 is an answer after 3 units,
    // 0x03 a chunk 3 units after the previous timed one.
    const std::uint32_t delay = std::uint32_t{static_cast<std::uint8_t>(ctl & 0x7F)} * kDelayUnit;
    if (ctl & 0x80) {
      m_answers.push_back(Answer{delay, std::move(data)});
    } else {
      tick += delay;
      m_timed.insert(m_timed.end(), data.begin(), data.end());
      line.DeliverAt(tick, data);
    }
  }
  // One write releases one answer, in input order; once the queue is empty, writes get no reply.
  line.onWrite = [this](platform::fake::FakeLine& l, const Bytes&) {
    if (m_answers.empty()) return;
    l.DeliverAfter(m_answers.front().delay, m_answers.front().data);
    m_answers.pop_front();
  };
}

// The callback holds this peer's address, so it must not stay on the line after the peer is gone.
ScriptedPeer::~ScriptedPeer() { m_line.onWrite = nullptr; }

bool ScriptedPeer::Sends(std::uint8_t b) const { return std::find(m_all.begin(), m_all.end(), b) != m_all.end(); }

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzzsupport
