// Fake serial ports for tests. A FakeLine is the far end of one port: it records every
// byte the program writes and every setting it applies, delivers scripted input at
// scripted ticks of the fake clock, and fails on demand. FakePorts puts a set of such lines
// under CreateFileW for the life of a test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/comm.h"

namespace platform::fake {

class FakeClock;

using Bytes = std::vector<std::uint8_t>;
Bytes ToBytes(const std::string& text);

struct WriteRecord {
  Bytes data;            // what the program handed to WriteFile
  DWORD written;         // what the device said it wrote
  std::uint32_t tick;    // fake time of the write
};

class FakeLine {
public:
  explicit FakeLine(FakeClock* clock) : m_clock(clock) {}

  // --- scripted input ---------------------------------------------------------------
  // Bytes that arrive at the given absolute tick (already there when that tick has passed).
  void DeliverAt(std::uint32_t tick, const Bytes& data);
  // Bytes that arrive `ms` after the fake clock's current time.
  void DeliverAfter(std::uint32_t ms, const Bytes& data);
  void Deliver(const Bytes& data) { DeliverAfter(0, data); }
  void Deliver(const std::string& text) { Deliver(ToBytes(text)); }
  // Bytes that have arrived and were not yet read.
  std::size_t Waiting() const;
  // Bytes scripted for later and not yet arrived.
  std::size_t Pending() const { return m_input.size() - Waiting(); }

  // A peer that reacts to what the program writes (called after each successful write).
  std::function<void(FakeLine&, const Bytes& written)> onWrite;

  // --- what the program did ---------------------------------------------------------
  Bytes written;                       // every byte written, in order
  std::vector<WriteRecord> writes;     // every WriteFile call
  std::vector<DCB> statesApplied;      // every DCB given to SetCommState (refused ones too)
  std::vector<COMMTIMEOUTS> timeoutsApplied;
  std::vector<std::wstring> openedAs;  // the path of every successful open
  int closes = 0;
  int reads = 0;                       // ReadFile calls
  std::vector<DWORD> idleWaits;        // the cap of every idle wait the port was asked for

  // An idle wait passes fake time as a real line's would: until the next scripted byte
  // arrives or the cap has passed, whichever comes first. Off, the wait returns at once and
  // time moves only with the clock's readings.
  bool idleWaitsPassTime = false;
  bool IsOpen() const { return m_open; }
  std::string WrittenText() const { return std::string(written.begin(), written.end()); }

  // --- the device as the system would have it ---------------------------------------
  DCB state{};                         // what GetCommState reports
  COMMTIMEOUTS timeouts{};             // what GetCommTimeouts reports
  DWORD maxInQue = 0xFFFFFFFFu;        // the most cbInQue ever says (a pty says 4095)

  // --- faults on demand -------------------------------------------------------------
  OpenFailure refuseOpen = OpenFailure::None;  // CreateFileW fails with this reason
  std::set<int> refuseOpens;           // numbers (from 1) of the opens that fail as Busy
  std::set<int> refuseSetStates;       // numbers (from 1) of the SetCommState calls refused
  int opens = 0;                       // open attempts that reached this line
  bool failGetState = false;
  bool refuseSetState = false;
  bool failGetTimeouts = false;
  bool failSetTimeouts = false;
  bool failClearError = false;
  bool failRead = false;
  bool failWrite = false;
  std::optional<DWORD> shortWrite;     // a write reports at most this many bytes written
  bool failClose = false;

  // Used by the device.
  void MarkOpen(bool open) { m_open = open; }
  std::uint32_t Now() const;
  Bytes TakeArrived(std::size_t max);
  void WaitIdle(DWORD capMs);

private:
  struct Chunk {
    std::uint32_t tick;
    std::uint8_t byte;
  };
  FakeClock* m_clock;
  std::deque<Chunk> m_input;
  bool m_open = false;
};

// Installs fake ports under CreateFileW for its lifetime; the native opener comes back when
// it is destroyed. A name is found only exactly as it was added ("COM3", "\\.\COM10").
class FakePorts {
public:
  explicit FakePorts(FakeClock* clock = nullptr);
  ~FakePorts();
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;

  FakeLine& Add(const std::wstring& path);
  FakeLine* Find(const std::wstring& path);
  // Every path CreateFileW was asked to open, found or not.
  const std::vector<std::wstring>& Attempts() const { return m_attempts; }

private:
  std::unique_ptr<CommDevice> Open(const std::wstring& path, OpenFailureInfo& failure);

  FakeClock* m_clock;
  std::map<std::wstring, std::unique_ptr<FakeLine>> m_lines;
  std::vector<std::wstring> m_attempts;
};

}  // namespace platform::fake
