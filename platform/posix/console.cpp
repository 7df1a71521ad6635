#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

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

winsize TerminalSize(StandardStream stream) {
  const int fd = Descriptor(stream);
  winsize size{};
  if (isatty(fd) != 1 || ioctl(fd, TIOCGWINSZ, &size) != 0) return winsize{};
  return size;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) == 1; }

int TerminalColumns(StandardStream stream) { return TerminalSize(stream).ws_col; }

int TerminalRows(StandardStream stream) { return TerminalSize(stream).ws_row; }

}  // namespace platform
