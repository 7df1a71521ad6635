// kestrel-cli's command line and help as the system it runs on has them: the commands that
// keep the port directory (map, unmap, udev-rule) and device paths exist only where there is
// a port directory (Linux); where the system names its COM ports itself (Windows) the help
// does not offer them and the commands say why they are not there, --help of them included.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/port_map.h"
#include "tools/kestrel-cli/cli_options.h"

namespace kestrel_cli {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliOptions, TheHelpOffersWhatThisSystemHas) {
  const bool portDirectory = platform::HasPortDirectory();
  for (const std::string& text : {ShortUsage(), UsageText()}) {
    for (const char* command : {"kestrel-cli map ", "kestrel-cli unmap ", "kestrel-cli udev-rule "}) {
      EXPECT_EQ(Has(text, command), portDirectory) << command;
    }
  }
  // Device paths, the port directory and POSIX signals mean nothing where the system names
  // its ports itself.
  for (const char* part : {"/dev/", "KESTREL_PORT_DIR", "--force", "SIGTERM"}) {
    EXPECT_EQ(Has(UsageText(), part), portDirectory) << part;
  }
  EXPECT_EQ(Has(UsageText(), "Ctrl-Break"), !portDirectory);
  for (const char* part : {"kestrel-cli version", "kestrel-cli update", "kestrel-cli ports", "Ctrl-C"}) {
    EXPECT_TRUE(Has(UsageText(), part)) << part;
  }
}

TEST(CliOptions, TheCommandsOfThePortDirectoryAreThereOnlyWhereItIs) {
  const bool portDirectory = platform::HasPortDirectory();
  const struct {
    std::vector<std::string> args;
    ParsedCommandLine::Kind kind;  // where there is a port directory
  } cases[] = {
      {{"map", "COM4", "/dev/ttyACM0"}, ParsedCommandLine::Kind::Run},
      {{"map", "--force", "COM4", "/dev/ttyACM0"}, ParsedCommandLine::Kind::Run},
      {{"unmap", "COM4"}, ParsedCommandLine::Kind::Run},
      {{"udev-rule", "/dev/ttyACM0"}, ParsedCommandLine::Kind::Run},
      {{"map", "--help"}, ParsedCommandLine::Kind::Help},
      {{"--help", "unmap"}, ParsedCommandLine::Kind::Help},
      {{"--port", "COM5", "-h", "--", "udev-rule"}, ParsedCommandLine::Kind::Help},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    if (portDirectory) {
      EXPECT_EQ(parsed.kind, c.kind) << parsed.error;
      continue;
    }
    EXPECT_EQ(parsed.kind, ParsedCommandLine::Kind::Error);
    EXPECT_TRUE(Has(parsed.error, " is for Linux, where ")) << parsed.error;
    EXPECT_TRUE(Has(parsed.error, "; this system names its COM ports itself (kestrel-cli ports lists them)"))
        << parsed.error;
  }
  // The help of a command every system has, and the help alone, are the help everywhere.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"update", "--help"},
                                               std::vector<std::string>{"--port", "COM5", "-h"}}) {
    EXPECT_EQ(ParseCommandLine(args).kind, ParsedCommandLine::Kind::Help) << args.front();
  }
}

}  // namespace
}  // namespace kestrel_cli
