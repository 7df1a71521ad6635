// A layer over the simulator's line (pacing, faults, a stop request, the cable): every call
// goes on to the line below unless the layer changes it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/comm.h"

namespace kestrel_sim {

class LineLayer : public platform::CommDevice {
public:
  using DWORD = platform::DWORD;

  explicit LineLayer(std::unique_ptr<platform::CommDevice> inner) : inner_(std::move(inner)) {}

  bool GetState(platform::DCB& dcb) override { return inner_->GetState(dcb); }
  bool SetState(const platform::DCB& dcb) override { return inner_->SetState(dcb); }
  bool GetTimeouts(platform::COMMTIMEOUTS& t) override { return inner_->GetTimeouts(t); }
  bool SetTimeouts(const platform::COMMTIMEOUTS& t) override { return inner_->SetTimeouts(t); }
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override { return inner_->ClearError(errors, stat); }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override { return inner_->Read(buffer, size, read); }
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    return inner_->Write(data, size, written);
  }
  bool Close() override { return inner_->Close(); }
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override { inner_->WaitForInput(capMs, bytesAwaited); }

protected:
  std::unique_ptr<platform::CommDevice> inner_;
};

}  // namespace kestrel_sim
