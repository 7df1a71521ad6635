/*
 * Turns the scanners at work into one text line each and repaints them in place with terminal
 * escape codes. Show compares the fresh lines with those last painted, held in m_drawn, and has
 * Clear wipe the old ones before it writes. This relies on the cursor standing just below the
 * table, so other output to the same terminal has to call Clear first.
 */
#include "tools/kestrel-cli/station/station_board.h"

#include "tools/kestrel-cli/console_progress.h"
#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli::station {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{200};

std::string PhaseText(const ScannerTracker::Entry& entry) {
  switch (entry.phase) {
    case ScannerTracker::Phase::Checking: return "checking its version";
    case ScannerTracker::Phase::Updating: return "updating from " + Printable(entry.versionBefore);
    case ScannerTracker::Phase::AwaitingReturn: return "waiting for it to restart";
    case ScannerTracker::Phase::Rechecking: return "checking its version after the update";
    case ScannerTracker::Phase::Done:
    case ScannerTracker::Phase::Ignored: break;
  }
  return "";
}

}  // namespace

std::vector<std::string> StationBoard::Lines(const std::vector<ScannerTracker::Entry>& active,
                                             const std::map<std::uint64_t, std::string>& progress, int columns) {
  std::vector<std::string> lines;
  for (const ScannerTracker::Entry& entry : active) {
    std::string line = Printable(entry.device.path);
    if (!entry.device.serialNumber.empty()) line += " " + Quoted(entry.device.serialNumber);
    line += "  " + PhaseText(entry);
    const auto found = progress.find(entry.id);
    if (found != progress.end() && !found->second.empty()) line += "  " + Printable(found->second);
    lines.push_back(TerminalLine(line, columns));
  }
  return lines;
}

void StationBoard::Show(const std::vector<ScannerTracker::Entry>& active,
                        const std::map<std::uint64_t, std::string>& progress, Clock::time_point now) {
  if (!m_terminal) return;
  std::vector<std::string> lines = Lines(active, progress, m_columns);
  // An unchanged table, or one painted under 200 ms ago, is left as it is. A skipped change is not
  // stored: painted at 1000 ms, a change at 1150 appears with the first call from 1200 on.
  if (lines == m_drawn || now - m_lastDrawn < kRedrawEvery) return;
  Clear();
  for (const std::string& line : lines) m_out << line << "\n";
  m_out.flush();
  m_drawn = std::move(lines);
  m_lastDrawn = now;
}

void StationBoard::Clear() {
  if (!m_terminal || m_drawn.empty()) return;
  // Up over the table's lines, and everything below the cursor away.
  m_out << "\x1b[" << m_drawn.size() << "A\r\x1b[J" << std::flush;
  // Empty means nothing is on screen: a second Clear writes nothing, and the next Show sees a
  // difference.
  m_drawn.clear();
}

}  // namespace kestrel_cli::station
