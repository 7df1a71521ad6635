// The runs of a soak, planned from one seed: the image size, the fault rate, the line's seed,
// the longest hold-up and where the faults happen, for each run; and the longest a run may
// take, from the program's own time limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak_test {

struct SoakRun {
  std::uint32_t size = 0;        // image bytes
  std::uint32_t perMillion = 0;  // bytes meeting a fault, per million
  std::uint32_t seed = 0;        // the line's seed
  std::uint32_t maxDelayMs = 0;  // longest hold-up of a delayed byte
  bool everywhere = false;       // faults on commands and reports too, not only the transfer
  // Every kind of fault (bursts, control bytes put in or in place of others), with the bytes
  // that look like signals hit ten times as often; otherwise the four plain kinds.
  bool everyKind = false;
};

// `count` runs: sizes from 1 to `maxSize`, rates spread evenly on a log scale from 0.01 % to
// 1 %, one run in five with faults everywhere, every other run with every kind of fault.
std::vector<SoakRun> PlanRuns(int count, std::uint64_t seed, std::uint32_t maxSize);

// The longest an update of `size` bytes can take by the program's own limits (each wait run
// out in full, every packet sent the most times it is sent), with room for starting up.
std::uint32_t RunLimitMs(std::uint32_t size);

// A random image that `seed` fixes.
std::string RandomImage(std::uint32_t size, std::uint32_t seed);

// "0.0123" for 123 per million.
std::string PercentText(std::uint32_t perMillion);

// One line about the run, enough to repeat it.
std::string Describe(const SoakRun& run);

}  // namespace soak_test
