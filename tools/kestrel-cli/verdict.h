// How every command ends: exactly one final line that says how it went, and an exit status
// that agrees with it. Both come from one outcome value, as does the outcome of a JSON record
// (report/run_report.h): none of them is ever read back out of another.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrel_cli {

// The exit statuses, one for each outcome a script may want to tell apart. A stop signal
// ends a command with 128 + the signal's number (130 after Ctrl-C), never with these.
constexpr int kExitSuccess = 0;     // completed, up to date
constexpr int kExitFailure = 1;     // failed (and cancelled when no signal is known)
constexpr int kExitUsage = 2;       // a wrong command line
constexpr int kExitNoScanner = 3;   // no scanner answered the version check
constexpr int kExitDeclined = 4;    // the update was not confirmed (answered Cancel)
constexpr int kExitLeftWriting = 5; // the image was delivered; the wait for the scanner's report given up

enum class Outcome {
  Completed,    // the version shown; "Update completed."; a transfer or mapping done
  Failed,       // anything that went wrong and is none of the below
  Cancelled,    // stopped on request (Ctrl-C, SIGTERM, SIGHUP)
  Declined,     // the confirmation answered Cancel: nothing was sent to the scanner
  NoScanner,    // nothing answered the version check as a scanner does: nothing was written
  LeftWriting,  // the image was delivered, and the wait for the scanner's write report given up
  UpToDate,     // the scanner already ran the wanted version, so nothing was written to it (station)
};

// Everything that belongs to one outcome, in one place.
struct OutcomeFacts {
  Outcome outcome;
  const char* name;      // in records and documents: "completed", "no-scanner", ...
  const char* word;      // on the final line: "<what> <word>"
  int exitStatus;
  int severity;          // on several ports the worst one's status is the run's: higher is worse
};

const OutcomeFacts& FactsOf(Outcome outcome);
// Every outcome, in the order of the table above.
const std::vector<OutcomeFacts>& AllOutcomes();
// The outcome of a record's name; nothing when the name is no outcome's.
std::optional<Outcome> OutcomeNamed(const std::string& name);

// Of several outcomes (one per port), the one that decides the run's exit status: the worst
// by a fixed order (left writing, failed, cancelled, no scanner, declined, completed, up to
// date). Completed when there are none.
Outcome WorstOf(const std::vector<Outcome>& outcomes);

// Prints "kestrel-cli: <what> <word>" on stdout and returns the outcome's exit status.
int Verdict(const std::string& what, Outcome outcome);
// The line Verdict prints (without "\n"), and the status it returns (the outcome's).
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
