/*
 * Simulates a cable that can be pulled out of a serial line. Attach wraps a line in a CableEnd,
 * which passes calls on until the shared Cable is pulled and then fails reads, writes and settings
 * calls. Bytes read are reported back to the Cable, which can so pull itself after a set amount.
 */
#include "tools/kestrel-sim/cable.h"

#include <algorithm>

#include "tools/kestrel-sim/line_layer.h"

namespace kestrel_sim {
namespace {

using platform::DWORD;

class CableEnd final : public LineLayer {
public:
  CableEnd(std::unique_ptr<platform::CommDevice> inner, Cable& cable)
      : LineLayer(std::move(inner)), cable_(cable) {}

  bool GetState(platform::DCB& dcb) override { return !cable_.Pulled() && inner_->GetState(dcb); }
  bool SetState(const platform::DCB& dcb) override { return !cable_.Pulled() && inner_->SetState(dcb); }
  bool GetTimeouts(platform::COMMTIMEOUTS& t) override { return !cable_.Pulled() && inner_->GetTimeouts(t); }
  bool SetTimeouts(const platform::COMMTIMEOUTS& t) override {
    return !cable_.Pulled() && inner_->SetTimeouts(t);
  }
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override {
    return !cable_.Pulled() && inner_->ClearError(errors, stat);
  }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    read = 0;
    if (cable_.Pulled() || !inner_->Read(buffer, size, read)) return false;
    // Counted after the read, so the one that reaches the limit still hands over its bytes; the
    // next call fails.
    cable_.CameIn(read);
    return true;
  }
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    written = 0;
    return !cable_.Pulled() && inner_->Write(data, size, written);
  }
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override {
    if (!cable_.Pulled()) inner_->WaitForInput(capMs, bytesAwaited);
  }
  // The scanner still lets go of its end (Close goes on to the line below).

private:
  // A plain reference: the Cable has to outlive its ends.
  Cable& cable_;
};

}  // namespace

void Cable::Pull() {
  if (pulled_) return;
  // Set before the callback runs, so that a Pull from inside it returns at once.
  pulled_ = true;
  if (onPull_) onPull_();
}

// Counts from now: with 100 bytes in, 50 sets the mark at 150. Zero is raised to 1 because a mark
// of 0 means no pull is planned.
void Cable::PullAfterBytesIn(std::uint64_t bytes) { pullAt_ = bytesIn_ + std::max<std::uint64_t>(bytes, 1); }

void Cable::CameIn(std::uint64_t bytes) {
  bytesIn_ += bytes;
  if (pullAt_ != 0 && bytesIn_ >= pullAt_) Pull();
}

std::unique_ptr<platform::CommDevice> Cable::Attach(std::unique_ptr<platform::CommDevice> line) {
  return std::make_unique<CableEnd>(std::move(line), *this);
}

}  // namespace kestrel_sim
