#include "tools/kestrel-cli/verdict.h"

#include <iostream>

namespace kestrel_cli {

int Verdict(const std::string& what, Outcome outcome) {
  const char* word = outcome == Outcome::Completed ? "completed"
                     : outcome == Outcome::Failed  ? "failed"
                                                   : "cancelled";
  std::cout << "kestrel-cli: " << what << " " << word << std::endl;
  return outcome == Outcome::Completed ? kExitSuccess : kExitFailure;
}

void Note(const std::string& text) { std::cout << "kestrel-cli: " << text << std::endl; }

int WithOutputDelivered(int status) {
  std::cout.flush();
  if (std::cout) return status;
  std::cerr << "kestrel-cli: the output could not be written in full (standard output)" << std::endl;
  return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace kestrel_cli
