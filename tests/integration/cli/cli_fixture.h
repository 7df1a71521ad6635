// kestrel-cli as a user runs it: a child process with a port directory of the test's own,
// stdin on /dev/null (no terminal), stdout read whole, stderr kept in a file; kestrel-sim,
// when a case wants a scanner, started the same way and linked as COM4.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/integration/tty/port_fixture.h"

namespace cli_test {

namespace fs = std::filesystem;

constexpr int kReadyWaitMs = 5000;
// Longest a run may take: the silent scanner's 15 s watch and a few seconds besides.
constexpr int kRunLimitMs = 40000;

inline const std::string kDeviceMissing =
    "ERROR: Device not exist or device power off.\n Please check cable connect, device!\n";

struct CliRun {
  int status = -1;
  std::string out;  // stdout exactly as written
  std::string err;  // stderr exactly as written

  // The lines of stdout that start with `prefix`.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(start, end - start);
      if (line.starts_with(prefix)) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `path` holds `text` within `timeoutMs` (a child's stderr file, as it writes it).
inline bool WaitForText(const fs::path& path, const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A child's standard output up to the line that holds `text` (the whole output when `text` is
// empty), or up to its end, within `timeoutMs` in all.
inline std::string ReadUntil(platform::ChildProcess& child, const std::string& text, int timeoutMs) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<std::string> line = child.ReadLine(1000)) {
      out += *line + "\n";
      if (!text.empty() && line->find(text) != std::string::npos) break;
    } else if (child.OutputEnded()) {
      break;
    }
  }
  return out;
}

// All of a child's standard output until it ends, within `timeoutMs` in all.
inline std::string ReadAll(platform::ChildProcess& child, int timeoutMs) { return ReadUntil(child, {}, timeoutMs); }

// An image as the scanner receives it: the bytes, then 0x00 up to the XMODEM-1K block size
// (1024-byte blocks; a 128-byte one for a remainder of 1 to 128 bytes).
inline std::string Padded(const std::string& image) {
  const std::size_t rest = image.size() % 1024;
  const std::size_t padding = rest == 0 ? 0 : rest <= 128 ? 128 - rest : 1024 - rest;
  return image + std::string(padding, '\0');
}

class CliTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty()) << "no temporary directory";
    ports_ = root_.path() / "ports";
    files_ = root_.path() / "files";
    fs::create_directory(ports_);
    fs::create_directory(files_);
  }

  void TearDown() override { sim_.Terminate(); }

  // Starts the simulator as COM4 with `args` added, and waits for its ready line.
  void StartScanner(const std::vector<std::string>& args = {}) { StartScannerAs(sim_, "COM4", SavedPath(), args); }

  // Starts the simulator in `sim` as `port`, keeping what it receives in `saved`.
  void StartScannerAs(platform::ChildProcess& sim, const std::string& port, const fs::path& saved,
                      const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {KESTREL_SIM_PATH, "--port", port, "--save", saved.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(sim.Start(argv, Environment())) << sim.Error();
    const std::optional<std::string> line = sim.ReadLine(kReadyWaitMs);
    ASSERT_TRUE(line && line->starts_with("ready " + port + " ")) << line.value_or("no ready line");
    scannerDevice_ = line->substr(("ready " + port + " ").size());
  }

  // Runs kestrel-cli with `args` to its end. `stderrPath`: where its stderr goes (a file of
  // the test's own when empty). `program`: what runs kestrel-cli, when not itself (a shell
  // that sets its current folder first, ...).
  CliRun RunCli(const std::vector<std::string>& args, fs::path stderrPath = {},
                const std::string& program = KESTREL_CLI_PATH) {
    const bool ownStderr = stderrPath.empty();
    if (ownStderr) stderrPath = root_.path() / "stderr.txt";
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ChildProcess cli;
    CliRun run;
    if (!cli.Start(argv, CliEnvironment(), stderrPath.string())) {
      ADD_FAILURE() << cli.Error();
      return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      const std::optional<std::string> line = cli.ReadLine(static_cast<int>(left.count()));
      if (!line) break;  // the output ended (or the time is up)
      run.out += *line + "\n";
    }
    const std::optional<int> status = cli.Wait(2000);
    if (!status) {
      ADD_FAILURE() << "kestrel-cli did not end; output so far:\n" << run.out;
      cli.Terminate();
      return run;
    }
    run.status = *status;
    if (ownStderr) run.err = ReadFile(stderrPath);
    return run;
  }

  // A file of `size` random bytes named `name` in the test's folder.
  fs::path MakeImage(const std::string& name, std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    const fs::path path = files_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path SavedPath() const { return root_.path() / "received-by-scanner.bin"; }

  platform::ChildProcess::Environment Environment() const { return {{"KESTREL_PORT_DIR", ports_.string()}}; }

  // kestrel-cli's environment: the simulator's, with the variables of cliEnvironment_ in place
  // of those of the same name.
  platform::ChildProcess::Environment CliEnvironment() const {
    platform::ChildProcess::Environment env = cliEnvironment_;
    for (const auto& variable : Environment()) {
      const auto same = [&variable](const auto& v) { return v.first == variable.first; };
      if (std::none_of(env.begin(), env.end(), same)) env.push_back(variable);
    }
    return env;
  }

  kestrel_test::TempDir root_;
  fs::path ports_;
  fs::path files_;
  platform::ChildProcess sim_;
  std::string scannerDevice_;  // the line of the scanner started last, e.g. /dev/pts/3
  platform::ChildProcess::Environment cliEnvironment_;
};

}  // namespace cli_test
