// How every command ends: exactly one final line that says how it went, and an exit status
// that agrees with it.
#pragma once

#include <string>

namespace kestrel_cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A stop came while the scanner was writing the image it had received whole: the update was
// not cancelled, only the wait for the scanner's report was given up.
constexpr int kExitLeftWriting = 5;

enum class Outcome {
  Completed,
  Failed,
  Cancelled,
  // Stopped while the scanner writes its memory: the image was delivered and acknowledged,
  // and the scanner goes on writing it; it must not be unplugged.
  LeftWriting,
};

// Prints "kestrel-cli: <what> completed" (or failed, cancelled, left writing with what that
// means for the scanner) on stdout and returns the exit status: 0 for completed, 5 for left
// writing, 1 otherwise.
int Verdict(const std::string& what, Outcome outcome);
// The line Verdict prints (without "\n"), and the status it returns.
std::string VerdictLine(const std::string& what, Outcome outcome);
int ExitStatusFor(Outcome outcome);

// What "left writing" says, after the subject.
inline constexpr const char* kLeftWritingWords =
    "left writing: the scanner has the whole image and is writing it; do not unplug it until it is done "
    "(only the wait for its report was given up)";

// A note of the tool's own on stdout: "kestrel-cli: <text>".
void Note(const std::string& text);

// `status`, unless what was written to stdout did not all get there (a full disk, a reader
// that went away): then a line on stderr says so, and the status is a failure's.
int WithOutputDelivered(int status);

}  // namespace kestrel_cli
