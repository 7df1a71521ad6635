/*
 * Carries bytes between the two sides through a pair of in-memory queues: ProgramEnd writes to
 * m_toScanner and reads m_toProgram, and ScannerEndDevice does the reverse. Each side's port is
 * wrapped in a TurnPointLayer, which performs the inner call and then reports it to Turns, where
 * the other side may get to run. Successful writes of both sides also enter one digest with side
 * and tick, so it reflects what was sent, by whom and when. The devices and layers hold references
 * to the Wire, Turns and Digest, which must outlive them.
 */
#include "tests/simulation/wire.h"

#include <algorithm>
#include <cstdio>

#include "tools/kestrel-sim/line_layer.h"

namespace simulation {

using platform::DWORD;

// Takes the low byte first by shifting, so the result does not depend on the byte order of the
// host.
void Digest::Add(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    m_value ^= (value >> (8 * i)) & 0xFF;
    m_value *= 0x100000001B3ull;
  }
}

// The size is not mixed in: adding "ab" and then "c" gives the same value as adding "abc".
void Digest::Add(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    m_value ^= data[i];
    m_value *= 0x100000001B3ull;
  }
}

// The backslash is escaped too, so an escape in the text cannot be confused with data: the bytes
// 06 41 5C show as \x06A\x5C. The limit counts input bytes, not characters of text.
std::string Shown(const std::uint8_t* data, std::size_t size, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < std::min(size, most); ++i) {
    const std::uint8_t c = data[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  if (size > most) text += "... (" + std::to_string(size) + " bytes)";
  return text;
}

namespace {

// Never waits: with 3 bytes queued and a size of 10 it hands over 3, and an empty queue is a
// success with read at 0. Callers tell the two apart by read, not by the result.
bool TakeFrom(std::deque<std::uint8_t>& queue, std::uint8_t* buffer, DWORD size, DWORD& read) {
  read = std::min<DWORD>(size, static_cast<DWORD>(queue.size()));
  std::copy_n(queue.begin(), read, buffer);
  queue.erase(queue.begin(), queue.begin() + read);
  return true;
}

void CountWaiting(const std::deque<std::uint8_t>& queue, DWORD& errors, platform::COMSTAT& stat) {
  errors = 0;
  stat = platform::COMSTAT{};
  stat.cbInQue = static_cast<DWORD>(queue.size());
}

// The outermost layer of a side's port.
class TurnPointLayer final : public kestrel_sim::LineLayer {
public:
  TurnPointLayer(std::unique_ptr<platform::CommDevice> inner, Turns& turns, Digest& digest, TraceSink trace,
                 std::size_t traceBytes, Side side)
      : LineLayer(std::move(inner)),
        m_turns(turns),
        m_digest(digest),
        m_trace(std::move(trace)),
        m_traceBytes(traceBytes),
        m_side(side) {}

  bool GetState(platform::DCB& dcb) override { return Other([&] { return inner_->GetState(dcb); }); }
  bool SetState(const platform::DCB& dcb) override { return Other([&] { return inner_->SetState(dcb); }); }
  bool GetTimeouts(platform::COMMTIMEOUTS& t) override { return Other([&] { return inner_->GetTimeouts(t); }); }
  bool SetTimeouts(const platform::COMMTIMEOUTS& t) override {
    return Other([&] { return inner_->SetTimeouts(t); });
  }
  // Closing is no turn point: the handle table holds its lock around the close.
  bool Close() override {
    Turns::InDevice inDevice(m_turns);
    return inner_->Close();
  }

  // Asking for the queue length counts as a look at the line, so an empty queue passes the turn.
  // The inner block ends before Polled because the device depth is shared by both sides: still
  // raised across the switch, it would make the other side's clock readings free.
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override {
    bool ok = false;
    {
      Turns::InDevice inDevice(m_turns);
      ok = inner_->ClearError(errors, stat);
    }
    m_turns.Polled(ok && stat.cbInQue > 0);
    return ok;
  }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    bool ok = false;
    {
      Turns::InDevice inDevice(m_turns);
      ok = inner_->Read(buffer, size, read);
    }
    // Traced before Polled, which moves the clock and may let the other side run and trace first.
    if (ok && read > 0 && m_trace) Trace("reads ", buffer, read);
    m_turns.Polled(ok && read > 0);
    return ok;
  }
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    bool ok = false;
    {
      Turns::InDevice inDevice(m_turns);
      ok = inner_->Write(data, size, written);
    }
    if (ok) {
      // Side and tick share one value, the side in the upper half: the scanner at tick 5 adds
      // 0x100000005. This comes before Wrote, so the tick is the one at which the bytes went out
      // and the entries keep the order of the writes.
      m_digest.Add(static_cast<std::uint64_t>(m_side) << 32 | m_turns.Ticks());
      m_digest.Add(data, written);
      if (m_trace) Trace("writes", data, written);
    }
    m_turns.Wrote();
    return ok;
  }

private:
  // Shared path of the settings calls: the call is finished and its result kept before Called may
  // switch sides.
  template <class Call>
  bool Other(Call call) {
    bool ok = false;
    {
      Turns::InDevice inDevice(m_turns);
      ok = call();
    }
    m_turns.Called();
    return ok;
  }

  void Trace(const char* what, const std::uint8_t* data, DWORD size) {
    char head[48];
    std::snprintf(head, sizeof head, "%10u %-7s %s ", m_turns.Ticks(), m_side == Side::Program ? "program" : "scanner",
                  what);
    m_trace(head + Shown(data, size, m_traceBytes));
  }

  Turns& m_turns;
  Digest& m_digest;
  TraceSink m_trace;
  std::size_t m_traceBytes;
  Side m_side;
};

}  // namespace

// The program's end: a serial port on the line.
class ProgramEnd final : public platform::CommDevice {
public:
  explicit ProgramEnd(Wire& wire) : m_wire(wire) {}

  bool GetState(platform::DCB& dcb) override {
    dcb = m_state;
    return Present();
  }
  // Settings are only stored for GetState to return; they do not alter the bytes or their timing.
  bool SetState(const platform::DCB& dcb) override {
    if (!Present()) return false;
    m_state = dcb;
    return true;
  }
  bool GetTimeouts(platform::COMMTIMEOUTS& t) override {
    t = m_timeouts;
    return Present();
  }
  bool SetTimeouts(const platform::COMMTIMEOUTS& t) override {
    if (!Present()) return false;
    m_timeouts = t;
    return true;
  }
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override {
    if (!Present()) return false;
    CountWaiting(m_wire.m_toProgram, errors, stat);
    return true;
  }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    read = 0;
    return Present() && TakeFrom(m_wire.m_toProgram, buffer, size, read);
  }
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    written = 0;
    if (!Present()) return false;
    written = size;
    // A cut write still returns true, so the caller must compare written with size. For a size of
    // 10 and a draw of 3, the first 3 bytes are queued and the other 7 are not; a draw of 0 sends
    // nothing. One-byte writes are never cut and take no draw.
    if (size > 1 && m_wire.m_writeDice.Below(1000000) < m_wire.m_shortWritesPerMillion) {
      written = m_wire.m_writeDice.Below(size);
    }
    m_wire.m_toScanner.insert(m_wire.m_toScanner.end(), data, data + written);
    // Called for whole writes only, after the bytes are in the queue.
    if (written == size && m_wire.m_programWrites) m_wire.m_programWrites(data, size);
    return true;
  }
  bool Close() override {
    // Frees the port for the next OpenProgramEnd and leaves both queues as they are.
    m_wire.m_programEndOpen = false;
    return true;
  }

private:
  bool Present() const { return !m_wire.m_unplugged; }

  Wire& m_wire;
  platform::DCB m_state{};
  platform::COMMTIMEOUTS m_timeouts{};
};

// The scanner's end, below its layers.
class ScannerEndDevice final : public platform::CommDevice {
public:
  explicit ScannerEndDevice(Wire& wire) : m_wire(wire) {}

  bool GetState(platform::DCB&) override { return true; }
  bool SetState(const platform::DCB&) override { return true; }
  bool GetTimeouts(platform::COMMTIMEOUTS&) override { return true; }
  bool SetTimeouts(const platform::COMMTIMEOUTS&) override { return true; }
  // Does not look at m_unplugged: bytes queued before the cable was pulled can still be counted
  // and read.
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override {
    CountWaiting(m_wire.m_toScanner, errors, stat);
    return true;
  }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    return TakeFrom(m_wire.m_toScanner, buffer, size, read);
  }
  // Reports the full size even when nothing is queued, so the scanner's side cannot learn from a
  // write that the cable is out.
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    // Into a pulled cable the bytes go nowhere.
    if (!m_wire.m_unplugged) m_wire.m_toProgram.insert(m_wire.m_toProgram.end(), data, data + size);
    written = size;
    return true;
  }
  bool Close() override { return true; }

private:
  Wire& m_wire;
};

Wire::Wire(Turns& turns, Digest& digest, TraceSink trace, std::size_t traceBytes)
    : m_turns(turns), m_digest(digest), m_trace(std::move(trace)), m_traceBytes(traceBytes) {}

std::unique_ptr<platform::CommDevice> Wire::TurnPoint(std::unique_ptr<platform::CommDevice> inner, Side side) {
  return std::make_unique<TurnPointLayer>(std::move(inner), m_turns, m_digest, m_trace, m_traceBytes, side);
}

std::unique_ptr<platform::CommDevice> Wire::OpenProgramEnd(platform::OpenFailureInfo& failure) {
  // Opening may pass the turn, so this comes before the flags are tested: the other side can
  // change them meanwhile. From the tests to the setting of m_programEndOpen no turn passes.
  m_turns.Called();
  if (m_unplugged) {
    failure.reason = platform::OpenFailure::NotMapped;
    failure.detail = "the scanner is unplugged";
    return nullptr;
  }
  if (m_programEndOpen) {
    failure.reason = platform::OpenFailure::Busy;
    return nullptr;
  }
  m_programEndOpen = true;
  // Whatever arrived while the port was closed waits for the next opener, as on a
  // pseudo-terminal.
  return TurnPoint(std::make_unique<ProgramEnd>(*this), Side::Program);
}

// The writes have a dice of their own, so these draws take none from the turns. A value of 1000
// cuts about one longer write in a thousand, 0 cuts none.
void Wire::CutWritesShort(std::uint32_t perMillion, std::uint64_t seed) {
  m_shortWritesPerMillion = perMillion;
  m_writeDice = kestrel_sim::FaultDice(seed);
}

// Returns the bare device without a turn point. The caller stacks its layers on it and passes the
// result to ScannerTurnPoint, which keeps the turn point outermost, so one call through the layers
// is reported once.
std::unique_ptr<platform::CommDevice> Wire::ScannerEnd() { return std::make_unique<ScannerEndDevice>(*this); }

std::unique_ptr<platform::CommDevice> Wire::ScannerTurnPoint(std::unique_ptr<platform::CommDevice> layers) {
  return TurnPoint(std::move(layers), Side::Scanner);
}

}  // namespace simulation
