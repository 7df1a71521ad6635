// Fibers: strands of work on one thread, each on a stack of its own, that take turns only
// when told to. Code that polls in a loop of its own (a sender, a receiver) can run beside
// other such code in one thread, with the order of their steps decided by whoever resumes
// them, and so be replayed exactly.
//
// POSIX only (the deterministic simulation is built from it).
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

class Fiber {
public:
  // A fiber whose body runs on a stack of `stackBytes` (with a guard page below it).
  explicit Fiber(std::size_t stackBytes);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Prepares `body` to run from its start at the next Resume. Only while the fiber is not
  // in the middle of a body.
  void Start(std::function<void()> body);
  // Runs the fiber until it yields or its body returns. From the thread's own flow only,
  // never from inside a fiber.
  void Resume();
  // From inside a running fiber: back to the flow that resumed it.
  static void Yield();
  // The fiber running now; null in the thread's own flow.
  static Fiber* Current();

  // The body has returned (or has not been started).
  bool Finished() const;
  // What the body threw, if anything: an exception never leaves a fiber's stack.
  std::exception_ptr Thrown() const;

  struct State;

private:
  std::unique_ptr<State> m_state;
};

}  // namespace platform
