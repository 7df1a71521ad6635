/*
 * Reads the station's arguments in one pass into a ParsedStation, which tells the caller to run,
 * to show the help or to report an error. Options fill the tracker's rules as they come, while
 * plain words are gathered and judged after the loop, so options may stand before or after
 * "station" and the IMAGE. The first mistake found ends the parse.
 */
#include "tools/kestrel-cli/station/station_options.h"

namespace kestrel_cli::station {
namespace {

// The error text for --return-wait spells this limit out too, so the two have to change together.
constexpr long kMaxReturnWaitSeconds = 3600;

// Starts from a fresh ParsedStation, so options read before the mistake do not reach the caller.
ParsedStation Error(std::string text) {
  ParsedStation parsed;
  parsed.kind = ParsedStation::Kind::Error;
  parsed.error = std::move(text);
  return parsed;
}

// Exactly four digits, in either case: "1a86" passes, "0x1a86" and "1a8" do not.
bool IsHexId(const std::string& text) {
  if (text.size() != 4) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// "--name VALUE" or "--name=VALUE": the value, when `arg` is that option.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                                       bool& missing) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) {
      missing = true;
      return std::nullopt;
    }
    // Stepping i takes the value out of the caller's loop, which would otherwise read it as a
    // plain word or an option.
    return args[++i];
  }
  // "--want=" yields an empty string rather than nothing, so the caller has to check for an empty
  // value itself.
  if (arg.starts_with(name + "=")) return arg.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace

bool IsStationCommand(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    // An empty argument and a lone "-" count as words, as in the parser below, and so end the
    // search with false.
    if (arg.empty() || arg[0] != '-' || arg == "-") return arg == "station";
  }
  return false;
}

ParsedStation ParseStationCommandLine(const std::vector<std::string>& args) {
  ParsedStation parsed;
  StationOptions& options = parsed.options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" everything is a plain word, which lets an IMAGE begin with '-': "station --
    // -new.bin".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    bool missing = false;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.kind = ParsedStation::Kind::Help;
      return parsed;
    } else if (arg == "--present") {
      options.rules.takePresent = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (const auto want = OptionValue(args, i, "--want", missing)) {
      if (want->empty() || want->find_first_of("\r\n") != std::string::npos) return Error("--want needs a version, such as 2.00");
      options.rules.want = *want;
    } else if (const auto id = OptionValue(args, i, "--usb", missing)) {
      const std::size_t colon = id->find(':');
      // Splitting at the first colon leaves a second one in the product part, where IsHexId
      // refuses it: "1a86:55d4:1" fails on "55d4:1".
      if (colon == std::string::npos || !IsHexId(id->substr(0, colon)) || !IsHexId(id->substr(colon + 1))) {
        return Error("--usb " + *id + ": not a USB VID:PID such as 1a86:55d4");
      }
      options.rules.usbIds.emplace_back(id->substr(0, colon), id->substr(colon + 1));
    } else if (const auto serial = OptionValue(args, i, "--serial", missing)) {
      if (serial->empty()) return Error("--serial needs a USB serial number");
      options.rules.serials.push_back(*serial);
    } else if (const auto wait = OptionValue(args, i, "--return-wait", missing)) {
      long seconds = 0;
      // At most five characters keep the sum at 99999 or less, so it cannot overflow a long before
      // the range check. "120" builds up as 1, 12, 120; the first non-digit clears `digits` for
      // good and stops the sum.
      bool digits = !wait->empty() && wait->size() <= 5;
      for (const char c : *wait) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) seconds = seconds * 10 + (c - '0');
      }
      if (!digits || seconds < 1 || seconds > kMaxReturnWaitSeconds) {
        return Error("--return-wait " + *wait + ": seconds from 1 to 3600");
      }
      options.rules.returnWait = std::chrono::seconds(seconds);
    } else {
      // A missing value ends up here as well: OptionValue then returns nothing, so no branch above
      // takes the argument, and `missing` tells it from an unknown option.
      return Error(missing ? arg + " needs a value" : "unknown option " + arg + " for station");
    }
    if (missing) return Error(arg + " needs a value");
  }
  // "station" has to be the first plain word; once it is removed, the next is the IMAGE and one
  // more is an error.
  if (positional.empty() || positional.front() != "station") return Error("no command given");
  positional.erase(positional.begin());
  if (positional.empty()) return Error("station needs an IMAGE");
  if (positional.front().empty()) return Error("station: the IMAGE name is empty");
  options.image = positional.front();
  if (positional.size() > 1) return Error("station: unexpected argument " + positional[1]);
  return parsed;
}

std::string StationUsage() {
  return "usage: kestrel-cli station [--want VERSION] [--usb VID:PID]... [--serial SERIAL]...\n"
         "                           [--present] [--return-wait SECONDS] [--json] IMAGE\n"
         "\n"
         "Waits for scanners to be plugged in and updates each with IMAGE, as many at once as\n"
         "are plugged in, until Ctrl-C. A device is only asked its version until it has\n"
         "answered as a scanner does; after \"Update completed.\" the station waits for the\n"
         "scanner to restart and reads its version again. A scanner is updated once, then left\n"
         "alone until it is unplugged.\n"
         "\n"
         "  --want VERSION       a scanner that already runs VERSION is recorded as up-to-date\n"
         "                       and left alone; after an update the scanner must run it\n"
         "  --usb VID:PID        take only devices with these USB ids (hex; may be repeated)\n"
         "  --serial SERIAL      take only devices with this USB serial number (may be repeated)\n"
         "  --present            take the devices plugged in before the station started too\n"
         "  --return-wait SECONDS  how long a scanner may take to come back after its update\n"
         "                       (default 120)\n"
         "  --json               one JSON object a line per scanner on stdout, for scripts\n"
         "\n"
         "A line per scanner on stdout (or a JSON object with --json); on a terminal, the\n"
         "scanners at work as a table on stderr. Ctrl-C ends it with a summary; exit status\n"
         "130 (128 + the signal).\n"
         "\n"
         "The devices: on Linux the system's serial devices (/dev/ttyACM0, ...); on Windows\n"
         "its COM ports (COM37, ...), looked at when the system says one came or went and\n"
         "every 4 s besides.\n";
}

}  // namespace kestrel_cli::station
