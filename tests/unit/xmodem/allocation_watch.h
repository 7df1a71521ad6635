// A watch on the C allocator of this test program: which allocations and reallocations the
// code under test asks for, and a refusal of one of a given size. Only where the C library
// lets a program put its own malloc in front of its own (glibc) and no sanitizer has put its
// allocator there first; elsewhere Available() is false and the tests that need it are skipped.
#pragma once

#include <cstddef>
#include <vector>

namespace allocation_watch {

struct Request {
  std::size_t size;
  bool grow;  // a realloc of an existing block
};

bool Available();

// Records every malloc and realloc until the watch goes out of scope; the one given size
// (0: none) is refused each time it is asked for.
class Watch {
public:
  explicit Watch(std::size_t refuseSize = 0);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  std::vector<Request> Requests() const;
  std::vector<std::size_t> Reallocations() const;
  std::size_t Largest() const;
};

}  // namespace allocation_watch
