// What a run on several ports shows while its runs go on.
//
// Messages (what each run would have written on stdout: the program's message boxes, the
// tool's notes) go to the message stream as they come, each line with its port in front.
// Progress goes to the progress stream: on a terminal, a block of one line per port that is
// drawn again in place as the runs move on (messages are written above it); elsewhere, each
// run's own log lines, with the port in front.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kestrel_cli {

class FleetDisplay {
public:
  using Clock = std::chrono::steady_clock;

  struct Console {
    std::ostream& messages;
    std::ostream& progress;
    bool terminal = false;                  // the progress stream is a terminal
    bool messagesOnSameTerminal = false;    // the message stream is that terminal too
    int columns = 0;                        // its width; 0 when unknown
  };

  FleetDisplay(Console console, std::vector<std::string> ports);

  // Text that port `index`'s run wrote on its stdout at one flush.
  void Say(std::size_t index, const std::string& text);
  // Text that it wrote on its stderr (its progress) at one flush.
  void Draw(std::size_t index, const std::string& text);
  // Its run is over; on a terminal its line says `text` from now on.
  void Ended(std::size_t index, const std::string& text);
  // Draws the block again when it changed and was last drawn long enough ago.
  void Refresh(Clock::time_point now);
  // Ends unfinished lines, and leaves the block as last drawn above what follows, or takes it
  // away when what follows (the table) comes on the same terminal.
  void Finish();

private:
  // A line as a terminal shows what is written on it: a carriage return goes back to its
  // start, and what follows writes over what stood there.
  struct DrawnLine {
    std::string text;
    std::size_t column = 0;
    bool ended = false;  // a line break came; the next text starts a new line
    void Write(const std::string& written);
  };

  struct PortState {
    std::string port;
    std::string said;       // stdout text not yet ended by a line break
    std::string logLine;    // stderr text not yet ended by a line break (off a terminal)
    DrawnLine drawing;
    std::string status;     // what its line in the block says
  };

  void WriteMessageLines(PortState& state, bool all);
  std::string BlockLine(const PortState& state) const;
  void DrawBlock();
  void EraseBlock();

  Console m_console;
  std::vector<PortState> m_states;
  std::size_t m_portWidth = 0;
  std::size_t m_linesDrawn = 0;  // the lines of the block on the terminal now
  bool m_bChanged = true;
  Clock::time_point m_lastDrawn{};
};

}  // namespace kestrel_cli
