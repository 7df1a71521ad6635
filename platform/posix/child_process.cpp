/*
 * Runs one child program at a time, with its standard output on a pipe that is read here without
 * blocking. StartWith spawns the child and resets the state, ReadMore gathers its output in
 * pending_, and Wait or Terminate collects its exit status. A pid_ above 0 means a child not yet
 * waited for; once it is collected or lost, pid_ becomes -1, so a number the system may reuse is
 * not signalled. Output and exit are tracked apart, so what is left in the pipe can still be read
 * after the child has ended.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often Wait looks whether the child has ended.
constexpr std::chrono::milliseconds kReapInterval{2};

// The error number is a parameter because posix_spawn returns its error, while pipe2 leaves it in
// errno.
std::string ErrorText(const std::string& what, int error) {
  return what + ": " + std::generic_category().message(error);
}

// The status as a shell reports it: the exit code, or 128 + the signal that ended it.
int ShellStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A child ended by SIGKILL (9) gives 137, the same value as one that exits with code 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// This process's environment with `extra` added; a variable in `extra` replaces the one of
// the same name.
std::vector<std::string> ChildEnvironment(const ChildProcess::Environment& extra) {
  std::set<std::string> replaced;
  for (const auto& [name, value] : extra) replaced.insert(name);
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    // An entry without an equals sign counts as a name in full, since substr then takes the whole
    // text.
    if (!replaced.contains(text.substr(0, text.find('=')))) result.push_back(text);
  }
  for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into the given strings, which must stay alive and unchanged while the list is
// in use. The closing null marks the end for posix_spawn.
std::vector<char*> PointerList(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The spawn attributes and file actions, released however Start leaves.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // Both members may own memory that the destructor releases, so a copy would release it twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

struct ChildProcess::Native {
  int outFd = -1;
};

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
  // This can block for Terminate's default grace time when the child does not end at once.
  if (pid_ > 0) Terminate();
  CloseOutput();
}

void ChildProcess::CloseOutput() {
  if (native_ && native_->outFd >= 0) ::close(native_->outFd);
  // Forgetting the number makes a second call harmless; otherwise it could close an unrelated
  // descriptor that got the same number.
  if (native_) native_->outFd = -1;
}

// A failed start changes only error_: the status and output of an earlier child stay until a new
// one runs.
bool ChildProcess::StartWith(const std::vector<std::string>& argv, const StartOptions& options) {
  const Environment& extraEnvironment = options.extraEnvironment;
  error_.clear();
  if (pid_ > 0) {
    error_ = "a child is already running";
    return false;
  }
  if (argv.empty() || argv.front().empty()) {
    error_ = "no program to start";
    return false;
  }
  for (const auto& [name, value] : extraEnvironment) {
    // A name such as A=B with the value c would reach the child as A=B=c, which sets A to B=c.
    if (name.empty() || name.find('=') != std::string::npos) {
      error_ = "not an environment variable name: " + name;
      return false;
    }
  }

  int pipeFds[2];
  // Close-on-exec keeps both ends out of every program started from here; the child gets only the
  // copies made by dup2. A stray copy of the write end would hold back the end of the output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error_ = ErrorText("pipe", errno);
    return false;
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 1);
  // Joining the output wins over a file when both are set; with neither, the child shares this
  // process's standard error.
  if (options.stderrToOutput) {
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 2);
  } else if (!options.stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&setup.actions, 2, options.stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The child starts with no signal blocked and the ending signals at their defaults, so it
  // can be asked to end whatever this process does with them.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) {
    // Group 0 makes the child the leader of a new group, so a Ctrl+C at the terminal does not
    // reach it along with this process.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  // Each attribute set above counts only if its flag is given here.
  posix_spawnattr_setflags(&setup.attributes, flags);

  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment(extraEnvironment);
  std::vector<char*> argPointers = PointerList(args);
  std::vector<char*> envPointers = PointerList(env);

  pid_t pid = -1;
  // As in a shell, a name with a slash is a path and any other is looked up in PATH.
  const bool searchPath = argv.front().find('/') == std::string::npos;
  const int result =
      searchPath ? posix_spawnp(&pid, args.front().c_str(), &setup.actions, &setup.attributes,
                                argPointers.data(), envPointers.data())
                 : posix_spawn(&pid, args.front().c_str(), &setup.actions, &setup.attributes,
                               argPointers.data(), envPointers.data());
  ::close(pipeFds[1]);
  // The write end is closed here by now, so the read end reports the end once the child's side has
  // closed its copies.
  if (result != 0) {
    ::close(pipeFds[0]);
    error_ = ErrorText(argv.front(), result);
    return false;
  }

  // An earlier child's pipe may still be open if it was not read to its end.
  CloseOutput();
  if (!native_) native_ = std::make_unique<Native>();
  native_->outFd = pipeFds[0];
  // The two ends of a pipe have separate status flags, so the child's writes still block as usual.
  fcntl(native_->outFd, F_SETFL, fcntl(native_->outFd, F_GETFL) | O_NONBLOCK);
  outputEnded_ = false;
  pending_.clear();
  status_.reset();
  pid_ = pid;
  return true;
}

// True means that the output has not ended, not that something came: with an empty pipe and a
// timeout of 0 it returns true and adds nothing. One call adds at most 4096 bytes.
bool ChildProcess::ReadMore(int timeoutMs) {
  if (outputEnded_ || !native_ || native_->outFd < 0) {
    outputEnded_ = true;
    return false;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(native_->outFd, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      outputEnded_ = true;
      CloseOutput();
      return false;
    }
    if (errno == EINTR) continue;
    // Rounding up keeps the last part of a millisecond: 0.4 ms left becomes a poll of 1 ms instead
    // of an early return.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return true;
    pollfd p{native_->outFd, POLLIN, 0};
    // The result is not needed, as the next read tells data, end and timeout apart.
    poll(&p, 1, static_cast<int>(left));
  }
}

// Looks at least once, even with a timeout of 0 or less. An empty result means that the child
// still runs, or that there is no status to be had; a known status is returned again on later
// calls.
std::optional<int> ChildProcess::Wait(int timeoutMs) {
  if (status_ || pid_ <= 0) return status_;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int waitStatus = 0;
    const pid_t done = waitpid(pid_, &waitStatus, WNOHANG);
    if (done == pid_) {
      status_ = ShellStatus(waitStatus);
      pid_ = -1;
      return status_;
    }
    if (done < 0 && errno != EINTR) {
      // Not our child any more (someone else waited for it): its number is no longer ours.
      pid_ = -1;
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kReapInterval);
  }
}

bool ChildProcess::PassOn(StopKind kind) {
  switch (kind) {
    case StopKind::Interrupt: return Signal(SIGINT);
    case StopKind::Terminate: return Signal(SIGTERM);
    case StopKind::HangUp: return Signal(SIGHUP);
  }
  return false;
}

bool ChildProcess::Signal(int signalNumber) {
  // The check matters beyond the missing child: kill with -1 would signal every process this one
  // may signal.
  if (status_ || pid_ <= 0) return false;
  return ::kill(pid_, signalNumber) == 0;
}

std::optional<int> ChildProcess::Terminate(int graceMs) {
  if (status_ || pid_ <= 0) return status_;
  ::kill(pid_, SIGTERM);
  if (auto status = Wait(graceMs)) return status;
  // Wait also returns nothing when the child was lost, and pid_ is then -1, which must not reach
  // the kill below.
  if (pid_ <= 0) return status_;
  ::kill(pid_, SIGKILL);
  int waitStatus = 0;
  pid_t done;
  do {
    // SIGKILL cannot be caught or ignored, so this wait has no time limit. An interrupted call is
    // repeated, or the ended child would stay uncollected.
    done = waitpid(pid_, &waitStatus, 0);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) status_ = ShellStatus(waitStatus);
  pid_ = -1;
  return status_;
}

void HearStopRequestsFromParent() {
  // The parent's signals come as they are, to this process alone (its own process group).
}

std::string ThisProgramFile() {
  std::error_code error;
  // The overload with an error code does not throw for an unreadable link; the caller gets an
  // empty string instead.
  const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : file.string();
}

}  // namespace platform
