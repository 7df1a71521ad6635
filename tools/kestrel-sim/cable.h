// The cable between the simulated scanner and the program, which can be pulled out: at once
// (at a chosen step of the scanner) or once a given number of bytes has come in from the
// program (in the middle of a transfer). Pulling it closes the far end of the line, so the
// program sees what it sees when a real scanner is unplugged; the scanner's own end then
// fails every operation, as a port on a vanished device does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/comm.h"

namespace kestrel_sim {

class Cable {
public:
  // `onPull` is called once, when the cable is pulled (it closes the line's far end).
  explicit Cable(std::function<void()> onPull) : onPull_(std::move(onPull)) {}
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

  void Pull();
  // Pulls the cable once `bytes` more bytes have come in (at least 1).
  void PullAfterBytesIn(std::uint64_t bytes);
  bool Pulled() const { return pulled_; }

  // The scanner's end of the line, through this cable (which must outlive it).
  std::unique_ptr<platform::CommDevice> Attach(std::unique_ptr<platform::CommDevice> line);

  // Called by the attached end for the bytes it has read.
  void CameIn(std::uint64_t bytes);

private:
  std::function<void()> onPull_;
  bool pulled_ = false;
  std::uint64_t bytesIn_ = 0;
  std::uint64_t pullAt_ = 0;  // 0: not armed
};

}  // namespace kestrel_sim
