// Only the kernel's own termios records are visible here (see tty_termios2.h for why).
#include "platform/posix/tty_termios2.h"

#include <sys/ioctl.h>
#include <asm/termbits.h>

#include <cerrno>
#include <cstdlib>

namespace platform::tty {
namespace {

struct StandardRate {
  std::uint32_t rate;
  unsigned code;
};

// The rates that have a code of their own. A driver handles these most reliably, so a rate
// on this list is always set by its code, even where any rate could be given as a number.
constexpr StandardRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The rate a code stands for; 0 for B0 ("hang up") and for codes not on the list.
std::uint32_t RateOfCode(unsigned code) {
  for (const auto& s : kStandardRates) {
    if (s.code == code) return s.rate;
  }
  return 0;
}

// Input rate bits all zero: the input runs at the output rate.
constexpr unsigned kAllRateBits = CBAUD | (CBAUD << IBSHIFT);

}  // namespace

#ifdef TCGETS2
using KernelTermios = struct termios2;
constexpr unsigned long kGetSettings = TCGETS2;
constexpr unsigned long kSetSettings = TCSETS2;
#else
using KernelTermios = struct termios;
constexpr unsigned long kGetSettings = TCGETS;
constexpr unsigned long kSetSettings = TCSETS;
#endif
static_assert(sizeof(KernelTermios) <= sizeof(KernelSettings::bytes));

int SetReadMinimum(int fd, std::uint8_t minimum, KernelSettings& settings) {
  auto* tio = reinterpret_cast<KernelTermios*>(settings.bytes);
  if (!settings.read) {
    *tio = KernelTermios{};
    if (ioctl(fd, kGetSettings, tio) != 0) return errno;
    settings.read = true;
  }
  tio->c_cc[VMIN] = minimum;
  if (ioctl(fd, kSetSettings, tio) == 0) return 0;
  settings.read = false;
  return errno;
}

#ifdef TCGETS2

namespace {

const StandardRate* ExactStandardRate(std::uint32_t rate) {
  for (const auto& s : kStandardRates) {
    if (s.rate == rate) return &s;
  }
  return nullptr;
}

}  // namespace

int SetLineRate(int fd, std::uint32_t rate) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  const StandardRate* standard = ExactStandardRate(rate);
  tio.c_cflag &= ~kAllRateBits;
  tio.c_cflag |= standard ? standard->code : BOTHER;
  tio.c_ispeed = rate;
  tio.c_ospeed = rate;
  if (ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

int GetLineRate(int fd, std::uint32_t& rate) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  const unsigned code = tio.c_cflag & CBAUD;
  rate = code == BOTHER ? tio.c_ospeed : RateOfCode(code);
  return 0;
}

#else  // a kernel without termios2: standard rates only

int SetLineRate(int fd, std::uint32_t rate) {
  const auto distance = [rate](std::uint32_t r) { return r > rate ? r - rate : rate - r; };
  const StandardRate* nearest = &kStandardRates[0];
  for (const auto& s : kStandardRates) {
    if (distance(s.rate) < distance(nearest->rate)) nearest = &s;
  }
  struct termios tio {};
  if (ioctl(fd, TCGETS, &tio) != 0) return errno;
  tio.c_cflag &= ~kAllRateBits;
  tio.c_cflag |= nearest->code;
  if (ioctl(fd, TCSETS, &tio) != 0) return errno;
  return 0;
}

int GetLineRate(int fd, std::uint32_t& rate) {
  struct termios tio {};
  if (ioctl(fd, TCGETS, &tio) != 0) return errno;
  rate = RateOfCode(tio.c_cflag & CBAUD);
  return 0;
}

#endif

}  // namespace platform::tty
