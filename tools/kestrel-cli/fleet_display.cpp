#include "tools/kestrel-cli/fleet_display.h"

#include <algorithm>

#include "tools/kestrel-cli/console_progress.h"
#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli {
namespace {

// The block is drawn at most this often; a run redraws its own line up to ten times a second.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// Used when the terminal does not say how wide it is.
constexpr int kAssumedColumns = 80;

// The start of what text says on one line: up to its first line break, blanks at the end cut.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  line.erase(line.find_last_not_of(" \t") + 1);
  return line;
}

}  // namespace

void FleetDisplay::DrawnLine::Write(const std::string& written) {
  for (const char c : written) {
    if (c == '\n') {
      ended = true;
      column = 0;
      continue;
    }
    if (ended) {
      text.clear();
      ended = false;
    }
    if (c == '\r') {
      column = 0;
    } else if (column < text.size()) {
      text[column++] = c;
    } else {
      text += c;
      ++column;
    }
  }
}

FleetDisplay::FleetDisplay(Console console, std::vector<std::string> ports) : m_console(console) {
  // A port given as a device path is outside text: shown by the one rule, measured in columns.
  for (const std::string& given : ports) {
    std::string port = Printable(given);
    m_portWidth = std::max(m_portWidth, TerminalWidth(port));
    m_states.push_back({std::move(port), {}, {}, {}, "starting"});
  }
}

void FleetDisplay::Say(std::size_t index, const std::string& text) {
  PortState& state = m_states.at(index);
  state.said += text;
  if (const std::string first = FirstLine(text); !first.empty()) {
    state.status = first;
    m_bChanged = true;
  }
  WriteMessageLines(state, false);
}

void FleetDisplay::WriteMessageLines(PortState& state, bool all) {
  std::size_t end = state.said.rfind('\n');
  if (all && !state.said.empty()) end = state.said.size() - 1;
  if (end == std::string::npos) return;
  // On the terminal the block is taken away first and drawn again below the new lines.
  const bool moveBlock = m_console.terminal && m_console.messagesOnSameTerminal && m_linesDrawn > 0;
  if (moveBlock) EraseBlock();
  std::size_t start = 0;
  while (start <= end) {
    std::size_t lineEnd = state.said.find('\n', start);
    if (lineEnd == std::string::npos || lineEnd > end) lineEnd = end + 1;
    m_console.messages << state.port << ": " << state.said.substr(start, lineEnd - start) << '\n';
    start = lineEnd + 1;
  }
  m_console.messages << std::flush;
  state.said.erase(0, end + 1);
  if (moveBlock) DrawBlock();
}

void FleetDisplay::Draw(std::size_t index, const std::string& text) {
  PortState& state = m_states.at(index);
  if (!m_console.terminal) {
    state.logLine += text;
    std::size_t end;
    while ((end = state.logLine.find('\n')) != std::string::npos) {
      m_console.progress << state.port << ": " << state.logLine.substr(0, end) << '\n';
      state.logLine.erase(0, end + 1);
    }
    m_console.progress << std::flush;
    return;
  }
  state.drawing.Write(text);
  std::string shown = state.drawing.text;
  shown.erase(shown.find_last_not_of(' ') + 1);
  if (!shown.empty() && shown != state.status) {
    state.status = shown;
    m_bChanged = true;
  }
}

void FleetDisplay::Ended(std::size_t index, const std::string& text) {
  PortState& state = m_states.at(index);
  WriteMessageLines(state, true);
  state.status = text;
  m_bChanged = true;
}

void FleetDisplay::Refresh(Clock::time_point now) {
  if (!m_console.terminal || !m_bChanged) return;
  if (m_linesDrawn > 0 && now - m_lastDrawn < kRedrawInterval) return;
  m_lastDrawn = now;
  DrawBlock();
}

void FleetDisplay::Finish() {
  for (PortState& state : m_states) {
    WriteMessageLines(state, true);
    if (!state.logLine.empty()) {
      m_console.progress << state.port << ": " << state.logLine << '\n' << std::flush;
      state.logLine.clear();
    }
  }
  if (!m_console.terminal) return;
  // The table that follows on the same terminal says it all again: the block goes. Elsewhere
  // the table goes elsewhere, and the block stays as last drawn.
  if (m_console.messagesOnSameTerminal) {
    if (m_linesDrawn > 0) EraseBlock();
    return;
  }
  DrawBlock();
  m_linesDrawn = 0;
}

std::string FleetDisplay::BlockLine(const PortState& state) const {
  const std::string port = state.port + std::string(m_portWidth - TerminalWidth(state.port), ' ');
  return TerminalLine(port + "  " + state.status, m_console.columns > 0 ? m_console.columns : kAssumedColumns);
}

void FleetDisplay::DrawBlock() {
  // Over the block drawn last, line by line (it has as many lines), or below what stands.
  if (m_linesDrawn > 0) m_console.progress << "\r\x1b[" << m_linesDrawn << 'A';
  for (const PortState& state : m_states) m_console.progress << "\x1b[2K" << BlockLine(state) << '\n';
  m_console.progress << std::flush;
  m_linesDrawn = m_states.size();
  m_bChanged = false;
}

void FleetDisplay::EraseBlock() {
  // Up to the block's first line, then everything from there to the end of the screen.
  m_console.progress << "\r\x1b[" << m_linesDrawn << "A\x1b[J" << std::flush;
  m_linesDrawn = 0;
}

}  // namespace kestrel_cli
