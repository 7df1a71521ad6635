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

namespace {

// The visible window of the console's screen buffer; empty when there is none. Only an
// output handle has a screen buffer to ask: console input says nothing.
::SMALL_RECT ConsoleWindow(StandardStream stream) {
  ::CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!IsTerminal(stream) || !::GetConsoleScreenBufferInfo(Handle(stream), &info)) return ::SMALL_RECT{0, 0, -1, -1};
  return info.srWindow;
}

}  // namespace

int TerminalColumns(StandardStream stream) {
  const ::SMALL_RECT window = ConsoleWindow(stream);
  return window.Right >= window.Left ? window.Right - window.Left + 1 : 0;
}

int TerminalRows(StandardStream stream) {
  const ::SMALL_RECT window = ConsoleWindow(stream);
  return window.Bottom >= window.Top ? window.Bottom - window.Top + 1 : 0;
}

// A standard handle that is missing stays missing: files and ports are opened as handles of
// their own, never under the number of a standard stream.
bool MakeStandardDescriptorsSafe() { return true; }

}  // namespace platform
