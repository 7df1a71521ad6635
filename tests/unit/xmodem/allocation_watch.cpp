#include "allocation_watch.h"

#include <algorithm>
#include <cstdlib>

namespace allocation_watch {
namespace {

constexpr std::size_t kMaxRecords = 1 << 16;
Request g_records[kMaxRecords];
std::size_t g_count = 0;
bool g_active = false;
std::size_t g_refuse = 0;

// Notes a request; true when it is to be refused.
[[maybe_unused]] bool Note(std::size_t size, bool grow) {
  if (!g_active) return false;
  if (g_count < kMaxRecords) g_records[g_count++] = Request{size, grow};
  return g_refuse != 0 && size == g_refuse;
}

}  // namespace

Watch::Watch(std::size_t refuseSize) {
  g_count = 0;
  g_refuse = refuseSize;
  g_active = true;
}

Watch::~Watch() {
  g_active = false;
  g_refuse = 0;
}

std::vector<Request> Watch::Requests() const {
  const bool was = g_active;
  g_active = false;  // the copy itself allocates
  std::vector<Request> all(g_records, g_records + g_count);
  g_active = was;
  return all;
}

std::vector<std::size_t> Watch::Reallocations() const {
  std::vector<std::size_t> sizes;
  for (const Request& r : Requests()) {
    if (r.grow) sizes.push_back(r.size);
  }
  return sizes;
}

std::size_t Watch::Largest() const {
  std::size_t largest = 0;
  for (const Request& r : Requests()) largest = std::max(largest, r.size);
  return largest;
}

}  // namespace allocation_watch

// AddressSanitizer puts its own allocator in front of the C library's; a malloc of ours in
// front of both would hand out blocks that the sanitizer's free cannot take back, so a
// sanitizer build goes without the watch (the tests that need it are skipped there).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTREL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KESTREL_ADDRESS_SANITIZER 1
#endif

#if defined(__GLIBC__) && !defined(KESTREL_ADDRESS_SANITIZER)

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* ptr, std::size_t size);

extern "C" void* malloc(std::size_t size) {
  if (allocation_watch::Note(size, false)) return nullptr;
  return __libc_malloc(size);
}

extern "C" void* realloc(void* ptr, std::size_t size) {
  if (allocation_watch::Note(size, ptr != nullptr)) return nullptr;
  return __libc_realloc(ptr, size);
}

namespace allocation_watch {
bool Available() { return true; }
}  // namespace allocation_watch

#else

namespace allocation_watch {
bool Available() { return false; }
}  // namespace allocation_watch

#endif
