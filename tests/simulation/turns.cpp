/*
 * Runs two fibers by turns on one thread over a virtual microsecond clock. Run resumes a side;
 * that side's platform calls land in Polled, Wrote, Called, Now or Sleep, which move the clock or
 * set a wake time and yield through PassTurn, and Run then reads the reason from m_pause. Turn
 * lengths, call costs and idle steps share one dice, so an extra draw shifts the later events of a
 * seed. The constructor installs the object as clock source and the destructor puts the previous
 * one back, so overlapping instances must end in reverse order.
 */
#include "tests/simulation/turns.h"

#include <algorithm>

namespace simulation {
namespace {

// Each side's stack: the program runs a whole dialog with its transfer buffers on it.
constexpr std::size_t kStackBytes = 1024 * 1024;

Side Other(Side side) { return side == Side::Program ? Side::Scanner : Side::Program; }

}  // namespace

Turns::Turns(const TurnSettings& settings)
    : m_settings(settings), m_dice(settings.seed ^ 0x5DEECE66Dull), m_previous(platform::SetClockSource(this)) {
  for (SideState& s : m_sides) s.fiber = std::make_unique<platform::Fiber>(kStackBytes);
}

Turns::~Turns() { platform::SetClockSource(m_previous); }

// The sum wraps at 32 bits: from a start tick of 0xFFFFFE0B the counter reads 0 after 501 ms.
std::uint32_t Turns::Ticks() const {
  return m_settings.startTick + static_cast<std::uint32_t>(m_nowUs / 1000);
}

std::exception_ptr Turns::Thrown(Side side) const { return m_sides[static_cast<int>(side)].fiber->Thrown(); }

// A waiting side still counts as runnable, since it has to look at its line again to find new
// bytes.
bool Turns::Runnable(const SideState& s) const {
  return !s.fiber->Finished() && (!s.sleeping || s.wakeUs <= m_nowUs);
}

Turns::End Turns::Run(std::function<void()> program, std::function<void()> scanner) {
  State(Side::Program).fiber->Start(std::move(program));
  State(Side::Scanner).fiber->Start(std::move(scanner));
  Side next = Side::Program;
  for (;;) {
    SideState& a = State(next);
    SideState& b = State(Other(next));
    if (a.fiber->Finished() && b.fiber->Finished()) return End::Finished;
    Side pick = next;
    if (!Runnable(a)) {
      if (Runnable(b)) {
        pick = Other(next);
      } else {
        // Both asleep (or one asleep and one done): the earlier wakes up.
        std::uint64_t wake = UINT64_MAX;
        // At least one side is unfinished and asleep here, so wake is lowered from UINT64_MAX
        // before the clock takes it.
        for (const SideState& s : m_sides) {
          if (!s.fiber->Finished() && s.sleeping) wake = std::min(wake, s.wakeUs);
        }
        m_nowUs = std::max(m_nowUs, wake);
        continue;
      }
    }

    SideState& running = State(pick);
    running.sleeping = false;
    m_current = pick;
    m_turnLeft = 1 + m_dice.Below(m_settings.longestTurn);
    m_pause = Pause::None;
    m_inFiber = true;
    ++m_switches;
    running.fiber->Resume();
    m_inFiber = false;
    if (m_pause == Pause::Bound) return End::Hung;
    running.waiting = m_pause == Pause::Waiting;

    // Nothing to do on either side: time passes, up to the moment a sleeper wakes.
    SideState& other = State(Other(pick));
    const bool otherIdle = other.fiber->Finished() || other.sleeping || other.waiting;
    if ((running.waiting || running.fiber->Finished() || running.sleeping) && otherIdle) {
      // With the default settings the bound goes 2000, 4000, 8000 and on to 64000, then stays at
      // 100000 microseconds.
      const std::uint64_t bound =
          std::min<std::uint64_t>(std::uint64_t{m_settings.idleStepUs} << std::min(m_idleRounds, 20u),
                                  std::max(m_settings.maxIdleStepUs, m_settings.idleStepUs));
      ++m_idleRounds;
      std::uint64_t step = 1 + m_dice.Below(static_cast<std::uint32_t>(bound));
      for (const SideState& s : m_sides) {
        // The step ends at the nearest wake time, or the sleeper would wake late.
        if (!s.fiber->Finished() && s.sleeping && s.wakeUs > m_nowUs) step = std::min(step, s.wakeUs - m_nowUs);
      }
      m_nowUs += step;
      for (SideState& s : m_sides) s.waiting = false;
    }
    next = Other(pick);
  }
}

void Turns::Step(bool bWaiting) {
  ++m_calls;
  m_nowUs += 1 + m_dice.Below(m_settings.callCostUs);
  if (m_calls > m_settings.callBound || m_nowUs / 1000 > m_settings.timeBoundMs) m_bound = true;
  if (m_bound) {
    PassTurn(Pause::Bound);
  } else if (bWaiting) {
    PassTurn(Pause::Waiting);
  } else if (--m_turnLeft == 0) {
    PassTurn(Pause::Turn);
  }
}

void Turns::PassTurn(Pause why) {
  if (!m_inFiber || platform::Fiber::Current() == nullptr) return;
  m_pause = why;
  platform::Fiber::Yield();
  // Resumed after a bound was reached: nothing more may run.
  if (m_bound) platform::Fiber::Yield();
}

void Turns::Polled(bool bGotBytes) {
  if (!m_inFiber) return;
  if (bGotBytes) m_idleRounds = 0;
  Step(!bGotBytes);
}

void Turns::Wrote() {
  if (!m_inFiber) return;
  // The other side may have something to read now.
  State(Other(m_current)).waiting = false;
  m_idleRounds = 0;
  Step(false);
}

void Turns::Called() {
  if (!m_inFiber) return;
  Step(false);
}

std::uint32_t Turns::Now() {
  if (m_inFiber && m_deviceDepth == 0) Step(false);
  return Ticks();
}

// Sleep(0) still gives up the turn: wakeUs equals the present time, so the side can be picked
// again at once.
void Turns::Sleep(std::uint32_t milliseconds) {
  if (!m_inFiber) {
    m_nowUs += std::uint64_t{milliseconds} * 1000;
    return;
  }
  SideState& s = State(m_current);
  s.sleeping = true;
  s.wakeUs = m_nowUs + std::uint64_t{milliseconds} * 1000;
  PassTurn(Pause::Sleeping);
}

}  // namespace simulation
