/*
 * Turns the scanner's steps into cable and fault control: the hook updates inTransfer, pulls the
 * cable at once or arms a later pull, and answers false once the cable is out, which makes the
 * scanner drop what was due next.
 */
#include "tools/kestrel-sim/scanner_steps.h"

namespace kestrel_sim {

StepHook MakeStepHook(const SimOptions& options, Cable& cable, bool& inTransfer, std::uint64_t transferBytes) {
  return [&options, &cable, &inTransfer, transferBytes](ScannerStep step) {
    // True only from TransferBegins until the next step of any kind, so a failed transfer ends it
    // too.
    inTransfer = step == ScannerStep::TransferBegins;
    const bool pullNow = (options.unplugAt == UnplugAt::Version && step == ScannerStep::VersionAsked) ||
                         (options.unplugAt == UnplugAt::Reports && step == ScannerStep::ReportsDue);
    if (pullNow) cable.Pull();
    if (options.unplugAt == UnplugAt::Transfer && step == ScannerStep::TransferBegins) {
      cable.PullAfterBytesIn(transferBytes);
    }
    return !cable.Pulled();
  };
}

}  // namespace kestrel_sim
