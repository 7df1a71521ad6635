/*
 * Opening a path through CreateFileW leads to FakePorts::Open, which hands out a thin FakeDevice
 * that keeps no state: its calls are answered from, and recorded in, the FakeLine it refers to.
 * Scripted input waits in one queue sorted by tick, and a byte has arrived once the clock, peeked
 * at without moving it, reaches that tick. The lines belong to FakePorts, so it must outlive the
 * devices it opened. Without a clock the time stays 0.
 */
#include "platform/fake/fake_comm.h"

#include <algorithm>

#include "platform/fake/fake_clock.h"

namespace platform::fake {
namespace {

// Has `tick` been reached at `now`? Both are 32-bit ticks; the difference is taken modulo
// 2^32 so that scripts across the wrap behave.
bool Reached(std::uint32_t now, std::uint32_t tick) {
  // Read as signed, the difference tells past from future: now 5 and tick 0xFFFFFFFE give 7,
  // reached; the other way round gives -7, not yet. This holds while the two are less than 2^31
  // apart.
  return static_cast<std::int32_t>(now - tick) >= 0;
}

class FakeDevice final : public CommDevice {
public:
  explicit FakeDevice(FakeLine& line) : m_line(line) {}

  bool GetState(DCB& dcb) override {
    if (m_line.failGetState) return false;
    dcb = m_line.state;
    return true;
  }
  bool SetState(const DCB& dcb) override {
    m_line.statesApplied.push_back(dcb);
    // The call is recorded before it can be refused, so refused calls use up numbers too: with
    // refuseSetStates {2}, the second fails and the third is accepted.
    const int nth = static_cast<int>(m_line.statesApplied.size());
    if (m_line.refuseSetState || m_line.refuseSetStates.count(nth) != 0) return false;
    m_line.state = dcb;
    return true;
  }
  bool GetTimeouts(COMMTIMEOUTS& t) override {
    if (m_line.failGetTimeouts) return false;
    t = m_line.timeouts;
    return true;
  }
  bool SetTimeouts(const COMMTIMEOUTS& t) override {
    m_line.timeoutsApplied.push_back(t);
    if (m_line.failSetTimeouts) return false;
    m_line.timeouts = t;
    return true;
  }
  bool ClearError(DWORD& errors, COMSTAT& stat) override {
    if (m_line.failClearError) return false;
    errors = 0;
    stat = COMSTAT{};
    // The cap limits only the count: with 5000 bytes waiting and a cap of 4095 this says 4095, and
    // the rest shows up once those are read.
    stat.cbInQue = static_cast<DWORD>(std::min<std::size_t>(m_line.Waiting(), m_line.maxInQue));
    return true;
  }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    ++m_line.reads;
    if (m_line.failRead) return false;
    const Bytes got = m_line.TakeArrived(size);
    std::copy(got.begin(), got.end(), buffer);
    read = static_cast<DWORD>(got.size());
    return true;
  }
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    Bytes bytes(data, data + size);
    if (m_line.failWrite) {
      m_line.writes.push_back({bytes, 0, m_line.Now()});
      return false;
    }
    written = m_line.shortWrite ? std::min(size, *m_line.shortWrite) : size;
    m_line.writes.push_back({bytes, written, m_line.Now()});
    const Bytes sent(data, data + written);
    m_line.written.insert(m_line.written.end(), sent.begin(), sent.end());
    // Called last, so the peer finds this write already recorded. It gets only the bytes reported
    // as written, and an answer it delivers now is waiting at once.
    if (m_line.onWrite) m_line.onWrite(m_line, sent);
    return true;
  }
  void WaitForInput(DWORD capMs, DWORD /*bytesAwaited*/) override { m_line.WaitIdle(capMs); }
  bool Close() override {
    if (m_line.failClose) return false;
    ++m_line.closes;
    m_line.MarkOpen(false);
    return true;
  }

private:
  FakeLine& m_line;
};

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::uint32_t FakeLine::Now() const { return m_clock ? m_clock->Peek() : 0; }

void FakeLine::DeliverAt(std::uint32_t tick, const Bytes& data) {
  // Keep the queue in arrival order: a later script may name an earlier tick.
  auto pos = std::find_if(m_input.begin(), m_input.end(), [&](const Chunk& c) {
    // Strictly later, so bytes for a tick already in the queue go behind those scripted for it
    // before.
    return static_cast<std::int32_t>(c.tick - tick) > 0;
  });
  std::vector<Chunk> chunks;
  chunks.reserve(data.size());
  for (std::uint8_t b : data) chunks.push_back(Chunk{tick, b});
  m_input.insert(pos, chunks.begin(), chunks.end());
}

void FakeLine::DeliverAfter(std::uint32_t ms, const Bytes& data) { DeliverAt(Now() + ms, data); }

std::size_t FakeLine::Waiting() const {
  const std::uint32_t now = Now();
  std::size_t n = 0;
  while (n < m_input.size() && Reached(now, m_input[n].tick)) ++n;
  return n;
}

Bytes FakeLine::TakeArrived(std::size_t max) {
  const std::size_t n = std::min(max, Waiting());
  Bytes out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(m_input.front().byte);
    m_input.pop_front();
  }
  return out;
}

void FakeLine::WaitIdle(DWORD capMs) {
  idleWaits.push_back(capMs);
  if (!idleWaitsPassTime || m_clock == nullptr || Waiting() > 0) return;
  const std::uint32_t now = Now();
  std::uint32_t ms = capMs;
  // Nothing is waiting here, so the first byte lies ahead and the unsigned difference is right
  // even across the wrap. At 100 with a cap of 50, a byte due at 130 moves time by 30, one due at
  // 180 by 50.
  if (!m_input.empty()) ms = std::min(ms, m_input.front().tick - now);
  m_clock->Advance(ms);
}

FakePorts::FakePorts(FakeClock* clock) : m_clock(clock) {
  SetDeviceOpener([this](const std::wstring& path, OpenFailureInfo& failure) { return Open(path, failure); });
}

FakePorts::~FakePorts() { SetDeviceOpener(nullptr); }

FakeLine& FakePorts::Add(const std::wstring& path) {
  auto line = std::make_unique<FakeLine>(m_clock);
  line->state.DCBlength = sizeof(DCB);
  line->state.BaudRate = 9600;
  line->state.ByteSize = 8;
  FakeLine& ref = *line;
  // Adding the same path again replaces its line, which ends the life of references to the earlier
  // one.
  m_lines[path] = std::move(line);
  return ref;
}

FakeLine* FakePorts::Find(const std::wstring& path) {
  auto it = m_lines.find(path);
  return it == m_lines.end() ? nullptr : it->second.get();
}

std::unique_ptr<CommDevice> FakePorts::Open(const std::wstring& path, OpenFailureInfo& failure) {
  m_attempts.push_back(path);
  FakeLine* line = Find(path);
  if (line == nullptr) {
    failure.reason = OpenFailure::NotMapped;
    return nullptr;
  }
  // Counted before the refusals below, so with refuseOpens {1} the first attempt fails and the
  // second may succeed.
  const int nth = ++line->opens;
  if (line->refuseOpen != OpenFailure::None) {
    failure.reason = line->refuseOpen;
    return nullptr;
  }
  if (line->refuseOpens.count(nth) != 0) {
    failure.reason = OpenFailure::Busy;
    return nullptr;
  }
  if (line->IsOpen()) {  // a serial port is never shared
    failure.reason = OpenFailure::Busy;
    return nullptr;
  }
  // Cleared by a Close that succeeds; destroying the device alone leaves the line busy.
  line->MarkOpen(true);
  line->openedAs.push_back(path);
  return std::make_unique<FakeDevice>(*line);
}

}  // namespace platform::fake
