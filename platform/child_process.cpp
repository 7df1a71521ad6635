// The part of child processes common to every system: the child's output, line by line.
#include "platform/child_process.h"

#include <chrono>
#include <utility>

namespace platform {

std::optional<std::string> ChildProcess::ReadLine(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (outputEnded_) {
      if (pending_.empty()) return std::nullopt;
      return std::exchange(pending_, std::string());
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const std::size_t before = pending_.size();
    if (!ReadMore(static_cast<int>(left > 0 ? left : 0))) continue;  // ended: the rest as a line
    if (pending_.size() == before && left <= 0) return std::nullopt;
  }
}

bool ChildProcess::OutputEnded() const { return outputEnded_ && pending_.empty(); }

}  // namespace platform
