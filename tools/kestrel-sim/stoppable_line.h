// The simulator's line as it is once the simulator has been asked to stop: it reads as a
// sender that cancels (CAN after CAN), so a transfer in progress ends at once through the
// receiver's own cancel rule instead of waiting out its time-outs. Writes still go out, so
// the program at the other end is told of the cancel. Until then the line passes through.
#pragma once

#include <functional>
#include <memory>

#include "platform/comm.h"

namespace kestrel_sim {

class StoppableLine final : public platform::CommDevice {
public:
  using DWORD = platform::DWORD;

  StoppableLine(std::unique_ptr<platform::CommDevice> inner, std::function<bool()> stopRequested);

  bool GetState(platform::DCB& dcb) override { return inner_->GetState(dcb); }
  bool SetState(const platform::DCB& dcb) override { return inner_->SetState(dcb); }
  bool GetTimeouts(platform::COMMTIMEOUTS& t) override { return inner_->GetTimeouts(t); }
  bool SetTimeouts(const platform::COMMTIMEOUTS& t) override { return inner_->SetTimeouts(t); }
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override;
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override;
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    return inner_->Write(data, size, written);
  }
  bool Close() override { return inner_->Close(); }

private:
  std::unique_ptr<platform::CommDevice> inner_;
  std::function<bool()> stopRequested_;
};

}  // namespace kestrel_sim
