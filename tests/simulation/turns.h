// Two sides of one simulated update, the program and the scanner, each polling in loops of
// its own, run in one thread on fibers that take turns: a side runs until it looks at an
// empty line, sleeps, or has made as many platform calls as its turn allows, and then the
// other side runs. Time is virtual: a platform call costs a little of it, and when both sides
// only wait, a step of it passes at once. Turn lengths, call costs and idle steps are drawn
// from the run's seed, so a seed is one exact, replayable order of events.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/fiber.h"
#include "tools/kestrel-sim/faulty_line.h"

namespace simulation {

enum class Side : int { Program = 0, Scanner = 1 };

struct TurnSettings {
  std::uint64_t seed = 1;
  std::uint32_t startTick = 0;          // the tick counter when the run starts
  std::uint32_t longestTurn = 8;        // most platform calls in one turn (each turn draws 1 to this)
  std::uint32_t callCostUs = 20;        // a platform call costs 1 to this many microseconds
  // When both sides only wait, time passes at once: 1 to this many microseconds at first,
  // the bound doubling with every further idle round, up to maxIdleStepUs, until a side has
  // something to do again.
  std::uint32_t idleStepUs = 2000;
  std::uint32_t maxIdleStepUs = 100000;
  std::uint64_t callBound = 40000000;   // more platform calls than this: the run hangs
  std::uint64_t timeBoundMs = 3600000;  // more virtual time than this: the run hangs
};

class Turns final : public platform::ClockSource {
public:
  explicit Turns(const TurnSettings& settings);
  ~Turns() override;
  Turns(const Turns&) = delete;
  Turns& operator=(const Turns&) = delete;

  enum class End { Finished, Hung };
  // Runs both bodies to their ends. Hung: the bound was reached with a body still running;
  // its fiber is left where it stopped (its stack and what lives on it are abandoned).
  End Run(std::function<void()> program, std::function<void()> scanner);

  // What a side's port reports, from its outermost device call. Each is one platform call.
  void Polled(bool bGotBytes);  // it looked at its input: something there or not
  void Wrote();                 // it put bytes on the line
  void Called();                // any other call (settings, open, close, the message pump)

  // Marks a device call in progress: clock readings by the line's own layers inside it cost
  // nothing and never pass the turn (sleeping still does).
  class InDevice {
  public:
    explicit InDevice(Turns& turns) : m_turns(turns) { ++m_turns.m_deviceDepth; }
    ~InDevice() { --m_turns.m_deviceDepth; }
    InDevice(const InDevice&) = delete;
    InDevice& operator=(const InDevice&) = delete;

  private:
    Turns& m_turns;
  };

  // ClockSource.
  std::uint32_t Now() override;
  void Sleep(std::uint32_t milliseconds) override;

  // The side running now (the program when neither runs).
  Side Current() const { return m_current; }
  std::uint64_t Calls() const { return m_calls; }
  std::uint64_t Switches() const { return m_switches; }
  std::uint64_t ElapsedUs() const { return m_nowUs; }
  std::uint32_t Ticks() const;
  // What a side's body threw (nothing when it returned).
  std::exception_ptr Thrown(Side side) const;

private:
  enum class Pause { None, Turn, Waiting, Sleeping, Bound };
  struct SideState {
    std::unique_ptr<platform::Fiber> fiber;
    bool waiting = false;
    bool sleeping = false;
    std::uint64_t wakeUs = 0;
  };

  // A platform call of the running side: costs time, counts against the turn and the bound.
  // A side that only waits passes the turn at once.
  void Step(bool bWaiting);
  // Hands the turn back to the scheduler.
  void PassTurn(Pause why);
  bool Runnable(const SideState& s) const;
  SideState& State(Side side) { return m_sides[static_cast<int>(side)]; }

  TurnSettings m_settings;
  kestrel_sim::FaultDice m_dice;
  platform::ClockSource* m_previous;
  SideState m_sides[2];
  Side m_current = Side::Program;
  bool m_inFiber = false;
  std::uint64_t m_nowUs = 0;
  std::uint32_t m_turnLeft = 0;
  std::uint32_t m_idleRounds = 0;
  int m_deviceDepth = 0;
  Pause m_pause = Pause::None;
  bool m_bound = false;
  std::uint64_t m_calls = 0;
  std::uint64_t m_switches = 0;
};

}  // namespace simulation
