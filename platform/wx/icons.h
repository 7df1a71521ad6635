// Icon resources as wx icons (internal).
#pragma once

#include "platform/wx/window.h"

namespace platform::wxbackend {

// The icon resource with every image it holds, loaded once and kept for the life of the
// process (as a loaded icon resource is shared); null when there is no such resource or none
// of its images can be read.
IconObject* LoadIconResource(int id);

}  // namespace platform::wxbackend
