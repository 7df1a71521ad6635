/*
 * Each clock makes itself the clock source when built and puts back the source it displaced when
 * destroyed, so nested clocks must be destroyed in reverse order.
 */
#include "platform/fake/fake_clock.h"

namespace platform::fake {

FakeClock::FakeClock(std::uint32_t start, std::uint32_t step)
    : m_now(start), m_step(step), m_previous(SetClockSource(this)) {}

FakeClock::~FakeClock() { SetClockSource(m_previous); }

std::uint32_t FakeClock::Now() {
  const std::uint32_t now = m_now;
  m_now += m_step;
  ++m_readings;
  return now;
}

void FakeClock::Sleep(std::uint32_t milliseconds) {
  m_sleeps.push_back(milliseconds);
  m_now += milliseconds;
}

}  // namespace platform::fake
