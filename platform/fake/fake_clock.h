// A clock for tests: time moves only when the test says so (or by a fixed step on every
// reading), so a 15-second wait is checked to the millisecond in no real time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace platform::fake {

class FakeClock final : public ClockSource {
public:
  // `start` may lie just below the wrap (0xFFFFFFFF - n) to test waits across it.
  // `step` is added after every reading of the tick counter.
  explicit FakeClock(std::uint32_t start = 0, std::uint32_t step = 0);
  ~FakeClock() override;

  std::uint32_t Now() override;
  // Sleep moves time forward by exactly the time asked for and records it.
  void Sleep(std::uint32_t milliseconds) override;

  // The current time, without counting as a reading.
  std::uint32_t Peek() const { return m_now; }
  void Advance(std::uint32_t milliseconds) { m_now += milliseconds; }
  void SetStep(std::uint32_t step) { m_step = step; }
  std::uint64_t Readings() const { return m_readings; }
  const std::vector<std::uint32_t>& Sleeps() const { return m_sleeps; }

private:
  std::uint32_t m_now;
  std::uint32_t m_step;
  std::uint64_t m_readings = 0;
  std::vector<std::uint32_t> m_sleeps;
  ClockSource* m_previous;
};

}  // namespace platform::fake
