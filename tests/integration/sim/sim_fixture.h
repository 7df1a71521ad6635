// The simulator as the program meets it: kestrel-sim started as a child process in a port
// directory of the test's own, and COM4 opened with the program's own port object over the
// real tty backend and the real clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "serial/SerialComm.h"
#include "tests/integration/tty/port_fixture.h"

namespace sim_test {

using std::chrono::milliseconds;

// Time for the simulator to start and say it is ready, and for a reply to come.
constexpr int kReadyWaitMs = 5000;
constexpr milliseconds kReplyWait{1000};
// How long a test listens to be sure that nothing more comes.
constexpr milliseconds kQuietWait{300};

class SimTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty()) << "no temporary directory";
    ports_ = root_.path() / "ports";
    std::filesystem::create_directory(ports_);
    portDir_.emplace("KESTREL_PORT_DIR", ports_.c_str());
  }

  void TearDown() override {
    port_.Close();
    sim_.Terminate();
  }

  // Starts the simulator on COM4 with `args` added.
  bool StartSimulator(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KESTREL_SIM_PATH, "--port", "COM4"};
    argv.insert(argv.end(), args.begin(), args.end());
    return sim_.Start(argv, {{"KESTREL_PORT_DIR", ports_.string()}});
  }

  // Starts the simulator and waits for its ready line.
  void StartReady(const std::vector<std::string>& args = {}) {
    ASSERT_TRUE(StartSimulator(args)) << sim_.Error();
    const std::optional<std::string> line = sim_.ReadLine(kReadyWaitMs);
    ASSERT_TRUE(line.has_value()) << "no ready line";
    EXPECT_TRUE(line->starts_with("ready COM4 /dev/pts/")) << *line;
  }

  // Opens COM4 as the program does.
  void OpenPort() {
    ASSERT_TRUE(port_.Open(L"COM4")) << platform::LastOpenFailure().detail;
    ASSERT_TRUE(port_.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE"));
  }

  void Send(const std::string& text) {
    std::uint32_t written = 0;
    ASSERT_TRUE(port_.Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                            static_cast<std::uint32_t>(text.size()), &written));
    ASSERT_EQ(written, text.size());
  }

  // What the port receives until `want` bytes are in or `limit` has passed.
  std::string Receive(std::size_t want, milliseconds limit = kReplyWait) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      std::uint8_t buffer[4096];
      std::uint32_t n = 0;
      if (!port_.Read(buffer, sizeof buffer, &n)) break;
      got.append(reinterpret_cast<const char*>(buffer), n);
      if (n == 0) std::this_thread::sleep_for(milliseconds(1));
    }
    return got;
  }

  // Whatever else arrives while the test listens for a moment.
  std::string Rest() { return Receive(SIZE_MAX, kQuietWait); }

  std::filesystem::path LinkPath() const { return ports_ / "COM4"; }

  kestrel_test::TempDir root_;
  std::filesystem::path ports_;
  std::optional<kestrel_test::ScopedEnv> portDir_;
  platform::ChildProcess sim_;
  CSerialComm port_;
};

}  // namespace sim_test
