// A serial port on a tty: a real serial device or a pseudo-terminal, driven through termios.
//
// The port behaves as a Win32 serial port opened for synchronous use: reads return at once
// with what has arrived, writes are bounded by the write time-outs, and the line is always
// raw (no echo, no line editing, no character translation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/comm.h"
#include "platform/posix/tty_termios2.h"

namespace platform {

class TtyDevice final : public CommDevice {
public:
  // Takes over `fd`, an open non-blocking tty. `exclusive`: the device holds the advisory
  // lock and the exclusive mode of the tty and gives them back when it closes.
  TtyDevice(int fd, std::string label, bool exclusive);
  ~TtyDevice() override;
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  bool GetState(DCB& dcb) override;
  bool SetState(const DCB& dcb) override;
  bool GetTimeouts(COMMTIMEOUTS& timeouts) override;
  bool SetTimeouts(const COMMTIMEOUTS& timeouts) override;
  bool ClearError(DWORD& errors, COMSTAT& stat) override;
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override;
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override;
  bool Close() override;
  // Sleeps in poll() on the line and on the window system's descriptor, if any.
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override;

  // The descriptor, or -1 once the device is closed.
  int Descriptor() const { return fd_; }
  // What the device is (the device path, or what the adopter called it).
  const std::string& Label() const { return label_; }

private:
  // Whether the other end of the line is gone for good (hang-up).
  bool PeerGone() const;
  // Sets the line's VMIN (how many bytes make it readable to poll()); false when it failed.
  bool SetReadMinimum(DWORD minimum);
  // How long a wait for `bytesAwaited` more bytes may sleep without looking at the line
  // (0: it looks, with VMIN).
  DWORD GatheringSleepMs(DWORD capMs, DWORD bytesAwaited) const;
  // Sleeps, woken early only by a window event.
  void SleepThroughPieces(DWORD sleepMs, DWORD bytesAwaited);
  // The first count after such a sleep read `bytes`: how fast the line delivers.
  void JudgeRateAfterSleep(std::size_t bytes);

  int fd_;
  std::string label_;
  bool exclusive_;
  // Whether an idle wait may sleep until a count of bytes has arrived (not on a master).
  bool gathers_;
  // VMIN is one byte (cc_t); a packet's rest is gathered in pieces of at most this many.
  static constexpr DWORD kMostGathered = 255;
  // The line's settings as last read, for the changes of VMIN alone (a SetState drops them).
  tty::KernelSettings line_;
  // The last wait slept this long without looking at the line (0: it did not sleep), while
  // this many bytes were awaited.
  DWORD sleptMs_ = 0;
  DWORD awaitedInSleep_ = 0;
  // The most bytes a second the line has been seen to deliver through a sleep.
  std::uint64_t seenBytesPerSecond_ = 0;
  // A whole rest came within a sleep: the line outruns what it was taken for; no more sleeps.
  bool lineOutrunsItsRate_ = false;
  // The last wait's poll() found the line readable, so its intake has just been moved into
  // the input queue: the count that follows need not look again.
  bool intakeJustMoved_ = false;
  // Bytes a count has read from the line and the next reads hand out (ahead_[taken_..kept_)).
  std::uint8_t ahead_[4096];
  std::size_t taken_ = 0;
  std::size_t kept_ = 0;
  // The read that filled ahead_ took all the line had.
  bool drained_ = false;
  // Counts that may still answer "nothing" from the last look without looking again: one
  // after a look that found nothing; after the read that empties a queue that drained the
  // line, two (the purge or first pass after it, and the idle pass's second count).
  static constexpr int kAnswersFromADrainingRead = 2;
  int emptyAnswers_ = 0;
  DCB shadow_;  // the settings as last given; the line itself answers for its own fields
  COMMTIMEOUTS timeouts_{};
};

// Puts a port on a tty descriptor that is already open (a pseudo-terminal master, ...). The
// device owns the descriptor from now on; it makes it non-blocking and takes no locks.
std::unique_ptr<CommDevice> AdoptTtyDescriptor(int fd, std::string label);

// Whether the rate a driver reports for a line is close enough to the rate asked for. Linux
// never refuses a rate: some drivers quietly round an odd rate to another one (11520 bit/s
// to 14400 or 9600), which the device at the other end cannot understand.
bool LineRateAccepted(DWORD asked, DWORD actual);

}  // namespace platform
