#include "platform/posix/tty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/input_wait.h"
#include "platform/posix/device_group.h"
#include "platform/posix/port_directory.h"
#include "platform/posix/tty_termios2.h"
#include "platform/serial_devices.h"

namespace platform {
namespace {

// A write that finds the line full waits at most this long before it tries again.
constexpr int kWriteSliceMs = 50;

// How far the rate a driver reports may be from the rate asked for. Both ends of an
// asynchronous line resynchronise on every start bit, so a few percent are harmless.
constexpr std::uint64_t kRateTolerancePercent = 3;

class ScopedFd {
public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

std::string ErrorText(int error) { return std::generic_category().message(error); }

// Raw processing of the line: no echo, no line editing, no signal characters, no translation
// of any byte in either direction, and reads that return at once with what has arrived. The
// character size and parity stay as they are; the caller sets them.
void SetRawProcessing(termios& t) {
  const tcflag_t framing = t.c_cflag & (CSIZE | PARENB | PARODD);
  cfmakeraw(&t);
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD)) | framing;
  t.c_iflag &= ~(IXANY | INPCK);
  // Ignore the modem's carrier line: a missing carrier must neither block nor hang up.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

// A tty fresh from the system may echo and edit lines until the first SetCommState; a
// serial port never does. Framing, rate and flow control are left for SetCommState.
bool PrepareRawLine(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  SetRawProcessing(t);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::optional<tcflag_t> ByteSizeFlags(std::uint8_t byteSize) {
  switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return std::nullopt;
  }
}

std::optional<tcflag_t> ParityFlags(std::uint8_t parity) {
  switch (parity) {
    case NOPARITY: return 0;
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
#ifdef CMSPAR
    case MARKPARITY: return PARENB | CMSPAR | PARODD;
    case SPACEPARITY: return PARENB | CMSPAR;
#endif
    default: return std::nullopt;
  }
}

std::optional<tcflag_t> StopBitFlags(std::uint8_t stopBits) {
  switch (stopBits) {
    case ONESTOPBIT: return 0;
    case TWOSTOPBITS: return CSTOPB;
    default: return std::nullopt;  // 1.5 stop bits: no tty offers them
  }
}

constexpr tcflag_t kParityMask = PARENB | PARODD
#ifdef CMSPAR
                                 | CMSPAR
#endif
    ;

std::uint8_t ByteSizeOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
  }
}

std::uint8_t ParityOf(tcflag_t cflag) {
  if (!(cflag & PARENB)) return NOPARITY;
#ifdef CMSPAR
  if (cflag & CMSPAR) return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
#endif
  return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

// The settings of a pseudo-terminal's master are its slave's, the other program's line: the
// master's reads never change them.
bool IsPseudoTerminalMaster(int fd) {
#ifdef TIOCGPTN
  unsigned int number = 0;
  return ioctl(fd, TIOCGPTN, &number) == 0;
#else
  (void)fd;
  return true;
#endif
}

// Puts the line back as it was before a refused SetCommState (best effort).
void RestoreLine(int fd, const termios& before, std::optional<std::uint32_t> rateBefore) {
  tcsetattr(fd, TCSANOW, &before);
  if (rateBefore) tty::SetLineRate(fd, *rateBefore);
}

}  // namespace

bool LineRateAccepted(DWORD asked, DWORD actual) {
  if (asked == 0 || actual == 0) return false;
  const std::uint64_t difference = asked > actual ? asked - actual : actual - asked;
  return difference * 100 <= std::uint64_t{asked} * kRateTolerancePercent;
}

TtyDevice::TtyDevice(int fd, std::string label, bool exclusive)
    : fd_(fd), label_(std::move(label)), exclusive_(exclusive), gathers_(!IsPseudoTerminalMaster(fd)) {
  shadow_.DCBlength = sizeof(DCB);
  shadow_.fBinary = 1;
  // Linux raises both lines when a serial device is opened.
  shadow_.fDtrControl = DTR_CONTROL_ENABLE;
  shadow_.fRtsControl = RTS_CONTROL_ENABLE;
}

TtyDevice::~TtyDevice() { Close(); }

bool TtyDevice::GetState(DCB& dcb) {
  if (fd_ < 0) return false;
  termios t{};
  std::uint32_t rate = 0;
  if (tcgetattr(fd_, &t) != 0 || tty::GetLineRate(fd_, rate) != 0) return false;
  dcb = shadow_;
  dcb.BaudRate = rate;
  dcb.ByteSize = ByteSizeOf(t.c_cflag);
  dcb.Parity = ParityOf(t.c_cflag);
  dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
  dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
  dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  return true;
}

bool TtyDevice::SetState(const DCB& dcb) {
  if (fd_ < 0) return false;
  line_.read = false;  // the settings change (or are put back): read them again when needed
  const auto size = ByteSizeFlags(dcb.ByteSize);
  const auto parity = ParityFlags(dcb.Parity);
  const auto stop = StopBitFlags(dcb.StopBits);
  if (!size || !parity || !stop || dcb.BaudRate == 0) return false;

  termios before{};
  if (tcgetattr(fd_, &before) != 0) return false;
  std::optional<std::uint32_t> rateBefore;
  if (std::uint32_t r = 0; tty::GetLineRate(fd_, r) == 0) rateBefore = r;

  termios t = before;
  SetRawProcessing(t);
  t.c_cflag &= ~(CSIZE | kParityMask | CSTOPB | CRTSCTS);
  t.c_cflag |= *size | *parity | *stop;
  if (dcb.fOutxCtsFlow) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF);
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  if (dcb.XonChar != 0) t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  if (dcb.XoffChar != 0) t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

  // The C library's settings first: it writes its own idea of the rate, which the exact
  // rate then replaces.
  if (tcsetattr(fd_, TCSANOW, &t) != 0) {
    RestoreLine(fd_, before, rateBefore);
    return false;
  }
  std::uint32_t actual = 0;
  if (tty::SetLineRate(fd_, dcb.BaudRate) != 0 || tty::GetLineRate(fd_, actual) != 0 ||
      !LineRateAccepted(dcb.BaudRate, actual)) {
    RestoreLine(fd_, before, rateBefore);
    return false;
  }

  int lines = 0;
  if (dcb.fDtrControl == DTR_CONTROL_ENABLE) lines |= TIOCM_DTR;
  if (dcb.fRtsControl == RTS_CONTROL_ENABLE) lines |= TIOCM_RTS;
  // A pseudo-terminal or a bare USB device has no modem lines: that is no error.
  if (lines != 0 && ioctl(fd_, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    return false;
  }
  shadow_ = dcb;
  return true;
}

bool TtyDevice::GetTimeouts(COMMTIMEOUTS& timeouts) {
  if (fd_ < 0) return false;
  timeouts = timeouts_;
  return true;
}

bool TtyDevice::SetTimeouts(const COMMTIMEOUTS& timeouts) {
  if (fd_ < 0) return false;
  timeouts_ = timeouts;
  return true;
}

bool TtyDevice::ClearError(DWORD& errors, COMSTAT& stat) {
  if (fd_ < 0) return false;
  errors = 0;
  stat = COMSTAT{};
  // cbOutQue stays 0: nothing reads it, and the count runs at every pass of every wait, so a
  // system call more for it would be one more per piece the line delivers.
  if (taken_ < kept_) {
    stat.cbInQue = static_cast<DWORD>(kept_ - taken_);
    return true;
  }
  // A count that follows a look that found the line empty (a read that drained it, or a
  // look with poll() that saw nothing), with nothing written or waited for since, answers
  // from that look: the idle pass of a wait counts twice before it blocks, microseconds
  // apart, and the wait that follows looks at the line anyway, returning at once if a byte
  // came meanwhile. Only a few counts do so; then a count looks again.
  if (emptyAnswers_ > 0) {
    --emptyAnswers_;
    return true;
  }
  // Bytes the other end has written reach the input queue only when the kernel has moved
  // them from the tty's intake, which it does later, on a worker thread of its own; on a
  // busy machine that is milliseconds later, and every packet and every ACK would wait for
  // it. A look with poll() moves them at once, and so does a read(). Right after a wait that
  // saw the line readable that look has just been made; otherwise the look comes first, and
  // a line that is neither readable nor hung up has nothing waiting.
  if (!std::exchange(intakeJustMoved_, false)) {
    pollfd intake{fd_, POLLIN, 0};
    if (poll(&intake, 1, 0) == 0) {
      emptyAnswers_ = 1;
      sleptMs_ = 0;  // nothing came in the sleep: nothing to judge the line by
      return true;
    }
  }
  // Something is there (or the line is gone): the bytes are read at once into the device's
  // own queue, and the count says how many that is; the read that follows takes them from
  // there. One system call for the count and the read together, instead of two.
  for (;;) {
    const ssize_t n = ::read(fd_, ahead_, sizeof ahead_);
    if (n > 0) {
      taken_ = 0;
      kept_ = static_cast<std::size_t>(n);
      JudgeRateAfterSleep(kept_);
      // Less than the queue holds: the line was drained, and the counts after the read that
      // empties this queue may answer from it.
      drained_ = kept_ < sizeof ahead_;
      stat.cbInQue = static_cast<DWORD>(kept_);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    break;
  }
  // Nothing to read after all. A line whose other end has hung up reads as empty too, and
  // must not look like a quiet line for ever: the count fails (EIO) then.
  int waiting = 0;
  if (ioctl(fd_, FIONREAD, &waiting) != 0) return false;
  stat.cbInQue = static_cast<DWORD>(std::max(waiting, 0));
  return true;
}

bool TtyDevice::PeerGone() const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TtyDevice::Read(std::uint8_t* buffer, DWORD size, DWORD& read) {
  read = 0;
  emptyAnswers_ = 0;
  if (fd_ < 0) return false;
  if (taken_ < kept_) {
    // What the count fetched comes first; a read for more than that gets only that, as a
    // read of what has already arrived may.
    const std::size_t n = std::min<std::size_t>(size, kept_ - taken_);
    std::memcpy(buffer, ahead_ + taken_, n);
    taken_ += n;
    read = static_cast<DWORD>(n);
    if (taken_ == kept_) {
      taken_ = kept_ = 0;
      if (drained_) emptyAnswers_ = kAnswersFromADrainingRead;
    }
    return true;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) {
      read = static_cast<DWORD>(n);
      return true;
    }
    if (n == 0) {
      // Nothing waiting reads as 0 bytes; so does a line whose other end has hung up,
      // which must not look like a quiet line for ever.
      return !PeerGone();
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

void TtyDevice::WaitForInput(DWORD capMs, DWORD bytesAwaited) {
  emptyAnswers_ = 0;
  sleptMs_ = 0;
  if (fd_ < 0 || WindowEventPending() || taken_ < kept_) return;
  // A packet being collected needs many bytes, and the line delivers them a few at a time
  // (a USB adapter's frame, a millisecond's worth): waking for each piece cost most of a
  // receiver's processor time. Two ways to wake less. Where the rest takes a while at the
  // line's rate, the wait sleeps through the pieces without looking at the line at all (the
  // kernel wakes a process that looks at every piece, even one that goes back to sleep).
  if (gathers_ && bytesAwaited > 1) {
    if (const DWORD sleepMs = GatheringSleepMs(capMs, bytesAwaited); sleepMs > 0) {
      SleepThroughPieces(sleepMs, bytesAwaited);
      return;
    }
  }
  // Else (the last few bytes of a packet, or a line faster than its rate), with VMIN raised,
  // poll() says the line is readable only once the rest is in; VMIN goes back to 0 right
  // after, so that every count and read sees every byte as before.
  const bool gather = gathers_ && bytesAwaited > 1 && SetReadMinimum(std::min<DWORD>(bytesAwaited, kMostGathered));
  // A byte makes the line readable at once (and the count that follows sees it: the look
  // with poll() is what moves it into the input queue). A hang-up ends the wait too, so
  // the next count reports the line gone. A signal ends it early, which is harmless.
  pollfd watched[2] = {{fd_, POLLIN, 0}, {WindowEventDescriptor(), POLLIN, 0}};
  const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
  const int ready = poll(watched, count, static_cast<int>(std::min<DWORD>(capMs, 1000000)));
  // Woken before the count by the cap (or a window event), the look was made with the
  // raised minimum: bytes short of it were not moved into the queue, so the count looks again.
  intakeJustMoved_ = ready > 0 && (watched[0].revents & POLLIN) != 0;
  if (gather) SetReadMinimum(0);
}

DWORD TtyDevice::GatheringSleepMs(DWORD capMs, DWORD bytesAwaited) const {
  if (lineOutrunsItsRate_ || capMs == 0) return 0;
  // Bytes a second: as fast as the line has been seen to deliver, and never taken for slower
  // than its rate (ten bits a byte: start, eight data bits, stop).
  const std::uint64_t bytesPerSecond = std::max<std::uint64_t>(seenBytesPerSecond_, shadow_.BaudRate / 10);
  if (bytesPerSecond == 0) return 0;
  // Only a rest that takes longer than the whole wait is slept through, the wait's length
  // at a time: a sleep that ends before the rest is due cannot make the packet late, and what
  // came in it tells how fast the line really is. The last stretch, due within the wait, is
  // waited for with VMIN, which ends the wait the moment it is in.
  const std::uint64_t comingMs = std::uint64_t{bytesAwaited} * 1000 / bytesPerSecond;
  return comingMs > capMs ? capMs : 0;
}

void TtyDevice::SleepThroughPieces(DWORD sleepMs, DWORD bytesAwaited) {
  // A window event still ends the sleep (the desktop program stays responsive); the line
  // does not. A hang-up is seen by the count after it, at most the cap later.
  pollfd window{WindowEventDescriptor(), POLLIN, 0};
  poll(&window, window.fd >= 0 ? 1 : 0, static_cast<int>(sleepMs));
  intakeJustMoved_ = false;
  sleptMs_ = sleepMs;
  awaitedInSleep_ = bytesAwaited;
}

void TtyDevice::JudgeRateAfterSleep(std::size_t bytes) {
  const DWORD sleptMs = std::exchange(sleptMs_, 0);
  if (sleptMs == 0) return;
  if (bytes >= awaitedInSleep_) {
    // The whole rest came within a sleep that was to end before it: the line delivers faster
    // than it was taken for (a USB virtual COM port, whose rate is only a setting; a
    // pseudo-terminal), by how much cannot be told, and it is waited on with VMIN from now on.
    lineOutrunsItsRate_ = true;
    return;
  }
  seenBytesPerSecond_ = std::max<std::uint64_t>(seenBytesPerSecond_, std::uint64_t{bytes} * 1000 / sleptMs);
}

bool TtyDevice::SetReadMinimum(DWORD minimum) {
  return tty::SetReadMinimum(fd_, static_cast<std::uint8_t>(minimum), line_) == 0;
}

bool TtyDevice::Write(const std::uint8_t* data, DWORD size, DWORD& written) {
  written = 0;
  emptyAnswers_ = 0;
  if (fd_ < 0) return false;
  using Clock = std::chrono::steady_clock;
  const bool bounded =
      timeouts_.WriteTotalTimeoutMultiplier != 0 || timeouts_.WriteTotalTimeoutConstant != 0;
  const std::uint64_t limitMs = std::uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * size +
                                timeouts_.WriteTotalTimeoutConstant;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);

  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n > 0) {
      written += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;  // EIO: hung up

    // The line takes nothing more for now. Wait a short slice and try again whatever poll
    // says: on a pseudo-terminal it can report "not writable" when a write would succeed.
    int sliceMs = kWriteSliceMs;
    if (bounded) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;  // time is up: the bytes written so far are the result
      sliceMs = static_cast<int>(std::min<std::int64_t>(left, kWriteSliceMs));
    }
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, sliceMs);
  }
  return true;
}

bool TtyDevice::Close() {
  if (fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  if (exclusive_) {
    // The exclusive mode belongs to the tty, not to this descriptor, and a pseudo-terminal
    // lives on after this close: left set, it would keep every later opener out.
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
  }
  // Linux releases the descriptor even when close reports an error, so it is never closed
  // twice; the error still tells the caller that buffered output may be lost.
  return ::close(fd) == 0 || errno == EINTR;
}

std::unique_ptr<CommDevice> AdoptTtyDescriptor(int fd, std::string label) {
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return std::make_unique<TtyDevice>(fd, std::move(label), false);
}

std::unique_ptr<CommDevice> OpenNativeDevice(const std::wstring& portName,
                                             OpenFailureInfo& failure) {
  const std::wstring path = portName;  // the caller may pass failure.path itself
  failure = OpenFailureInfo{};
  failure.path = path;
  const auto fail = [&failure](OpenFailure reason, std::string detail) {
    failure.reason = reason;
    failure.detail = std::move(detail);
    return std::unique_ptr<CommDevice>();
  };

  const std::optional<std::string> name = PortFileName(path);
  if (!name) return fail(OpenFailure::NotMapped, "not a port name");
  const std::string dir = PortDirectory();

  // Every look-up below is relative to the port directory and takes exactly one name: the
  // entry of that name, and wherever its link leads, is the only thing that can be opened.
  const ScopedFd dirFd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    return fail(missing ? OpenFailure::NotMapped : OpenFailure::Other,
                dir + ": " + ErrorText(error));
  }
  failure.device = PortEntryTarget(dir, *name);

  // Only a character device is opened at all: opening anything else can have effects of
  // its own (a FIFO, ...), and is no serial port anyway.
  struct stat st {};
  if (fstatat(dirFd.get(), name->c_str(), &st, 0) != 0) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    // A link whose device is unplugged still tells which device that was; no entry at all
    // tells nothing.
    if (fstatat(dirFd.get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      failure.device.clear();
    }
    return fail(missing ? OpenFailure::NotMapped : OpenFailure::Other, ErrorText(error));
  }
  if (!S_ISCHR(st.st_mode)) return fail(OpenFailure::NotSerial, "not a character device");
  // The link may have been pointed elsewhere since it was mapped (at /dev/tty, a console):
  // what it leads to now must be a serial device, or the program would write into a person's
  // terminal and leave it raw.
  if (const DeviceCheckResult check = CheckCharacterDevice(st.st_rdev); check.check != DeviceCheck::Serial) {
    return fail(OpenFailure::NotSerial, check.detail);
  }

  int raw = -1;
  do {
    raw = openat(dirFd.get(), name->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    const int error = errno;
    switch (error) {
      case EBUSY: return fail(OpenFailure::Busy, "in exclusive use by another program");
      case EACCES:
      case EPERM: return fail(OpenFailure::Permission, GroupThatMayOpen(st));
      case ENOENT:
      case ENXIO:
      case ENODEV: return fail(OpenFailure::NotMapped, ErrorText(error));
      default: return fail(OpenFailure::Other, ErrorText(error));
    }
  }
  ScopedFd fd(raw);
  // The same check on what was opened: the link may have changed in between.
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0 || !S_ISCHR(opened.st_mode) || !isatty(fd.get())) {
    return fail(OpenFailure::NotSerial, "not a terminal device");
  }
  if (opened.st_rdev != st.st_rdev) {
    if (const DeviceCheckResult check = CheckCharacterDevice(opened.st_rdev); check.check != DeviceCheck::Serial) {
      return fail(OpenFailure::NotSerial, check.detail);
    }
  }

  // Two locks, because neither is enough alone: the advisory lock binds every program that
  // asks for it (ours, and others that lock serial ports this way), root included; the
  // exclusive mode of the tty also keeps out programs that never ask, but root passes it.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) return fail(OpenFailure::Busy, "locked by another program");
    return fail(OpenFailure::Other, ErrorText(error));
  }
  if (ioctl(fd.get(), TIOCEXCL) != 0) return fail(OpenFailure::Other, ErrorText(errno));

  // From here on the device owns the descriptor and gives both locks back when it goes.
  auto device = std::make_unique<TtyDevice>(fd.release(), failure.device, true);
  if (!PrepareRawLine(device->Descriptor())) {
    return fail(OpenFailure::Settings, ErrorText(errno));
  }
  return device;
}

}  // namespace platform
