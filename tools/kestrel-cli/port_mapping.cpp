/*
 * Carries out the link changes of the port directory and words their result for a person. Both
 * commands hand the change to the platform layer and look only at the status that comes back: Done
 * leads to a note of what changed and a Completed verdict, any other status to the text from
 * Refusal and a Failed verdict. The verdict's return value is the command's own. Each expects
 * options.ports to hold a port already, since front() of an empty list is undefined.
 */
#include "tools/kestrel-cli/port_mapping.h"

#include "platform/port_map.h"
#include "platform/ports.h"
#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/verdict.h"

namespace kestrel_cli {
namespace {

using platform::MapResult;
using platform::MapStatus;

// Why nothing was done, in one line; empty for Done.
std::string Refusal(const CliOptions& options, const MapResult& result) {
  const std::string& port = options.ports.front();
  const std::string device = Printable(options.device);
  // There is no default label: Failed, and a status without a case here, leave the switch for the
  // general line at the end, which relies on result.detail.
  switch (result.status) {
    case MapStatus::Done:
      return {};
    case MapStatus::NoSuchDevice:
      return device + ": no such device (is the scanner plugged in?)";
    case MapStatus::NotSerial:
      return device + " is not a serial device (it is " + Printable(result.detail) + ")";
    case MapStatus::Taken:
      return port + " is mapped already, to " + Printable(result.target) + "; to map it anew: kestrel-cli map --force " +
             port + " " + Printable(ShellWord(options.device));
    case MapStatus::NotALink:
      return Printable(result.linkPath) + " is there and is no link: it is left as it is";
    case MapStatus::NotMapped:
      return port + " is not mapped: there is no link " + port + " in " + Printable(platform::PortMapDirectory());
    case MapStatus::Unsupported:
      return "the system names its COM ports itself: there is nothing to map";
    case MapStatus::Failed:
      break;
  }
  return "cannot change " + port + ": " + Printable(result.detail);
}

}  // namespace

int RunMap(const CliOptions& options) {
  const std::string& port = options.ports.front();
  const MapResult result = platform::MapPort(port, options.device, options.force);
  if (result.status != MapStatus::Done) {
    Note(Refusal(options, result));
    return Verdict(Subject(options.command), Outcome::Failed);
  }
  // Shows the target the platform reports, which need not be spelled like options.device. A
  // replaced link gives, for example, "COM4 -> /dev/ttyUSB0 (it led to /dev/ttyUSB1)".
  std::string line = port + " -> " + Printable(result.target);
  if (!result.previousTarget.empty()) line += " (it led to " + Printable(result.previousTarget) + ")";
  Note(line);
  return Verdict(Subject(options.command), Outcome::Completed);
}

int RunUnmap(const CliOptions& options) {
  const std::string& port = options.ports.front();
  const MapResult result = platform::UnmapPort(port);
  if (result.status != MapStatus::Done) {
    Note(Refusal(options, result));
    return Verdict(Subject(options.command), Outcome::Failed);
  }
  Note(port + " unmapped (it led to " + Printable(result.target) + ")");
  return Verdict(Subject(options.command), Outcome::Completed);
}

}  // namespace kestrel_cli
