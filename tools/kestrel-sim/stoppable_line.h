// The simulator's line as it is once the simulator has been asked to stop: it reads as a
// sender that cancels (CAN after CAN), so a transfer in progress ends at once through the
// receiver's own cancel rule instead of waiting out its time-outs. Writes still go out, so
// the program at the other end is told of the cancel. Until then the line passes through.
#pragma once

#include <functional>
#include <memory>

#include "platform/comm.h"
#include "tools/kestrel-sim/line_layer.h"

namespace kestrel_sim {

class StoppableLine final : public LineLayer {
public:
  StoppableLine(std::unique_ptr<platform::CommDevice> inner, std::function<bool()> stopRequested);

  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override;
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override;
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override;

private:
  std::function<bool()> stopRequested_;
};

}  // namespace kestrel_sim
