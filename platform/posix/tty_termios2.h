// The line rate of a tty, set and read as a number of bits per second.
//
// The C library's termios knows only a fixed list of rates; the scanner's 11520 bit/s is not
// on it. Linux takes any rate through its own termios2 record, whose header cannot be
// combined with <termios.h>. So this pair of functions lives in a file of its own, and its
// interface uses neither header: callers do their <termios.h> work first and set the rate
// with these afterwards.
#pragma once

#include <cstdint>

namespace platform::tty {

// Sets the output and input rate of the line on `fd` to `rate` bit/s and leaves every other
// setting as it is. Where the system takes no custom rates, the nearest standard rate is set
// instead; read the rate back to learn what the driver made of it.
// Returns 0, or the errno of the call that failed.
int SetLineRate(int fd, std::uint32_t rate);

// The output rate the driver reports for the line on `fd`. Returns 0, or an errno.
int GetLineRate(int fd, std::uint32_t& rate);

// The kernel's settings of a line, kept by the caller between changes of VMIN alone.
struct KernelSettings {
  bool read = false;  // the bytes below hold the settings as last read or written
  alignas(8) unsigned char bytes[64];
};

// Sets VMIN (how many bytes make the line readable to poll()) on the line on `fd` and leaves
// every other setting as `settings` holds it, reading them first when it holds none: one
// system call a change, where the C library's tcsetattr makes three (it reads the settings
// before and after it writes them). Drop `settings` (read = false) whenever the line's other
// settings change. Returns 0, or an errno (and `settings` is dropped).
int SetReadMinimum(int fd, std::uint8_t minimum, KernelSettings& settings);

}  // namespace platform::tty
