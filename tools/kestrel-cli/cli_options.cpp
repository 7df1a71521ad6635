/*
 * Turns the arguments after the program name into a ParsedCommandLine and composes the usage and
 * help texts. One table of command words serves both the parsing and the naming of commands, and
 * small predicates say which options, ports and files a command takes. ParseCommandLine first
 * sorts the arguments into options and positionals, then looks up the command, checks the options
 * against it and consumes the positionals from the front. The first problem met ends the parsing
 * with one line of error text. Names are judged by their spelling alone; no port or file is opened
 * here. Parser and help both ask platform::HasPortDirectory, so they agree on which commands this
 * system has.
 */
#include "tools/kestrel-cli/cli_options.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/port_map.h"

namespace kestrel_cli {
namespace {

// The port names kestrel-cli takes. Windows gives every USB device with a serial number of
// its own a COM number of its own, so a desk that has seen a hundred scanners is past COM99,
// the end of the main dialog's list.
constexpr int kFirstPort = 1;
// IsPortName takes at most three digits after "COM", so a limit above 999 would need its length
// check widened too.
constexpr int kLastPort = 255;

// The one list of command words: parsing looks a word up here and CommandName searches it
// backwards. A new command needs an entry here, a case in Subject and a place in the predicates
// below. The table is built once and not changed afterwards, so references to its keys stay valid
// while the program runs.
const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> kCommands = {
      {"version", Command::Version}, {"update", Command::Update}, {"send", Command::Send},
      {"receive", Command::Receive}, {"ports", Command::Ports}, {"map", Command::Map},
      {"unmap", Command::Unmap}, {"udev-rule", Command::UdevRule},
  };
  return kCommands;
}

// The commands that keep the port directory, and the udev rule for a device named by its
// path: where the system names its COM ports itself there is nothing for them to do.
bool KeepsPortDirectory(Command command) {
  // A command listed here is refused by OnThisSystem, and its help with it, where the platform has
  // no port directory.
  return command == Command::Map || command == Command::Unmap || command == Command::UdevRule;
}

bool OnThisSystem(Command command) { return !KeepsPortDirectory(command) || platform::HasPortDirectory(); }

// Said of a command that is not for this system, in one line.
std::string NotOnThisSystem(Command command, const std::string& name) {
  const std::string where = command == Command::UdevRule
                                ? " is for Linux, where udev gives a scanner's device its access and its name"
                                : " is for Linux, where a port name is a link kept in the port directory";
  return name + where + "; this system names its COM ports itself (kestrel-cli ports lists them)";
}

// The command word of a command line whatever else it holds, or nothing: the first argument
// that is no option nor the value of one.
std::optional<std::string> CommandWord(const std::vector<std::string>& args) {
  // ParseCommandLine needs this for --help, which may stand before the command: in "--help --port
  // COM5 map" the value COM5 is stepped over and "map" is found. The skipping must follow the same
  // rules as the main loop there, or the two would disagree on which word is the command.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" the next argument is the command word even when it begins with a dash.
    if (arg == "--") return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    // Just the two-argument form has a value to step over; "--port=COM5" is one argument and is
    // passed by as an option. A "--port" at the very end moves the index past the last argument,
    // which ends the loop with no word found.
    if (arg == "--port") {
      ++i;
    } else if (arg.empty() || arg[0] != '-' || arg == "-") {
      return arg;
    }
  }
  return std::nullopt;
}

bool TakesFile(Command command) {
  return command == Command::Update || command == Command::Send || command == Command::Receive;
}

// The commands that run the program itself, which a run on several ports runs once per port.
bool TakesSeveralPorts(Command command) { return command == Command::Version || command == Command::Update; }

// The commands that open a port, and so take --port.
bool OpensPort(Command command) { return TakesFile(command) || command == Command::Version; }

// "com4" is taken for "COM4": the list shows upper case, and nobody types a port otherwise.
std::string ListedSpelling(const std::string& name) {
  // The loop below touches the first three characters, so a shorter name goes back unchanged and
  // is left for IsPortName to refuse.
  if (name.size() < 3) return name;
  std::string spelling = name;
  for (std::size_t i = 0; i < 3; ++i) {
    // Plain ASCII arithmetic, so the result does not depend on the locale. Any three letters are
    // raised, not just "com"; whether the name is a port is for IsPortName to decide.
    if (spelling[i] >= 'a' && spelling[i] <= 'z') spelling[i] = static_cast<char>(spelling[i] - 'a' + 'A');
  }
  return spelling;
}

// Starts from a fresh result, so options read before the error are dropped and the caller sees the
// defaults beside the error text.
ParsedCommandLine Error(std::string text) {
  ParsedCommandLine parsed;
  parsed.kind = ParsedCommandLine::Kind::Error;
  parsed.error = std::move(text);
  return parsed;
}

}  // namespace

// The reverse of the lookup in ParseCommandLine: a walk through the table by value, which relies
// on each command having one word.
std::string CommandName(Command command) {
  for (const auto& [name, value] : Commands()) {
    if (value == command) return name;
  }
  return "command";
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// command added without its wording. The return after it covers a value outside the enumeration.
// CancelOnStop builds its final line from this text.
std::string Subject(Command command) {
  switch (command) {
    case Command::Version: return "version check";
    case Command::Update: return "update";
    case Command::Send: return "send";
    case Command::Receive: return "receive";
    case Command::Ports: return "ports";
    case Command::Map: return "map";
    case Command::Unmap: return "unmap";
    case Command::UdevRule: return "udev rule";
  }
  return "command";
}

// The slash is the whole test: "/dev/ttyACM0" and "./tty" are paths, while "ttyACM0" is taken as a
// port name and then refused by IsPortName.
bool IsDevicePath(const std::string& port) { return port.find('/') != std::string::npos; }

// Expects the prefix in upper case, so callers pass the name through ListedSpelling first. Four to
// six characters leave one to three digits, which keeps the number at 999 or less before the range
// check. "COM256" is read as 2, 25, 256 and refused.
bool IsPortName(const std::string& name) {
  // The length test has to come first: it guarantees that the fourth character, read next, exists.
  if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) return false;
  if (name[3] == '0') return false;  // the list says COM4, never COM04
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  return number >= kFirstPort && number <= kLastPort;
}

// Works in two passes because options may stand before the command: the loop can't yet know which
// of them fit. For "map --force COM4 /dev/ttyACM0" it leaves three positionals; the command, the
// port and the device are then taken off the front in turn, and whatever remains is an error.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CliOptions& options = parsed.options;
  std::optional<Command> command;
  std::vector<std::string> positional;
  std::vector<std::string> ports;
  bool optionsEnded = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as positionals. After "--" everything does, which
    // lets a file name begin with a dash.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // The help of a command this system has not would tell of what cannot be done here.
      const std::optional<std::string> word = CommandWord(args);
      // An unknown or absent command word still gets the general help. Arguments are judged from
      // left to right, so "--help --bogus" shows the help while "--bogus --help" is an error.
      const auto named = word ? Commands().find(*word) : Commands().end();
      if (named != Commands().end() && !OnThisSystem(named->second)) return Error(NotOnThisSystem(named->second, named->first));
      parsed.kind = ParsedCommandLine::Kind::Help;
      return parsed;
    } else if (arg == "--version") {
      // The option asks for the version of kestrel-cli itself and ends the parsing at once; the
      // command word "version" is an ordinary run that asks the scanner.
      parsed.kind = ParsedCommandLine::Kind::Version;
      return parsed;
    } else if (arg == "--yes" || arg == "-y") {
      options.yes = true;
    } else if (arg == "--force" || arg == "-f") {
      options.force = true;
    } else if (arg == "--port" || arg.starts_with("--port=")) {
      std::string value;
      if (arg == "--port") {
        if (i + 1 >= args.size()) return Error("--port needs a port name, such as COM4");
        // The next argument is the value whatever it looks like: in "--port --yes" the "--yes" is
        // consumed here and refused as a port name. Advancing the index keeps the loop from
        // reading it again.
        value = args[++i];
      } else {
        // Seven is the length of "--port=". With nothing after it the value is empty, which the
        // port name check below refuses.
        value = arg.substr(7);
      }
      // A device path keeps its case, since file names may differ by case alone. Port names are
      // normalised before the duplicate check, so "--port com4 --port COM4" is caught as the same
      // port given twice.
      const std::string port = IsDevicePath(value) ? value : ListedSpelling(value);
      if (!IsDevicePath(port) && !IsPortName(port)) {
        return Error("--port " + value + ": not a port name (COM1 to COM255), nor a device path such as /dev/ttyACM0");
      }
      // Two runs on one port would only fight over it.
      if (std::find(ports.begin(), ports.end(), port) != ports.end()) return Error("--port " + port + " given twice");
      ports.push_back(port);
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--fleet-member=terminal" || arg == "--fleet-member=log") {
      // The condition admits exactly two spellings, so the ending is enough to tell them apart.
      // Given more than once, the last one counts.
      options.fleetMember = arg.ends_with("terminal") ? FleetMember::Terminal : FleetMember::Log;
    } else {
      return Error("unknown option " + arg);
    }
  }

  if (positional.empty()) return Error("no command given");
  const auto found = Commands().find(positional.front());
  if (found == Commands().end()) return Error("unknown command " + positional.front());
  command = found->second;
  options.command = *command;
  // Removing the command word leaves its first operand at the front, and each step below takes its
  // operand from there in the same way.
  positional.erase(positional.begin());

  // Refers to the key in the command table, not to the positional just erased, so it stays valid
  // for the messages below.
  const std::string& name = found->first;
  // Checked before the options, so that someone using a command this system does not have is told
  // that, rather than sent to correct an option first.
  if (!OnThisSystem(*command)) return Error(NotOnThisSystem(*command, name));
  if (options.yes && *command != Command::Update) return Error("--yes belongs to update only");
  if (options.force && *command != Command::Map) return Error("--force belongs to map only");
  if (options.json && !TakesSeveralPorts(*command) && *command != Command::Ports) {
    return Error("--json belongs to version, update and ports");
  }
  if (options.json && options.fleetMember != FleetMember::None) return Error("--json is not for a port of several");
  if (!ports.empty() && !OpensPort(*command)) return Error(name + " takes no --port");
  if (ports.size() > 1 && !TakesSeveralPorts(*command)) return Error(name + " takes one --port");
  // No --port at all passes as well: the run then has the single default port COM4.
  if (options.fleetMember != FleetMember::None && (!TakesSeveralPorts(*command) || ports.size() > 1)) {
    return Error("--fleet-member belongs to a version check or update on one port");
  }
  // Without --port the default of CliOptions, COM4, stays in place.
  if (!ports.empty()) options.ports = ports;
  // For map this must run before the DEVICE is read below, because the port name comes first on
  // the command line. A device path is not accepted here: the operand has to be a COM name.
  if (*command == Command::Map || *command == Command::Unmap) {
    if (positional.empty()) return Error(name + " needs a port name, such as COM4");
    const std::string port = ListedSpelling(positional.front());
    if (!IsPortName(port)) return Error(name + " " + positional.front() + ": not a port name (COM1 to COM255)");
    options.ports = {port};
    positional.erase(positional.begin());
  }
  if (*command == Command::UdevRule) {
    if (positional.empty()) return Error("udev-rule needs a DEVICE, such as /dev/ttyACM0");
    if (positional.front().empty()) return Error("udev-rule: the DEVICE name is empty");
    // Any name that is not empty passes; whether such a device exists is not checked during
    // parsing.
    options.device = positional.front();
    positional.erase(positional.begin());
  }
  if (*command == Command::Map) {
    if (positional.empty()) return Error("map needs a DEVICE, such as /dev/ttyACM0");
    if (positional.front().empty()) return Error("map: the DEVICE name is empty");
    options.device = positional.front();
    positional.erase(positional.begin());
  }
  if (TakesFile(*command)) {
    if (positional.empty()) return Error(name + " needs a FILE");
    if (positional.front().empty()) return Error(name + ": the FILE name is empty");
    // The name is stored as typed, without looking for the file, so a missing file is not a
    // command line error at this point.
    options.file = positional.front();
    positional.erase(positional.begin());
  }
  // Catches what no step above consumed: "update a b" takes "a" as the file and reports "b". The
  // version and ports commands take no operands, so any extra word ends up here.
  if (!positional.empty()) return Error(name + ": unexpected argument " + positional.front());
  // The kind is still the default, Run, since Help, Version and Error have all returned earlier.
  return parsed;
}

// The lines for the port directory commands appear under the same condition by which OnThisSystem
// admits them. UsageText begins with this text, so a change here shows in both places.
std::string ShortUsage() {
  std::string text =
      "usage: kestrel-cli version [--port PORT]... [--json]\n"
      "       kestrel-cli update  [--port PORT]... [--yes] [--json] FILE\n"
      "       kestrel-cli send    [--port PORT] FILE\n"
      "       kestrel-cli receive [--port PORT] FILE\n"
      "       kestrel-cli ports [--json]\n"
      "       kestrel-cli station [OPTIONS] FILE\n";
  if (platform::HasPortDirectory()) {
    text +=
        "       kestrel-cli map [--force] COMn DEVICE\n"
        "       kestrel-cli unmap COMn\n"
        "       kestrel-cli udev-rule DEVICE\n";
  }
  return text + "       kestrel-cli --help | --version\n";
}

// The help tells of this system alone: port names mapped by hand, device paths and signals
// where the system has them; the system's own COM ports and Ctrl-Break where it has those.
std::string UsageText() {
  const bool portDirectory = platform::HasPortDirectory();
  std::string text = ShortUsage() +
                     "\n"
                     "Kestrel on the command line: the same program as the desktop one, played from the\n"
                     "console. It picks the port in the port list, presses the button, and prints every\n"
                     "message box as 'CAPTION: text'.\n"
                     "\n"
                     "  version   read the scanner's OS version (\"Check Ver.\")\n"
                     "  update    rewrite the scanner's OS with FILE (\"Update OS\"); FILE must be named\n"
                     "            _ZR3QUBXI.SY3 or the name the scanner asks for\n"
                     "  send      send FILE with XMODEM-1K (11520 bit/s, 8N1) to any XMODEM receiver\n"
                     "  receive   receive a file with XMODEM-1K into FILE (a new file; padding kept)\n"
                     "  station   wait for scanners to be plugged in and update each with FILE, then\n"
                     "            check its version after its restart (kestrel-cli station --help)\n";
  if (portDirectory) {
    text +=
        "  ports     list the serial ports and their devices: the names mapped in the port\n"
        "            directory and the serial devices the system has\n"
        "  map       map the port name COMn to the serial device DEVICE, by its stable\n"
        "            /dev/serial/by-id name when it has one\n"
        "  unmap     take the mapping of COMn away\n"
        "  udev-rule print a udev rule for the scanner plugged in at DEVICE: access for the\n"
        "            desktop's user, no probing by ModemManager, and a stable name\n"
        "            /dev/kestrel-scanner-SERIAL (see the README for where it goes)\n"
        "\n"
        "  --port PORT   the port: COM1 to COM255 (default COM4), or a device path such as\n"
        "                /dev/ttyACM0 (mapped to a port name for this run only).\n";
  } else {
    text +=
        "  ports     list the system's COM ports with their names, USB ids and serial numbers\n"
        "\n"
        "  --port PORT   the port: COM1 to COM255 (default COM4).\n";
  }
  // These lines continue the --port entry, so both branches above must end with that entry;
  // anything added after it there would be separated from its explanation.
  text +=
      "                version and update take it more than once: each port gets a run of\n"
      "                its own, all at the same time, one progress line each, and a table\n"
      "                of the outcomes at the end\n"
      "  --yes, -y     update: answer the confirmation with OK without asking; without it\n"
      "                the question is asked on the terminal (and refused when there is none)\n";
  if (portDirectory) text += "  --force, -f   map: replace the port's mapping when it has one\n";
  text +=
      "  --json        version, update, ports, station: one JSON record per line on stdout for\n"
      "                each port or device (docs/report-schema.json); the messages for\n"
      "                people go to stderr\n"
      "  --version     print the version of kestrel-cli\n"
      "\n";
  if (portDirectory) {
    text +=
        "A port name is a link in the port directory ($KESTREL_PORT_DIR, else\n"
        "${XDG_CONFIG_HOME:-$HOME/.config}/kestrel/ports) to the device, as made by\n"
        "  kestrel-cli map COM4 /dev/ttyACM0\n"
        "\n";
  }
  text +=
      "Progress goes to stderr: one self-updating line on a terminal, a line now and then\n"
      "otherwise.\n"
      "\n"
      "Exit status (on several ports, the worst of them in the order left writing,\n"
      "failed, cancelled, no scanner, declined, completed):\n";
  text += portDirectory
              ? "  0  completed (a version shown, \"Update completed.\", a transfer or mapping done)\n"
              : "  0  completed (a version shown, \"Update completed.\", a transfer done)\n";
  // These numbers are written out by hand and must be kept in step with the exit statuses the
  // commands return.
  text +=
      "  1  failed (and a port's run cancelled on its own)\n"
      "  2  a wrong command line\n"
      "  3  no scanner answered the version check (nothing was written)\n"
      "  4  declined: the update was not confirmed (nothing was sent)\n"
      "  5  left writing: the image was delivered and the wait for the scanner's\n"
      "     report given up (the scanner may still be writing)\n";
  // Adjacent string literals join before the conditional is evaluated, so each branch is one whole
  // paragraph.
  text += portDirectory
              ? "  128 + n  cancelled by signal n: Ctrl-C (130), SIGTERM (143), SIGHUP (129) end a\n"
                "     transfer under way with the cancel sequence first; on several ports the\n"
                "     signal is passed on to every port's run\n"
              : "  130  cancelled by Ctrl-C or Ctrl-Break: a transfer under way is ended with the\n"
                "     cancel sequence first; on several ports the request is passed on to every\n"
                "     port's run\n";
  return text;
}

}  // namespace kestrel_cli
