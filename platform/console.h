// The console a command-line front end runs in: whether a person is there to type and to
// watch, and how wide the terminal is.
#pragma once

namespace platform {

enum class StandardStream { Input, Output, Error };

// Whether the stream is a terminal (not a file, a pipe or /dev/null).
bool IsTerminal(StandardStream stream);

// The width in columns of the terminal the stream is on; 0 when it is no terminal or the
// terminal does not say.
int TerminalColumns(StandardStream stream);
// Its height in lines; 0 when it is no terminal or the terminal does not say.
int TerminalRows(StandardStream stream);

}  // namespace platform
