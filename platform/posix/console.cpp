/*
 * Turns the standard streams into descriptor numbers to ask whether they are terminals and how
 * large, and sees to it that descriptors 0 to 2 are open.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int Descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return STDIN_FILENO;
    case StandardStream::Output: return STDOUT_FILENO;
    case StandardStream::Error: return STDERR_FILENO;
  }
  return -1;
}

// All zeros when the stream is no terminal or the query fails, so 0 columns or rows means the size
// is unknown.
winsize TerminalSize(StandardStream stream) {
  const int fd = Descriptor(stream);
  winsize size{};
  if (isatty(fd) != 1 || ioctl(fd, TIOCGWINSZ, &size) != 0) return winsize{};
  return size;
}

}  // namespace

bool MakeStandardDescriptorsSafe() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // A closed number left free would go to the next file opened, which could then receive output
    // meant for the stream.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: the ones below it are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) == 1; }

int TerminalColumns(StandardStream stream) { return TerminalSize(stream).ws_col; }

int TerminalRows(StandardStream stream) { return TerminalSize(stream).ws_row; }

}  // namespace platform
