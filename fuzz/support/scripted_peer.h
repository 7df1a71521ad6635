// The far end of a fake line, played from a fuzz input, and the few checks the targets share.
//
// The input is read as a script of chunks, each `ctl lenLo lenHi data...` (a short last chunk
// takes what is left). A chunk with the top bit of `ctl` clear arrives (ctl * 32) ms after the
// chunk before it that arrived on time; a chunk with the top bit set is an answer: it arrives
// ((ctl & 0x7F) * 32) ms after the program's next write, one answer per write, in order. So a
// script can both talk over the program and answer it, and every delay reaches past the 3000 ms
// answer wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"

namespace fuzzsupport {

using platform::fake::Bytes;

// The clock moves this far on every reading, so the longest wait of the program (60000 ms)
// ends after a few thousand passes and an input runs in milliseconds.
constexpr std::uint32_t kClockStep = 10;
constexpr std::uint32_t kDelayUnit = 32;

// Reads bytes off the front of the input; past its end every byte reads as 0.
class InputReader {
public:
  InputReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  Bytes Take(std::size_t n);
  bool AtEnd() const { return m_pos >= m_size; }
  const std::uint8_t* Rest() const { return m_data + m_pos; }
  std::size_t RestSize() const { return m_size - m_pos; }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// Any packet-shaped chunk (STX with 1029 bytes or more, SOH with 133 or more) gets its CRC
// written in when the script asks for sealing, so that a mutated packet is still accepted
// and the fuzzer reaches the states behind a good packet.
void SealPackets(Bytes& chunk);

// The reference CRC-16/XMODEM (byte-wise, high bit first), apart from the program's.
std::uint16_t ReferenceCrc(const std::uint8_t* data, std::size_t size);

class ScriptedPeer {
public:
  // Reads the rest of `input` as the script and puts the timed chunks on the line; the
  // answers wait for the program's writes.
  ScriptedPeer(platform::fake::FakeLine& line, InputReader& input, bool bSeal);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // Every byte the script puts on the line, timed chunks and answers, in script order.
  const Bytes& AllBytes() const { return m_all; }
  // The bytes of the timed chunks alone, in the order they arrive (all a peer that is never
  // written to ever sends).
  const Bytes& TimedBytes() const { return m_timed; }
  // Whether `b` is anywhere in the script.
  bool Sends(std::uint8_t b) const;

private:
  struct Answer {
    std::uint32_t delay;
    Bytes data;
  };
  platform::fake::FakeLine& m_line;
  std::deque<Answer> m_answers;
  Bytes m_all;
  Bytes m_timed;
};

// Ends the process the way a sanitizer finding does, with a line that says which check failed.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

}  // namespace fuzzsupport
