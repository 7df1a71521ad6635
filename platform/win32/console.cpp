// The console on Windows: a console window, not a file, a pipe or the NUL device.
#include <io.h>

#include <cstdio>

#include "platform/win32/win32_api.h"

namespace platform {
namespace {

int Descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return _fileno(stdin);
    case StandardStream::Output: return _fileno(stdout);
    case StandardStream::Error: return _fileno(stderr);
  }
  return -1;
}

::HANDLE Handle(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error: return ::GetStdHandle(STD_ERROR_HANDLE);
  }
  return nullptr;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  const int fd = Descriptor(stream);
  // _isatty says yes for any character device, the NUL device included; only a console
  // also answers GetConsoleMode.
  if (fd < 0 || ::_isatty(fd) == 0) return false;
  ::DWORD mode = 0;
  return ::GetConsoleMode(Handle(stream), &mode) != 0;
}

int TerminalColumns(StandardStream stream) {
  if (!IsTerminal(stream)) return 0;
  // Only an output handle has a screen buffer to ask: console input says 0.
  ::CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(Handle(stream), &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 0;
}

}  // namespace platform
