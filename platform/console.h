// The console a command-line front end runs in: whether a person is there to type and to
// watch, and how wide the terminal is.
#pragma once

namespace platform {

enum class StandardStream { Input, Output, Error };

// Opens the null device on each of the standard descriptors that is closed (a program started
// with `>&-`), before the program opens anything else: otherwise the first file or port it
// opens takes that number, and what it prints goes into that file or onto that line. Call it
// first thing in main. False when a closed one could not be filled (nothing else is opened
// then either). Windows keeps its standard handles apart from every other: nothing to do.
bool MakeStandardDescriptorsSafe();

// Whether the stream is a terminal (not a file, a pipe or /dev/null).
bool IsTerminal(StandardStream stream);

// The width in columns of the terminal the stream is on; 0 when it is no terminal or the
// terminal does not say.
int TerminalColumns(StandardStream stream);
// Its height in lines; 0 when it is no terminal or the terminal does not say.
int TerminalRows(StandardStream stream);

}  // namespace platform
