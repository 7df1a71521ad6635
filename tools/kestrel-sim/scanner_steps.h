// What whoever runs the simulated scanner does at its steps: line faults confined to a
// transfer are switched on and off there, and the cable is pulled where the options say.
#pragma once

#include <cstdint>

#include "tools/kestrel-sim/cable.h"
#include "tools/kestrel-sim/scanner.h"
#include "tools/kestrel-sim/sim_options.h"

namespace kestrel_sim {

// Where --unplug-at transfer pulls the cable: this many bytes into the image's transfer, in
// the middle of its fourth 1024-byte packet.
constexpr std::uint64_t kUnplugTransferBytes = 3 * 1029 + 512;

// `inTransfer` follows the scanner into and out of each transfer. An unplug in the transfer
// comes `transferBytes` bytes into it. `options` and `cable` must outlive the hook.
StepHook MakeStepHook(const SimOptions& options, Cable& cable, bool& inTransfer,
                      std::uint64_t transferBytes = kUnplugTransferBytes);

}  // namespace kestrel_sim
