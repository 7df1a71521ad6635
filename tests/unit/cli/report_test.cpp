// The parts of a record that the schema cannot judge: the fleet's exit status chosen from
// its ports' outcomes, and the start time written as UTC.
#include <gtest/gtest.h>

#include <chrono>

#include "tools/kestrel-cli/report/json_line.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {
namespace {

TEST(OutcomeTest, SeveralPortsEndWithTheWorstOutcomeByAFixedOrder) {
  using O = Outcome;
  struct Case {
    std::vector<Outcome> ports;
    Outcome expected;
  };
  const std::vector<Case> cases = {
      {{}, O::Completed},
      {{O::Completed, O::Completed}, O::Completed},
      {{O::Completed, O::Declined}, O::Declined},
      {{O::Declined, O::NoScanner, O::Completed}, O::NoScanner},
      {{O::NoScanner, O::Cancelled}, O::Cancelled},
      {{O::Cancelled, O::Failed, O::NoScanner}, O::Failed},
      {{O::Failed, O::LeftWriting, O::Completed}, O::LeftWriting},
      {{O::LeftWriting, O::Failed}, O::LeftWriting},
      // A scanner that needed no update is the least of all, and still a success.
      {{O::UpToDate, O::UpToDate}, O::UpToDate},
      {{O::UpToDate, O::Completed}, O::Completed},
      {{O::UpToDate, O::NoScanner}, O::NoScanner},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorstOf(c.ports), c.expected) << FactsOf(c.expected).name;
    EXPECT_EQ(FactsOf(WorstOf(c.ports)).exitStatus, FactsOf(c.expected).exitStatus);
  }
}

TEST(OutcomeTest, ANameReadsBackAsItsOutcome) {
  for (const OutcomeFacts& facts : AllOutcomes()) EXPECT_EQ(OutcomeNamed(facts.name), facts.outcome) << facts.name;
  EXPECT_FALSE(OutcomeNamed("Completed"));
  EXPECT_FALSE(OutcomeNamed(""));
}

TEST(IsoUtcTest, TimesAreWrittenAsUtcWithMilliseconds) {
  using namespace std::chrono;
  const struct {
    sys_time<milliseconds> when;
    const char* text;
  } cases[] = {
      {sys_time<milliseconds>{}, "1970-01-01T00:00:00.000Z"},
      {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999Z"},
      {sys_days{2026y / December / 31} + 7ms, "2026-12-31T00:00:00.007Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(report::IsoUtc(c.when), c.text);
}

}  // namespace
}  // namespace kestrel_cli
