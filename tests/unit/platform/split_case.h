// A table of paths and the parts the splitter must give for each.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "platform/path.h"

struct SplitCase {
  std::string path, drive, dir, fname, ext;
};

inline void ExpectSplits(std::span<const SplitCase> cases) {
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    const platform::SplitPathResult r = platform::SplitPath(c.path);
    EXPECT_EQ(r.drive, c.drive);
    EXPECT_EQ(r.dir, c.dir);
    EXPECT_EQ(r.fname, c.fname);
    EXPECT_EQ(r.ext, c.ext);
  }
}
