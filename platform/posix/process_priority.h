// A process that stands in for hardware asks the scheduler for a little more of the processor.
#pragma once

namespace platform {

// Raises this process's scheduling priority a little (nice -5), where the system lets it (root,
// or CAP_SYS_NICE); false, with nothing changed, where it does not.
bool PreferThisProcess();

}  // namespace platform
