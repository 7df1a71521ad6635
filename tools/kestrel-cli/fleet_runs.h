// The runs of kestrel-cli that a run on several ports and the station start (one per port, or
// one per check or update of a device): each a child process of this program, with a thread
// of its own that reads the child's output line by line and hands each line to the main loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"

namespace kestrel_cli {

// This program's file, to start it once more for each run. Noted the first time it is asked
// for, and main() asks at once: once a package upgrade replaces the file under a process that
// has been running (a station runs for days), the system names it ".../kestrel-cli (deleted)".
const std::string& ProgramFileOfRuns();

// What the readers hand to the main loop, in the order it came; the main loop waits for it.
template <class Event>
class EventQueue {
public:
  void Push(Event event) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events.push_back(std::move(event));
    }
    m_ready.notify_one();
  }
  // The first event, waiting up to `wait` for one; nothing when none came.
  std::optional<Event> Pop(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_ready.wait_for(lock, wait, [this] { return !m_events.empty(); })) return std::nullopt;
    Event event = std::move(m_events.front());
    m_events.pop_front();
    return event;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Event> m_events;
};

// One run: the child and the thread that reads its output.
class ChildRun {
public:
  // Called on the reader's thread with each line of the output, then once with nothing when
  // the output has ended.
  using OutputSink = std::function<void(std::optional<std::string> line)>;

  ChildRun() = default;
  // Only on the way out of an error is a reader still running: the child is stopped, which
  // ends its output and with it the reader.
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // Starts `argv` in a process group of its own (a Ctrl-C at the terminal reaches this process
  // only, which passes it on), its standard error on its output, with `environment` added.
  // Each line reaches `sink` without its line end: the C run-time of Windows ends text lines
  // with CR LF. False, with the reason in Error(), when it could not be started.
  bool Start(const std::vector<std::string>& argv, const platform::ChildProcess::Environment& environment,
             OutputSink sink);
  const std::string& Error() const { return m_child.Error(); }

  platform::ChildProcess& Child() { return m_child; }
  // Once the sink has been told that the output ended: the reader's thread is gone.
  void JoinReader();

private:
  platform::ChildProcess m_child;
  std::thread m_reader;
};

}  // namespace kestrel_cli
