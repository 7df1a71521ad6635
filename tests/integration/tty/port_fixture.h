// A serial line for the tests: a pseudo-terminal whose slave is the port (linked as COM4 in
// a port directory of the test's own) and whose master is the other end of the cable.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm.h"
#include "platform/posix/pseudo_terminal.h"

namespace kestrel_test {

// Sets (or unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-tty-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longest real time a test waits for bytes that should arrive at once.
constexpr milliseconds kArrivalLimit{2000};

inline std::vector<std::uint8_t> AllByteValues() {
  std::vector<std::uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

class PortTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty()) << "no temporary directory";
    ports_ = root_.path() / "ports";
    std::filesystem::create_directory(ports_);
    portDir_.emplace("KESTREL_PORT_DIR", ports_.c_str());
    std::string error;
    pty_ = platform::PseudoTerminal::Open(&error);
    ASSERT_NE(pty_, nullptr) << error;
    ASSERT_TRUE(pty_->LinkAs("COM4", &error)) << error;
  }

  static platform::HANDLE OpenPort(const std::wstring& name) {
    using namespace platform;
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // Opens COM4 and sets it to `rate` 8N1 with the given write time-out.
  static platform::HANDLE OpenLine(std::uint32_t rate = 11520,
                                   platform::DWORD writeTimeoutMs = 1000) {
    using namespace platform;
    HANDLE h = OpenPort(L"COM4");
    if (h == INVALID_HANDLE_VALUE) return h;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = rate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = writeTimeoutMs;
    if (!SetCommState(h, &dcb) || !SetCommTimeouts(h, &timeouts)) {
      CloseHandle(h);
      return INVALID_HANDLE_VALUE;
    }
    return h;
  }

  // Puts a link `name` -> `target` into the port directory.
  void LinkPort(const std::string& name, const std::filesystem::path& target) {
    std::filesystem::create_symlink(target, ports_ / name);
  }

  // What the master receives, until `want` bytes are in or `limit` has passed.
  std::vector<std::uint8_t> ReadAtMaster(std::size_t want, milliseconds limit = kArrivalLimit) {
    std::vector<std::uint8_t> got;
    const auto end = Clock::now() + limit;
    while (got.size() < want && Clock::now() < end) {
      std::uint8_t buffer[4096];
      platform::DWORD n = 0;
      if (!pty_->Master().Read(buffer, sizeof buffer, n)) break;
      got.insert(got.end(), buffer, buffer + n);
      if (n == 0) std::this_thread::sleep_for(milliseconds(1));
    }
    return got;
  }

  // What the port receives, read as the port object does (the waiting count, then exactly
  // that many), until `want` bytes are in or `limit` has passed.
  static std::vector<std::uint8_t> ReadAtPort(platform::HANDLE h, std::size_t want,
                                              milliseconds limit = kArrivalLimit) {
    using namespace platform;
    std::vector<std::uint8_t> got;
    const auto end = Clock::now() + limit;
    while (got.size() < want && Clock::now() < end) {
      DWORD errors = 0;
      COMSTAT stat{};
      if (!ClearCommError(h, &errors, &stat)) break;
      if (stat.cbInQue == 0) {
        std::this_thread::sleep_for(milliseconds(1));
        continue;
      }
      std::vector<std::uint8_t> buffer(stat.cbInQue);
      DWORD n = 0;
      if (!ReadFile(h, buffer.data(), stat.cbInQue, &n, nullptr)) break;
      got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    return got;
  }

  TempDir root_;
  std::filesystem::path ports_;
  std::optional<ScopedEnv> portDir_;
  std::unique_ptr<platform::PseudoTerminal> pty_;
};

}  // namespace kestrel_test
