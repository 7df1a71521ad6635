// The program's resources: its dialog templates, string table and icon.
#pragma once

#include "platform/resources.h"

const platform::ResourceTable& KestrelResources();
