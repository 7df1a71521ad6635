#include "tools/kestrel-cli/verdict.h"

#include <iostream>

namespace kestrel_cli {

std::string VerdictLine(const std::string& what, Outcome outcome) {
  switch (outcome) {
    case Outcome::Completed: return "kestrel-cli: " + what + " completed";
    case Outcome::Failed: return "kestrel-cli: " + what + " failed";
    case Outcome::Cancelled: return "kestrel-cli: " + what + " cancelled";
    case Outcome::LeftWriting:
      return "kestrel-cli: " + what + " " + kLeftWritingWords;
  }
  return {};
}

int ExitStatusFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::Completed: return kExitSuccess;
    case Outcome::LeftWriting: return kExitLeftWriting;
    case Outcome::Failed:
    case Outcome::Cancelled: return kExitFailure;
  }
  return kExitFailure;
}

int Verdict(const std::string& what, Outcome outcome) {
  std::cout << VerdictLine(what, outcome) << std::endl;
  return ExitStatusFor(outcome);
}

void Note(const std::string& text) { std::cout << "kestrel-cli: " << text << std::endl; }

int WithOutputDelivered(int status) {
  std::cout.flush();
  if (std::cout) return status;
  std::cerr << "kestrel-cli: the output could not be written in full (standard output)" << std::endl;
  return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace kestrel_cli
