// The simulator's options for a faulty line and a pulled cable: what each value means, and
// the values refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kestrel-sim/sim_options.h"

namespace soak_test {
namespace {

using kestrel_sim::FaultPhase;
using kestrel_sim::ParseCommandLine;
using kestrel_sim::ParsedCommandLine;
using kestrel_sim::UnplugAt;

// A percentage times 10000 gives the rate per million, so "12.25" becomes 122500 and "0.0001"
// becomes 1, the smallest step above zero. The percent sign may be left out.
TEST(FaultOptionsTest, APercentageBecomesBytesPerMillion) {
  const struct {
    const char* text;
    std::uint32_t perMillion;
  } cases[] = {
      {"0", 0}, {"0.01", 100}, {"0.0001", 1}, {"1", 10000}, {"1%", 10000},
      {"0.5", 5000}, {"12.25", 122500}, {"100", 1000000}, {"100.0000", 1000000},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine({"--faults", c.text});
    ASSERT_EQ(parsed.kind, ParsedCommandLine::Kind::Run) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.options.faultsPerMillion, c.perMillion) << c.text;
  }
}

// Values are given both as the next argument and after an equals sign, as in --fault-delay=4000.
// The seed here is the largest that fits 32 bits.
TEST(FaultOptionsTest, EveryOtherOptionSetsItsValue) {
  const ParsedCommandLine parsed = ParseCommandLine(
      {"--seed", "4294967295", "--fault-delay=4000", "--fault-phase", "all", "--unplug-at", "reports",
       "--fault-signals", "2.5", "--fault-kinds", "drop,replace,insert"});
  ASSERT_EQ(parsed.kind, ParsedCommandLine::Kind::Run) << parsed.error;
  EXPECT_EQ(parsed.options.faultSignalsPerMillion, 25000u);
  // The comparison is exact: a kind that the list doesn't name must be off, whatever the default
  // holds.
  EXPECT_EQ(parsed.options.faultKinds, kestrel_sim::kDrop | kestrel_sim::kReplace | kestrel_sim::kInsert);
  EXPECT_EQ(ParseCommandLine({"--fault-kinds", "all"}).options.faultKinds, kestrel_sim::kEveryFault);
  EXPECT_EQ(parsed.options.faultSeed, 4294967295u);
  EXPECT_EQ(parsed.options.faultDelayMs, 4000u);
  EXPECT_EQ(parsed.options.faultPhase, FaultPhase::All);
  EXPECT_EQ(parsed.options.unplugAt, UnplugAt::Reports);

  const ParsedCommandLine defaults = ParseCommandLine({});
  EXPECT_EQ(defaults.options.faultsPerMillion, 0u);
  // The soak test passes no --fault-kinds for its runs with the plain kinds, so those depend on
  // this default.
  EXPECT_EQ(defaults.options.faultKinds, kestrel_sim::kAllFaults);
  EXPECT_EQ(defaults.options.faultPhase, FaultPhase::Transfer);
  EXPECT_EQ(defaults.options.unplugAt, UnplugAt::Never);
  EXPECT_EQ(ParseCommandLine({"--unplug-at", "version"}).options.unplugAt, UnplugAt::Version);
  EXPECT_EQ(ParseCommandLine({"--unplug-at", "transfer"}).options.unplugAt, UnplugAt::Transfer);
}

TEST(FaultOptionsTest, WrongValuesAreRefusedWithTheirName) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--faults", "100.0001"}, {"--faults", "-1"},     {"--faults", "0.00001"}, {"--faults", "1."},
      {"--faults", ".5"},       {"--faults", "1e-2"},   {"--faults", "%"},       {"--faults", "1000"},
      {"--seed", "4294967296"}, {"--seed", "x"},        {"--fault-delay", "0"},  {"--fault-delay", "60001"},
      {"--fault-phase", "commands"}, {"--unplug-at", "never"}, {"--unplug-at", ""}, {"--faults"},
      {"--fault-kinds", ""}, {"--fault-kinds", "drop,"}, {"--fault-kinds", "Drop"}, {"--fault-signals", "101"},
  };
  for (const auto& args : wrong) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    // The lone "--faults" entry has no value, so args[1] may be read only after the size check.
    EXPECT_EQ(parsed.kind, ParsedCommandLine::Kind::Error) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    // The message has to contain the option as typed, such as "--seed".
    EXPECT_NE(parsed.error.find(args[0]), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace soak_test
