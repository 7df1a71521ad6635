/*
 * Decides which lines to say about devices that cannot be opened, and words them. `Seen` compares
 * each device's line with the one kept under its path, so the text itself is the test of whether
 * anything changed. `Waiting` tells the caller that a line is still owed and that `Seen` must be
 * called again.
 */
#include "tools/kestrel-cli/station/refused_devices.h"

#include <algorithm>

#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli::station {

std::string RefusedLine(const RefusedDevice& device) {
  std::string line = Printable(device.path) + ": not taken: " + ExplainPermissionDenied(device.path, device.group);
  // A group joined counts only for processes started after the next login.
  if (!device.group.empty()) line += ", and start the station again";
  return line + "; at a desktop, the rule that kestrel-cli udev-rule " + Printable(ShellWord(device.path)) +
         " prints lets the user there open it";
}

std::vector<std::string> RefusedDevices::Seen(const std::vector<RefusedDevice>& refused, Clock::time_point now) {
  // Those no longer refused (opened, or gone) are forgotten: refused again, they are told again.
  std::erase_if(m_devices, [&refused](const auto& entry) {
    return std::none_of(refused.begin(), refused.end(),
                        [&entry](const RefusedDevice& device) { return device.path == entry.first; });
  });
  std::vector<std::string> lines;
  for (const RefusedDevice& device : refused) {
    const std::string line = RefusedLine(device);
    // A first sight starts the settle time; for a path already known, `try_emplace` leaves the
    // entry as it is.
    Known& known = m_devices.try_emplace(device.path, Known{line, {}, now}).first->second;
    // A new line restarts the settle time but keeps what was told, so a device that changes back
    // before the new line is said is not told twice.
    if (known.due != line) known = Known{line, known.told, now};
    if (known.told == line || (device.group.empty() && now - known.since < m_settle)) continue;
    known.told = line;
    lines.push_back(line);
  }
  return lines;
}

bool RefusedDevices::Waiting() const {
  return std::any_of(m_devices.begin(), m_devices.end(),
                     [](const auto& entry) { return entry.second.told != entry.second.due; });
}

}  // namespace kestrel_cli::station
