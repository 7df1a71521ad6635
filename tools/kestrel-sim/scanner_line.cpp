/*
 * Builds the device stack that the simulator's port object talks through, and makes one private
 * name open it. InstallScannerSide registers an opener that lends out the master anew on each
 * matching open, and MakeScannerSide wraps that loan in the layers the setup asks for. Each layer
 * owns the one below it, so dropping the outermost one releases the stack, while the master itself
 * stays with its owner.
 */
#include "tools/kestrel-sim/scanner_line.h"

#include <memory>

#include "tools/kestrel-sim/cable.h"
#include "tools/kestrel-sim/paced_line.h"
#include "tools/kestrel-sim/stoppable_line.h"

namespace kestrel_sim {
namespace {

using platform::DWORD;

// The master, lent to one port: everything is passed on, and closing the port only ends the
// loan (the pseudo-terminal owns the master and closes it).
class LentMaster final : public platform::CommDevice {
public:
  explicit LentMaster(platform::CommDevice& master) : master_(master) {}

  // After Close, calls on this loan fail without touching the master, which may by then be lent to
  // another port.
  bool GetState(platform::DCB& dcb) override { return open_ && master_.GetState(dcb); }
  bool SetState(const platform::DCB& dcb) override { return open_ && master_.SetState(dcb); }
  bool GetTimeouts(platform::COMMTIMEOUTS& t) override { return open_ && master_.GetTimeouts(t); }
  bool SetTimeouts(const platform::COMMTIMEOUTS& t) override {
    return open_ && master_.SetTimeouts(t);
  }
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override {
    return open_ && master_.ClearError(errors, stat);
  }
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    // Cleared first, so that a closed loan reports zero bytes and not a stale count.
    read = 0;
    return open_ && master_.Read(buffer, size, read);
  }
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    written = 0;
    return open_ && master_.Write(data, size, written);
  }
  bool Close() override {
    open_ = false;
    return true;
  }
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override {
    if (open_) master_.WaitForInput(capMs, bytesAwaited);
  }

private:
  platform::CommDevice& master_;
  bool open_ = true;
};

}  // namespace

std::unique_ptr<platform::CommDevice> MakeScannerSide(std::unique_ptr<platform::CommDevice> end,
                                                      const ScannerSideLine& setup) {
  std::unique_ptr<platform::CommDevice> line = std::move(end);
  // The order of the wrapping is the order on the line: the cable sits next to the far end, then
  // pacing, then faults, then the stop request nearest to the port object. A layer that is not
  // asked for is left out.
  if (setup.cable != nullptr) line = setup.cable->Attach(std::move(line));
  if (setup.paceBaud != 0) line = std::make_unique<PacedLine>(std::move(line), setup.paceBaud);
  // The faults act on what the scanner reads and writes, above the pacing.
  if (setup.faults.perMillion != 0 || setup.faults.controlPerMillion != 0 || setup.faults.cutAfterBytes != 0) {
    // Without a faultsActive function the faults are on all the time.
    line = std::make_unique<FaultyLine>(std::move(line), setup.faults,
                                        setup.faultsActive ? setup.faultsActive : [] { return true; });
  }
  if (setup.stopRequested) line = std::make_unique<StoppableLine>(std::move(line), setup.stopRequested);
  return line;
}

void InstallScannerSide(platform::CommDevice& master, ScannerSideLine setup) {
  // The setup is copied into the opener because it is used again at each later open. The master is
  // held by reference only.
  platform::SetDeviceOpener([&master, setup](const std::wstring& path, platform::OpenFailureInfo& failure)
                                -> std::unique_ptr<platform::CommDevice> {
    if (path != kScannerSideName) {
      failure.reason = platform::OpenFailure::NotMapped;
      failure.detail = "the simulator opens only its own end of the line";
      return nullptr;
    }
    return MakeScannerSide(std::make_unique<LentMaster>(master), setup);
  });
}

void RemoveScannerSide() { platform::SetDeviceOpener({}); }

}  // namespace kestrel_sim
