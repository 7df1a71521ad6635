// The station's live table on a terminal: a line for each scanner at work (its device, serial
// number, what is being done and the run's last progress line), drawn again in place below the
// station's lines as things move on. Off a terminal it draws nothing: a log gets the lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/kestrel-cli/station/scanner_tracker.h"

namespace kestrel_cli::station {

class StationBoard {
public:
  StationBoard(std::ostream& out, bool terminal, int columns) : m_out(out), m_terminal(terminal), m_columns(columns) {}

  // Draws the table again when it changed and was last drawn long enough ago.
  void Show(const std::vector<ScannerTracker::Entry>& active, const std::map<std::uint64_t, std::string>& progress,
            Clock::time_point now);
  // Takes the table away, so that a line can be written where it stood (it comes back at the
  // next Show).
  void Clear();

  // The table's lines (without line ends), for a terminal `columns` wide (0: unknown).
  static std::vector<std::string> Lines(const std::vector<ScannerTracker::Entry>& active,
                                        const std::map<std::uint64_t, std::string>& progress, int columns);

private:
  std::ostream& m_out;
  bool m_terminal;
  int m_columns;
  std::vector<std::string> m_drawn;
  Clock::time_point m_lastDrawn{};
};

}  // namespace kestrel_cli::station
