// The tick counter on Windows: the multimedia timer's millisecond count, which is 32 bits
// wide and wraps exactly as the program expects, and the system's Sleep.
#include "platform/win32/win32_api.h"

namespace platform {
namespace {

class MultimediaClock final : public ClockSource {
public:
  // The scheduler's tick is 15.6 ms by default: a Sleep(1) in a polling loop would last that
  // long, and so would the steps of timeGetTime. One millisecond is asked for as long as the
  // clock exists (the system gives the request back when the process ends).
  MultimediaClock() : m_bFinePeriod(::timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~MultimediaClock() override {
    if (m_bFinePeriod) ::timeEndPeriod(1);
  }
  MultimediaClock(const MultimediaClock&) = delete;
  MultimediaClock& operator=(const MultimediaClock&) = delete;

  std::uint32_t Now() override { return static_cast<std::uint32_t>(::timeGetTime()); }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(static_cast<::DWORD>(milliseconds)); }

private:
  bool m_bFinePeriod;
};

}  // namespace

ClockSource& NativeClock() {
  static MultimediaClock clock;
  return clock;
}

}  // namespace platform
