/*
 * Starts a child process and passes its output to a sink from a reader thread, which runs until
 * the output ends. JoinReader then collects the thread; the destructor does so when nobody has.
 */
#include "tools/kestrel-cli/fleet_runs.h"

namespace kestrel_cli {
namespace {

// A reader waits this long in one go for its run's next line.
constexpr int kReadSliceMs = 60000;

}  // namespace

const std::string& ProgramFileOfRuns() {
  static const std::string file = platform::ThisProgramFile();
  return file;
}

ChildRun::~ChildRun() {
  if (!m_reader.joinable()) return;
  // Stopped before the join, which could otherwise last as long as the child runs.
  m_child.Terminate();
  m_reader.join();
}

bool ChildRun::Start(const std::vector<std::string>& argv, const platform::ChildProcess::Environment& environment,
                     OutputSink sink) {
  platform::ChildProcess::StartOptions start;
  start.extraEnvironment = environment;
  start.stderrToOutput = true;
  start.ownProcessGroup = true;
  if (!m_child.StartWith(argv, start)) return false;
  m_reader = std::thread([this, sink = std::move(sink)] {
    for (;;) {
      // Nothing means that the wait ran out, and the loop asks again, or that the output ended.
      std::optional<std::string> line = m_child.ReadLine(kReadSliceMs);
      if (line) {
        if (line->ends_with('\r')) line->pop_back();
        sink(std::move(line));
      } else if (m_child.OutputEnded()) {
        sink(std::nullopt);
        return;
      }
    }
  });
  return true;
}

void ChildRun::JoinReader() {
  if (m_reader.joinable()) m_reader.join();
}

}  // namespace kestrel_cli
