// The simulator's command line: what each option sets, and what is refused.
#include "tools/kestrel-sim/sim_options.h"

#include <gtest/gtest.h>

namespace sim_test {
namespace {

using kestrel_sim::ParseCommandLine;
using kestrel_sim::ParsedCommandLine;
using kestrel_sim::WriteResult;
using Kind = ParsedCommandLine::Kind;

TEST(SimOptionsTest, NoArgumentsGiveTheDefaults) {
  const ParsedCommandLine parsed = ParseCommandLine({});
  ASSERT_EQ(parsed.kind, Kind::Run);
  EXPECT_EQ(parsed.options.port, "COM4");
  EXPECT_EQ(parsed.options.versionText, "1.00");
  EXPECT_EQ(parsed.options.osFileName, "_ZR3QUBXI.SY3");
  EXPECT_EQ(parsed.options.result, WriteResult::Ok);
  EXPECT_EQ(parsed.options.reportDelayMs, 500u);
  // One piece: the reply goes out whole.
  EXPECT_EQ(parsed.options.split, 1u);
  // 0 means no pacing was asked for. It cannot be given as an option, since "--pace 0" is refused
  // below.
  EXPECT_EQ(parsed.options.paceBaud, 0u);
  EXPECT_FALSE(parsed.options.silent || parsed.options.once || parsed.options.verbose);
}

TEST(SimOptionsTest, EveryOptionSetsItsValue) {
  // Values are given both as the next argument and after "=". The port literal is \\.\COM12 once
  // C++ has read it, and its device prefix is dropped, leaving COM12. A space inside the version
  // text is allowed.
  const ParsedCommandLine parsed = ParseCommandLine(
      {"--port", "\\\\.\\COM12", "--version", "2.31 b", "--os-file=X.SY3", "--result", "partial",
       "--save", "/tmp/out.bin", "--silent", "--split", "3", "--delay=20", "--report-delay", "0",
       "--pace", "11520", "--once", "--verbose", "--result", "crlf"});
  ASSERT_EQ(parsed.kind, Kind::Run) << parsed.error;
  const auto& o = parsed.options;
  EXPECT_EQ(o.port, "COM12");
  EXPECT_EQ(o.versionText, "2.31 b");
  EXPECT_EQ(o.osFileName, "X.SY3");
  EXPECT_EQ(o.result, WriteResult::CrLf);  // the later one
  EXPECT_EQ(o.saveFile, "/tmp/out.bin");
  EXPECT_EQ(o.split, 3u);
  EXPECT_EQ(o.delayMs, 20u);
  EXPECT_EQ(o.reportDelayMs, 0u);
  EXPECT_EQ(o.paceBaud, 11520u);
  EXPECT_TRUE(o.silent && o.once && o.verbose);
}

TEST(SimOptionsTest, WrongArgumentsAreRefusedWithTheirName) {
  // Ports may not be empty or hold a path. Numbers must be plain digits in range: a sign, an
  // exponent, a leading space and a 20-digit value too large for 64 bits are refused, as is 0 for
  // the split and the pace. CR and LF may not appear in reply texts, because CR ends a reply on
  // the line. Result names are case-sensitive, so "OK" fails where "ok" is accepted, and a flag
  // such as --once takes no value.
  const struct {
    std::vector<std::string> args;
    const char* named;  // what the message must mention
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-v"}, "-v"},
      {{"COM4"}, "COM4"},
      {{"--port"}, "--port"},
      {{"--port", "../COM4"}, "--port"},
      {{"--port", "dir/COM4"}, "--port"},
      {{"--port", ""}, "--port"},
      {{"--split", "0"}, "--split"},
      {{"--split", "-1"}, "--split"},
      {{"--delay", "1e3"}, "--delay"},
      {{"--delay", "99999999999999999999"}, "--delay"},
      {{"--report-delay", " 5"}, "--report-delay"},
      {{"--pace", "0"}, "--pace"},
      {{"--pace", "abc"}, "--pace"},
      {{"--result", "OK"}, "--result"},
      {{"--version", "1.0\r"}, "--version"},
      {{"--os-file", "A\nB"}, "--os-file"},
      {{"--save", ""}, "--save"},
      {{"--once=yes"}, "--once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.args.front() << (c.args.size() > 1 ? " " + c.args[1] : ""));
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.kind, Kind::Error);
    EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
  }
}

// Parsing does not get as far as --bogus, which alone would give an error; the valid --once in
// front does not prevent the help either.
TEST(SimOptionsTest, HelpWinsOverAnythingAfterIt) {
  EXPECT_EQ(ParseCommandLine({"--once", "--help", "--bogus"}).kind, Kind::Help);
}

}  // namespace
}  // namespace sim_test
