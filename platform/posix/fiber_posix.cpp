// Fibers on Boost.Context's stack switch (make_fcontext / jump_fcontext): a switch saves and
// restores the callee-saved registers and the stack pointer, and nothing else. The C library's
// swapcontext, used here before, also saves and restores the signal mask with a system call on
// every switch; in the simulation that was 99 % of all system calls (560,793 of 564,428 for
// 200 runs) and most of a run's time. Nothing here changes the signal mask, so nothing is lost.
#include "platform/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <boost/context/detail/fcontext.hpp>
#include <cstdint>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define KESTREL_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTREL_FIBER_ASAN 1
#endif
#endif

#ifdef KESTREL_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#include <cxxabi.h>
#include <cstring>

namespace platform {
namespace {

namespace ctx = boost::context::detail;

// The C++ run time keeps, per thread, the exceptions being handled and the count of those in
// flight (the Itanium ABI's __cxa_eh_globals: a pointer and an unsigned count). Fibers share
// the thread, so each keeps its own copy and puts it in place while it runs; otherwise a
// fiber that yields inside a catch block would see the other fiber's exceptions.
struct ExceptionState {
  void* caughtExceptions = nullptr;
  unsigned int uncaughtExceptions = 0;
};

void SwapExceptionState(ExceptionState& saved) {
  void* globals = abi::__cxa_get_globals();
  ExceptionState running;
  std::memcpy(&running, globals, sizeof running);
  std::memcpy(globals, &saved, sizeof saved);
  saved = running;
}

}  // namespace

struct Fiber::State {
  ctx::fcontext_t context = nullptr;  // where the fiber goes on when resumed
  ctx::fcontext_t caller = nullptr;   // where the fiber returns to when it yields
  void* mapping = nullptr;
  std::size_t mappingBytes = 0;
  char* stack = nullptr;
  std::size_t stackBytes = 0;
  std::function<void()> body;
  std::exception_ptr thrown;
  bool finished = true;
  // While the fiber runs: its caller's exception state; while it waits: its own.
  ExceptionState exceptions;
  // What AddressSanitizer is told about the stacks it switches between.
  void* callerFakeStack = nullptr;
  void* fiberFakeStack = nullptr;
  const void* callerStack = nullptr;
  std::size_t callerStackBytes = 0;
};

namespace {

thread_local Fiber* g_current = nullptr;

void BeginSwitch([[maybe_unused]] void** fakeStack, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] std::size_t size) {
#ifdef KESTREL_FIBER_ASAN
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#endif
}

void EndSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** bottom,
               [[maybe_unused]] std::size_t* size) {
#ifdef KESTREL_FIBER_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
#endif
}

// The fiber's first frame. `from.fctx` is the resumer, `from.data` the fiber's state. It never
// returns: its last jump goes back to the resumer for good.
void Trampoline(ctx::transfer_t from) {
  auto* state = static_cast<Fiber::State*>(from.data);
  state->caller = from.fctx;
  EndSwitch(nullptr, &state->callerStack, &state->callerStackBytes);
  try {
    state->body();
  } catch (...) {
    state->thrown = std::current_exception();
  }
  state->finished = true;
  // This stack is left for good (a null fake stack tells the sanitizer so).
  BeginSwitch(nullptr, state->callerStack, state->callerStackBytes);
  ctx::jump_fcontext(state->caller, nullptr);
}

}  // namespace

Fiber::Fiber(std::size_t stackBytes) : m_state(std::make_unique<State>()) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t usable = (stackBytes + page - 1) / page * page;
  void* mapping = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::runtime_error("no memory for a fiber's stack");
  // The lowest page stays inaccessible: a stack that overflows faults at once.
  mprotect(mapping, page, PROT_NONE);
  m_state->mapping = mapping;
  m_state->mappingBytes = usable + page;
  m_state->stack = static_cast<char*>(mapping) + page;
  m_state->stackBytes = usable;
}

Fiber::~Fiber() { munmap(m_state->mapping, m_state->mappingBytes); }

void Fiber::Start(std::function<void()> body) {
  if (!m_state->finished) throw std::logic_error("a fiber is started again in the middle of its body");
  State& s = *m_state;
  s.body = std::move(body);
  s.thrown = nullptr;
  s.finished = false;
  // The stack grows down from its top.
  s.context = ctx::make_fcontext(s.stack + s.stackBytes, s.stackBytes, &Trampoline);
}

void Fiber::Resume() {
  if (g_current != nullptr) throw std::logic_error("a fiber is resumed from inside a fiber");
  State& s = *m_state;
  if (s.finished) return;
  g_current = this;
  SwapExceptionState(s.exceptions);
  BeginSwitch(&s.callerFakeStack, s.stack, s.stackBytes);
  const ctx::transfer_t back = ctx::jump_fcontext(s.context, &s);
  EndSwitch(s.callerFakeStack, nullptr, nullptr);
  s.context = back.fctx;  // where it yielded (of no use once it has finished)
  SwapExceptionState(s.exceptions);
  g_current = nullptr;
}

void Fiber::Yield() {
  Fiber* self = g_current;
  if (self == nullptr) return;  // the thread's own flow has nobody to yield to
  State& s = *self->m_state;
  BeginSwitch(&s.fiberFakeStack, s.callerStack, s.callerStackBytes);
  const ctx::transfer_t resumed = ctx::jump_fcontext(s.caller, nullptr);
  EndSwitch(s.fiberFakeStack, &s.callerStack, &s.callerStackBytes);
  s.caller = resumed.fctx;  // the resumer's place this time
}

Fiber* Fiber::Current() { return g_current; }

bool Fiber::Finished() const { return m_state->finished; }

std::exception_ptr Fiber::Thrown() const { return m_state->thrown; }

}  // namespace platform
