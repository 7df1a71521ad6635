/*
 * Turns the simulator's arguments into SimOptions, or into a request for help or an error text.
 * ParseCommandLine looks a name up in two tables: flags, which map to a bool member, and options
 * with a value, which map to a setter that checks the value and stores it. A setter returns
 * nothing on success and otherwise a phrase saying what was expected, which the parser puts into
 * its message. The first problem ends the parse. A new option needs an entry in one of the tables
 * and a line in the usage text.
 */
#include "tools/kestrel-sim/sim_options.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "platform/posix/port_directory.h"
#include "platform/text.h"

namespace kestrel_sim {
namespace {

constexpr std::uint32_t kMaxSplit = 4096;
constexpr std::uint32_t kMaxDelayMs = 3600000;  // an hour
constexpr std::uint32_t kMinPaceBaud = 50;
constexpr std::uint32_t kMaxPaceBaud = 4000000;
constexpr std::uint32_t kMaxFaultDelayMs = 60000;

// A decimal number within [min, max], digits only.
std::optional<std::uint32_t> ParseNumber(const std::string& text, std::uint32_t min,
                                         std::uint32_t max) {
  // Ten digits fit easily in 64 bits, and the range is checked before the value is narrowed. With
  // a maximum of 4294967295, the text 4294967296 is held exactly and refused, where a 32-bit sum
  // would have wrapped to 0 and passed.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A share in percent, as "0.01", "1", "0.5%": up to four decimals, 0 to 100. In bytes per
// million (1 % is 10000 per million).
std::optional<std::uint32_t> ParsePercentPerMillion(std::string text) {
  // Only one percent sign is removed; a second one stays in the digits and is refused by
  // ParseNumber.
  if (!text.empty() && text.back() == '%') text.pop_back();
  const std::size_t dot = text.find('.');
  // Without a dot, find gives npos and this takes the whole text. With two dots, as in 1.2.3, the
  // second stays in the fraction and fails as a non-digit.
  const std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  // Both parts are bounded here, before the padding below: a fraction longer than four digits
  // would make its count wrap around. The whole part may not be missing, so .5 is refused, and so
  // is 5. by the next line.
  if (whole.empty() || whole.size() > 3 || fraction.size() > 4) return std::nullopt;
  if (dot != std::string::npos && fraction.empty()) return std::nullopt;
  // Padding the fraction to four digits lets the two parts be joined and read as one whole number,
  // without floating point. 0.05 becomes 0 and 0500, read as 500 per million; 100.0001 becomes
  // 1000001 and is over the limit.
  fraction.append(4 - fraction.size(), '0');
  const auto value = ParseNumber(whole + fraction, 0, 1000000);
  if (!value) return std::nullopt;
  return *value;
}

// Reply text goes between a command word and the CR that ends the reply: a CR or LF in it
// would end the reply early.
bool IsReplyText(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

std::optional<WriteResult> ParseResult(const std::string& text) {
  static const std::map<std::string, WriteResult> kResults = {
      {"ok", WriteResult::Ok},           {"ng", WriteResult::Ng},
      {"crlf", WriteResult::CrLf},       {"partial", WriteResult::Partial},
      {"silent", WriteResult::Silent},
  };
  const auto it = kResults.find(text);
  if (it == kResults.end()) return std::nullopt;
  return it->second;
}

// The parser and the error text share this list, so a kind added here is both accepted and named.
// Being a vector, it also keeps the names in the order written.
const std::vector<std::pair<std::string, std::uint32_t>>& FaultKindList() {
  static const std::vector<std::pair<std::string, std::uint32_t>> kKinds = {
      {"corrupt", kCorrupt}, {"drop", kDrop},       {"duplicate", kDuplicate}, {"delay", kDelay},
      {"burst", kBurst},     {"replace", kReplace}, {"insert", kInsert},
  };
  return kKinds;
}

std::string FaultKindNames() {
  std::string names;
  for (const auto& [name, kind] : FaultKindList()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// "all", or names of kinds joined by commas ("drop,replace").
std::optional<std::uint32_t> ParseFaultKinds(const std::string& text) {
  // Recognised only as the whole text: in a list such as all,drop it is an unknown name and the
  // list is refused.
  if (text == "all") return kEveryFault;
  std::uint32_t kinds = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    // For drop,replace the first round takes the four characters before the comma and the second
    // starts at 5 and runs to the end. An empty text or a trailing comma gives an empty name,
    // which matches no kind and is refused. Naming a kind twice changes nothing, as the bits are
    // only combined.
    const std::string name = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const auto it = std::find_if(FaultKindList().begin(), FaultKindList().end(),
                                 [&](const auto& entry) { return entry.first == name; });
    if (it == FaultKindList().end()) return std::nullopt;
    kinds |= it->second;
    if (comma == std::string::npos) return kinds;
    from = comma + 1;
  }
}

// What one option with a value does: stores the value, or says what is wrong with it.
using ValueSetter = std::function<std::optional<std::string>(SimOptions&, const std::string&)>;

// Makes a setter for one number field. The range serves both the check and the message, so they
// cannot drift apart: 0 for --split reads "expected a number of pieces from 1 to 4096".
ValueSetter NumberSetter(std::uint32_t SimOptions::*field, std::uint32_t min, std::uint32_t max,
                         std::string what) {
  // Captured by copy, because the setter lives on in the option table long after these parameters
  // are gone. The member pointer names the field without tying the setter to one SimOptions
  // object.
  return [=](SimOptions& o, const std::string& v) -> std::optional<std::string> {
    const auto n = ParseNumber(v, min, max);
    if (!n) return what + " from " + std::to_string(min) + " to " + std::to_string(max);
    o.*field = *n;
    return std::nullopt;
  };
}

// A percentage, kept as a count per million.
ValueSetter PercentSetter(std::uint32_t SimOptions::*field) {
  return [=](SimOptions& o, const std::string& v) -> std::optional<std::string> {
    const auto perMillion = ParsePercentPerMillion(v);
    if (!perMillion) return std::string("a percentage from 0 to 100, such as 0.05");
    o.*field = *perMillion;
    return std::nullopt;
  };
}

ValueSetter TextSetter(std::string SimOptions::*field) {
  return [=](SimOptions& o, const std::string& v) -> std::optional<std::string> {
    // An empty text passes, so the reply can be the bare command word and its CR.
    if (!IsReplyText(v)) return std::string("text without CR or LF");
    o.*field = v;
    return std::nullopt;
  };
}

// The table is built at the first call and kept for the life of the process. Error phrases
// returned here must read on from the word "expected". Setters overwrite what is there, so when an
// option is repeated the last value stands.
const std::map<std::string, ValueSetter>& ValueOptions() {
  static const std::map<std::string, ValueSetter> kOptions = {
      {"--port",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // Only a name that stays inside the port directory: "COM4", "\\.\COM12".
         const auto name = platform::PortFileName(platform::CodePageToWide(v));
         if (!name) return std::string("a port name such as COM4");
         // What is stored is the name PortFileName returned, not the text as typed.
         o.port = *name;
         return std::nullopt;
       }},
      {"--version", TextSetter(&SimOptions::versionText)},
      {"--os-file", TextSetter(&SimOptions::osFileName)},
      {"--result",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto result = ParseResult(v);
         if (!result) return std::string("one of ok, ng, crlf, partial, silent");
         o.result = *result;
         return std::nullopt;
       }},
      {"--save",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // An empty name is refused because the scanner takes an empty saveFile to mean that
         // nothing is saved.
         if (v.empty()) return std::string("a file name");
         o.saveFile = v;
         return std::nullopt;
       }},
      {"--split", NumberSetter(&SimOptions::split, 1, kMaxSplit, "a number of pieces")},
      {"--delay", NumberSetter(&SimOptions::delayMs, 0, kMaxDelayMs, "milliseconds")},
      {"--report-delay", NumberSetter(&SimOptions::reportDelayMs, 0, kMaxDelayMs, "milliseconds")},
      {"--pace", NumberSetter(&SimOptions::paceBaud, kMinPaceBaud, kMaxPaceBaud, "a bit rate")},
      {"--faults", PercentSetter(&SimOptions::faultsPerMillion)},
      {"--fault-signals", PercentSetter(&SimOptions::faultSignalsPerMillion)},
      {"--fault-kinds",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto kinds = ParseFaultKinds(v);
         if (!kinds) return std::string("all, or kinds from " + FaultKindNames() + " joined by commas");
         // The list replaces the kinds held so far and does not add to them, so a default kind
         // that is still wanted must be named again.
         o.faultKinds = *kinds;
         return std::nullopt;
       }},
      {"--seed", NumberSetter(&SimOptions::faultSeed, 0, 0xFFFFFFFFu, "a number")},
      {"--fault-delay", NumberSetter(&SimOptions::faultDelayMs, 1, kMaxFaultDelayMs, "milliseconds")},
      {"--fault-phase",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         if (v == "transfer") {
           o.faultPhase = FaultPhase::Transfer;
         } else if (v == "all") {
           o.faultPhase = FaultPhase::All;
         } else {
           return std::string("transfer or all");
         }
         return std::nullopt;
       }},
      {"--unplug-at",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         static const std::map<std::string, UnplugAt> kPlaces = {
             {"version", UnplugAt::Version},
             {"transfer", UnplugAt::Transfer},
             {"reports", UnplugAt::Reports},
         };
         const auto it = kPlaces.find(v);
         if (it == kPlaces.end()) return std::string("version, transfer or reports");
         o.unplugAt = it->second;
         return std::nullopt;
       }},
      {"--receiver",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         if (v == "written") {
           o.receiver = ScannerReceiver::Written;
         } else if (v == "ours") {
           o.receiver = ScannerReceiver::Ours;
         } else {
           return std::string("written or ours");
         }
         return std::nullopt;
       }},
  };
  return kOptions;
}

// Flags can only be switched on from the command line, and repeating one does no harm.
const std::map<std::string, bool SimOptions::*>& FlagOptions() {
  static const std::map<std::string, bool SimOptions::*> kFlags = {
      {"--silent", &SimOptions::silent},
      {"--once", &SimOptions::once},
      {"--verbose", &SimOptions::verbose},
  };
  return kFlags;
}

ParsedCommandLine Failure(std::string error) {
  // Starts from a fresh result, so the options read before the error are not handed back with it.
  ParsedCommandLine result;
  result.kind = ParsedCommandLine::Kind::Error;
  result.error = std::move(error);
  return result;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help wins over whatever follows it, even wrong arguments, but an error before it is reported
    // first. After an option that needs a value, --help is taken as that value and never gets
    // here.
    if (arg == "--help") {
      parsed.kind = ParsedCommandLine::Kind::Help;
      return parsed;
    }
    // The split is at the first equals sign, so --save=a=b names the file a=b. Without one, the
    // name is the whole argument.
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const bool inlineValue = eq != std::string::npos;

    // The lookup uses the name without its value, so --once=1 is reported as a flag that takes no
    // value and not as an unknown option.
    if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
      if (inlineValue) return Failure(name + " takes no value");
      parsed.options.*(flag->second) = true;
      continue;
    }
    const auto option = ValueOptions().find(name);
    if (option == ValueOptions().end()) {
      if (arg.starts_with("-")) return Failure("unknown option " + name);
      return Failure("unexpected argument " + arg);
    }
    std::string value;
    if (inlineValue) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is consumed without a look at its form: --save --once saves to a file
      // called --once and leaves the flag off. Moving i on keeps the value from being read as an
      // argument of its own.
      value = args[++i];
    } else {
      return Failure(name + " needs a value");
    }
    // The setter writes straight into the options and returns text only on failure. The value is
    // quoted in the message so that an empty one or stray blanks can be seen.
    if (const auto problem = option->second(parsed.options, value)) {
      return Failure(name + " '" + value + "': expected " + *problem);
    }
  }
  return parsed;
}

// The defaults and words given here are plain text, not drawn from the tables or from SimOptions,
// so a change there has to be made here by hand.
std::string UsageText() {
  return
      "usage: kestrel-sim [options]\n"
      "A simulated ZR3 scanner on a pseudo-terminal, linked as a COM port in the port\n"
      "directory ($KESTREL_PORT_DIR, or the default). Prints 'ready COMn DEVICE' when ready;\n"
      "ends on SIGINT or SIGTERM.\n"
      "\n"
      "  --port COMn          port name to appear as (default COM4)\n"
      "  --version TEXT       version text of the VERSION reply (default 1.00)\n"
      "  --os-file NAME       file name of the GET_OSFILENAME reply (default _ZR3QUBXI.SY3)\n"
      "  --result KIND        reports after an update: ok, ng, crlf, partial, silent\n"
      "                       (default ok)\n"
      "  --save FILE          keep each received image in FILE, padding included\n"
      "  --silent             answer nothing at all\n"
      "  --split N            write each reply in N pieces, a few ms apart\n"
      "  --delay MS           wait MS ms before each reply to a command\n"
      "  --report-delay MS    wait MS ms after a transfer before the reports (default 500)\n"
      "  --pace BAUD          move bytes at the speed of a real line of BAUD bit/s\n"
      "  --faults PERCENT     corrupt, drop, duplicate or delay this share of the bytes on the\n"
      "                       line, in both directions (e.g. 0.05; default 0: none)\n"
      "  --fault-signals PERCENT  the share for bytes that look like a transfer's signals (SOH,\n"
      "                       STX, EOT, ACK, NAK, CAN, C), when it is higher\n"
      "  --fault-kinds LIST   which faults: all, or some of corrupt, drop, duplicate, delay,\n"
      "                       burst (a run of bytes corrupted or lost), replace (a byte turned\n"
      "                       into EOT, CAN, ACK, NAK or C), insert (such a byte put in), joined\n"
      "                       by commas (default corrupt,drop,duplicate,delay)\n"
      "  --seed N             the seed the faults are drawn from (default 1)\n"
      "  --fault-delay MS     longest time a delayed byte is held back (default 500)\n"
      "  --fault-phase WHERE  transfer: faults only while an image comes in (default);\n"
      "                       all: on commands and reports as well\n"
      "  --unplug-at STEP     pull the cable (the line vanishes, the simulator ends) at the\n"
      "                       VERSION command (version), in the fourth packet of an image\n"
      "                       (transfer), or instead of the reports (reports); prints\n"
      "                       'unplugged' when it has happened\n"
      "  --receiver WHICH     the XMODEM-1K receiver that takes the image: written (the\n"
      "                       scanner's own, as written for it; default) or ours (the\n"
      "                       program's receiver, as kestrel-cli receive runs it)\n"
      "  --once               exit after the first update (status 0 when the image came in)\n"
      "  --verbose            log what happens to stderr\n"
      "  --help               show this text\n"
      "\n"
      "Exit status: 0 when stopped by a signal or after a good --once update, 1 when it\n"
      "cannot start or a --once update failed, 2 for a wrong command line.\n";
}

}  // namespace kestrel_sim
