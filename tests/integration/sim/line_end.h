// The far end of a line, in memory, for checking the simulator's line devices: bytes put in
// `waiting` are there to be read, and every write is recorded with the tick it came at.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/comm.h"

namespace sim_test {

class LineEnd final : public platform::CommDevice {
public:
  using DWORD = platform::DWORD;

  struct Piece {
    std::uint32_t tick;
    DWORD size;
  };

  std::deque<std::uint8_t> waiting;
  std::vector<Piece> pieces;     // every write, in order
  std::string received;          // every byte written
  std::size_t taken = 0;         // bytes read so far
  // A peer that answers what is written to it (called after each write).
  std::function<void(LineEnd&, const std::string& written)> onWrite;
  // What happens while a reader waits for input here (nothing: the wait ends at once).
  std::function<void(LineEnd&)> onWait;

  void Put(const std::string& bytes) { waiting.insert(waiting.end(), bytes.begin(), bytes.end()); }

  bool GetState(platform::DCB&) override { return true; }
  bool SetState(const platform::DCB&) override { return true; }
  bool GetTimeouts(platform::COMMTIMEOUTS&) override { return true; }
  bool SetTimeouts(const platform::COMMTIMEOUTS&) override { return true; }
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override {
    errors = 0;
    stat = platform::COMSTAT{};
    stat.cbInQue = static_cast<DWORD>(waiting.size());
    return true;
  }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    read = 0;
    while (read < size && !waiting.empty()) {
      buffer[read++] = waiting.front();
      waiting.pop_front();
    }
    taken += read;
    return true;
  }
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    pieces.push_back({platform::timeGetTime(), size});
    received.append(reinterpret_cast<const char*>(data), size);
    written = size;
    if (onWrite) onWrite(*this, std::string(reinterpret_cast<const char*>(data), size));
    return true;
  }
  bool Close() override { return true; }
  void WaitForInput(DWORD, DWORD) override {
    if (onWait) onWait(*this);
  }
};

}  // namespace sim_test
