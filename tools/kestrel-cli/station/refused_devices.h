// The devices this user may not open: the station cannot take them, and only the user can
// mend that, so each gets one line on the station's log saying what to do, once (not at every
// look at the devices), and again only when what is to be done changes.
//
// The kernel makes a device node for root alone (mode 600) and udev gives it its group a
// moment later: a device that no group may open is told only once it has stayed so for
// `settle`; one that a group may open is told at once.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kestrel_cli::station {

struct RefusedDevice {
  std::string path;
  std::string group;  // the group that may read and write it; empty when no group may
};

class RefusedDevices {
public:
  using Clock = std::chrono::steady_clock;

  explicit RefusedDevices(std::chrono::milliseconds settle) : m_settle(settle) {}

  // The devices refused now (every one of them: one missing from the list is no longer
  // refused, or gone). The lines to say now, "<device>: ..." without "\n".
  std::vector<std::string> Seen(const std::vector<RefusedDevice>& refused, Clock::time_point now);
  // Whether a device waits for `settle` to pass: the station looks at the devices again
  // until it has.
  bool Waiting() const;

private:
  struct Known {
    std::string due;   // the line for what it is now
    std::string told;  // the line said for it; empty: none yet
    Clock::time_point since;  // since when it is what it is now
  };
  std::chrono::milliseconds m_settle;
  std::map<std::string, Known> m_devices;  // by path
};

// The line for one device this user may not open.
std::string RefusedLine(const RefusedDevice& device);

}  // namespace kestrel_cli::station
