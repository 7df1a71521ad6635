// How every command ends: exactly one final line that says how it went, and an exit status
// that agrees with it.
#pragma once

#include <string>

namespace kestrel_cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

enum class Outcome { Completed, Failed, Cancelled };

// Prints "kestrel-cli: <what> completed" (or failed, cancelled) on stdout and returns the exit
// status: 0 for completed, 1 otherwise.
int Verdict(const std::string& what, Outcome outcome);

// A note of the tool's own on stdout: "kestrel-cli: <text>".
void Note(const std::string& text);

// `status`, unless what was written to stdout did not all get there (a full disk, a reader
// that went away): then a line on stderr says so, and the status is a failure's.
int WithOutputDelivered(int status);

}  // namespace kestrel_cli
