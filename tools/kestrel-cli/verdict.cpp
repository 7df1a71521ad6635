#include "tools/kestrel-cli/verdict.h"

#include <algorithm>
#include <iostream>

namespace kestrel_cli {
namespace {

// A scanner left writing needs a person most (its state is not known); then a failure, a
// stop, a scanner that was not there, and an update nobody confirmed, where nothing was
// touched; a scanner that needed no update is the least of all. In the order of the enum.
const std::vector<OutcomeFacts>& Table() {
  static const std::vector<OutcomeFacts> kTable = {
      {Outcome::Completed, "completed", "completed", kExitSuccess, 1},
      {Outcome::Failed, "failed", "failed", kExitFailure, 5},
      {Outcome::Cancelled, "cancelled", "cancelled", kExitFailure, 4},
      {Outcome::Declined, "declined", "declined", kExitDeclined, 2},
      {Outcome::NoScanner, "no-scanner", "failed", kExitNoScanner, 3},
      {Outcome::LeftWriting, "left-writing", "left writing", kExitLeftWriting, 6},
      {Outcome::UpToDate, "up-to-date", "already up to date", kExitSuccess, 0},
  };
  return kTable;
}

}  // namespace

const std::vector<OutcomeFacts>& AllOutcomes() { return Table(); }

const OutcomeFacts& FactsOf(Outcome outcome) {
  for (const OutcomeFacts& facts : Table()) {
    if (facts.outcome == outcome) return facts;
  }
  return Table()[static_cast<std::size_t>(Outcome::Failed)];
}

std::optional<Outcome> OutcomeNamed(const std::string& name) {
  for (const OutcomeFacts& facts : Table()) {
    if (name == facts.name) return facts.outcome;
  }
  return std::nullopt;
}

Outcome WorstOf(const std::vector<Outcome>& outcomes) {
  if (outcomes.empty()) return Outcome::Completed;
  Outcome worst = outcomes.front();
  for (const Outcome outcome : outcomes) {
    if (FactsOf(outcome).severity > FactsOf(worst).severity) worst = outcome;
  }
  return worst;
}

std::string VerdictLine(const std::string& what, Outcome outcome) {
  // Left writing says what that means for the scanner, right on the last line.
  const char* word = outcome == Outcome::LeftWriting ? kLeftWritingWords : FactsOf(outcome).word;
  return "kestrel-cli: " + what + " " + word;
}

int ExitStatusFor(Outcome outcome) { return FactsOf(outcome).exitStatus; }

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
