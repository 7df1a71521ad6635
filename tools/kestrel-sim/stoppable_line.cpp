#include "tools/kestrel-sim/stoppable_line.h"

#include <cstring>

#include "xmodem/Protocol.h"

namespace kestrel_sim {
namespace {

// Enough cancel bytes waiting to fill the rest of any packet the receiver has begun, so that
// it is rejected and the next read begins with two CANs.
constexpr platform::DWORD kCancelBytesWaiting = xmodem::kLongPacket;

}  // namespace

StoppableLine::StoppableLine(std::unique_ptr<platform::CommDevice> inner,
                             std::function<bool()> stopRequested)
    : LineLayer(std::move(inner)), stopRequested_(std::move(stopRequested)) {}

bool StoppableLine::ClearError(DWORD& errors, platform::COMSTAT& stat) {
  if (!stopRequested_()) return inner_->ClearError(errors, stat);
  errors = 0;
  stat = platform::COMSTAT{};
  stat.cbInQue = kCancelBytesWaiting;
  return true;
}

bool StoppableLine::Read(std::uint8_t* buffer, DWORD size, DWORD& read) {
  if (!stopRequested_()) return inner_->Read(buffer, size, read);
  std::memset(buffer, xmodem::CAN, size);
  read = size;
  return true;
}

void StoppableLine::WaitForInput(DWORD capMs, DWORD bytesAwaited) {
  if (!stopRequested_()) inner_->WaitForInput(capMs, bytesAwaited);
}

}  // namespace kestrel_sim
