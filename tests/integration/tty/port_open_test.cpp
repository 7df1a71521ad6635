// Opening a port by its COM name: the port directory, names that must lead nowhere else,
// devices that are no serial port, and the exclusive open.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "platform/posix/port_directory.h"
#include "port_fixture.h"

namespace kestrel_test {
namespace {

using namespace platform;

TEST(PortNameTest, StandsForOneFileNameInsideThePortDirectory) {
  const struct {
    std::wstring portName;
    std::optional<std::string> fileName;
  } cases[] = {
      {L"COM4", "COM4"},
      {L"\\\\.\\COM12", "COM12"},
      {L"COM3x", "COM3x"},
      {L"COM05", "COM05"},
      {L"\\\\.\\\\\\.\\COM4", std::nullopt},  // only one prefix comes off
      {L"COM\u00c4", "COM\xc3\x84"},           // file names are UTF-8
      {L"", std::nullopt},
      {L"\\\\.\\", std::nullopt},
      {L".", std::nullopt},
      {L"..", std::nullopt},
      {L"\\\\.\\..", std::nullopt},
      {L"COM..4", std::nullopt},
      {L"../COM4", std::nullopt},
      {L"COM1/../COM4", std::nullopt},
      {L"/dev/ttyS0", std::nullopt},
      {L"..\\x", std::nullopt},
      {L"COM4\\", std::nullopt},
      {std::wstring(L"COM4\0x", 6), std::nullopt},
      {std::wstring(L"COM") + wchar_t(0xD800), std::nullopt},  // no UTF-8 form: not "COM?"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(PortFileName(c.portName).value_or("(none)"));
    EXPECT_EQ(PortFileName(c.portName), c.fileName);
  }
}

TEST(PortDirectoryTest, ComesFromTheEnvironment) {
  const struct {
    const char* portDir;
    const char* xdgConfig;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/srv/ports", "/cfg", "/home/u", "/srv/ports"},
      {"", "/cfg", "/home/u", "/cfg/kestrel/ports"},
      {nullptr, "/cfg", "/home/u", "/cfg/kestrel/ports"},
      {nullptr, "", "/home/u", "/home/u/.config/kestrel/ports"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/kestrel/ports"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/kestrel/ports"},
  };
  for (const auto& c : cases) {
    ScopedEnv portDir("KESTREL_PORT_DIR", c.portDir);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfig);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(PortDirectory(), c.expected);
  }
}

class PortOpenTest : public PortTest {};

TEST_F(PortOpenTest, OpensThroughTheLinkNamedAfterThePort) {
  LinkPort("COM12", pty_->SlavePath());
  LinkPort("COM05", pty_->SlavePath());
  for (const wchar_t* name : {L"COM4", L"\\\\.\\COM4", L"\\\\.\\COM12", L"COM05"}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    const HANDLE h = OpenPort(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
    EXPECT_EQ(LastOpenFailure().reason, OpenFailure::None);
    EXPECT_TRUE(CloseHandle(h));
  }
  // The name is taken exactly as given.
  EXPECT_EQ(OpenPort(L"COM5"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
  EXPECT_EQ(LastOpenFailure().device, "");

  // A mapped device that is unplugged: no such port either, but the failure names it.
  LinkPort("COM6", "/dev/no-such-tty");
  EXPECT_EQ(OpenPort(L"COM6"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
  EXPECT_EQ(LastOpenFailure().device, "/dev/no-such-tty");
}

TEST_F(PortOpenTest, NamesThatWouldLeaveThePortDirectoryOpenNothing) {
  // Each name below would reach the pseudo-terminal if it were taken as a path.
  const auto outside = root_.path();
  std::filesystem::create_symlink(pty_->SlavePath(), outside / "x");
  std::filesystem::create_symlink(pty_->SlavePath(), outside / "COM4");
  std::filesystem::create_directory(ports_ / "COM1");
  for (const wchar_t* name : {L"..\\x", L"../x", L"COM1/../COM4", L"../COM4", L"\\\\.\\..",
                              L"\\\\.\\..\\x", L"COM7", L""}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    EXPECT_EQ(OpenPort(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
  }
}

TEST_F(PortOpenTest, SomethingOtherThanASerialDeviceIsRefused) {
  std::ofstream(root_.path() / "image.bin") << "data";
  ASSERT_EQ(mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
  const struct {
    const char* port;
    std::filesystem::path target;
  } cases[] = {
      {"COM5", root_.path() / "image.bin"},
      {"COM6", root_.path()},
      {"COM7", "/dev/null"},  // a character device, but no terminal
      {"COM8", root_.path() / "fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    LinkPort(c.port, c.target);
    const std::string name(c.port);
    EXPECT_EQ(OpenPort(std::wstring(name.begin(), name.end())), INVALID_HANDLE_VALUE);
    const OpenFailureInfo failure = LastOpenFailure();
    EXPECT_EQ(failure.reason, OpenFailure::NotSerial);
    EXPECT_EQ(failure.device, c.target.string());
  }
}

TEST_F(PortOpenTest, ASecondOpenIsBusyUntilTheFirstCloses) {
  const HANDLE first = OpenPort(L"COM4");
  ASSERT_NE(first, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;

  EXPECT_EQ(OpenPort(L"COM4"), INVALID_HANDLE_VALUE);
  const OpenFailureInfo failure = LastOpenFailure();
  EXPECT_EQ(failure.reason, OpenFailure::Busy);
  EXPECT_EQ(failure.path, L"COM4");
  EXPECT_EQ(failure.device, pty_->SlavePath());

  ASSERT_TRUE(CloseHandle(first));
  const HANDLE again = OpenPort(L"COM4");
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  EXPECT_TRUE(CloseHandle(again));
}

// Runs `check` in a child process as the user "nobody" and returns its exit status. Only
// root can do this; the caller skips otherwise.
int AsOrdinaryUser(const passwd& user, const std::function<int()>& check) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) {
      _exit(255);
    }
    _exit(check());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Root passes the exclusive mode of a tty, so these cases need an ordinary user to show it.
class OrdinaryUserTest : public PortTest {
protected:
  void SetUp() override {
    PortTest::SetUp();
    if (HasFatalFailure()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as an ordinary user";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user 'nobody'";
    user_ = *nobody;
    std::filesystem::permissions(root_.path(), std::filesystem::perms(0755));
  }
  passwd user_{};
};

TEST_F(OrdinaryUserTest, NobodyElseOpensThePortWhileItIsOpenAndAnyoneCanAfterwards) {
  ASSERT_EQ(chmod(pty_->SlavePath().c_str(), 0666), 0);
  const std::string slave = pty_->SlavePath();
  const auto openSlaveDirectly = [&slave] {
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 ? 0 : errno;
  };

  const HANDLE h = OpenPort(L"COM4");
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << LastOpenFailure().detail;
  EXPECT_EQ(AsOrdinaryUser(user_, openSlaveDirectly), EBUSY);
  ASSERT_TRUE(CloseHandle(h));
  // The pseudo-terminal outlives the close: its exclusive mode must not.
  EXPECT_EQ(AsOrdinaryUser(user_, openSlaveDirectly), 0);
}

TEST_F(OrdinaryUserTest, AUserOutsideTheDevicesGroupIsToldWhichGroupToJoin) {
  ASSERT_EQ(chmod(pty_->SlavePath().c_str(), 0660), 0);
  struct stat st {};
  ASSERT_EQ(stat(pty_->SlavePath().c_str(), &st), 0);
  const group* owner = getgrgid(st.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string groupName = owner->gr_name;

  const int status = AsOrdinaryUser(user_, [&groupName] {
    if (OpenPort(L"COM4") != INVALID_HANDLE_VALUE) return 1;
    const OpenFailureInfo failure = LastOpenFailure();
    if (failure.reason != OpenFailure::Permission) return 2;
    return failure.detail == groupName ? 0 : 3;
  });
  EXPECT_EQ(status, 0) << "1: opened, 2: another reason, 3: another group than " << groupName;
}

TEST_F(PortOpenTest, ThePseudoTerminalLeavesAUsersOwnMappingAlone) {
  // The user's own mappings, one with its device unplugged (no such device here).
  LinkPort("COM9", "/dev/ttyACM0");
  LinkPort("COM11", pty_->SlavePath());
  auto other = PseudoTerminal::Open();
  ASSERT_NE(other, nullptr);
  const auto slaveDir = std::filesystem::path(other->SlavePath()).parent_path();
  for (const char* port : {"COM9", "COM11"}) {
    const auto before = std::filesystem::read_symlink(ports_ / port);
    EXPECT_FALSE(other->LinkAs(port)) << port;
    EXPECT_EQ(std::filesystem::read_symlink(ports_ / port), before) << port;
  }

  // A link left behind by a pair that is gone is taken over.
  LinkPort("COM10", slaveDir / "999999");
  EXPECT_TRUE(other->LinkAs("COM10"));
  EXPECT_EQ(std::filesystem::read_symlink(ports_ / "COM10"), other->SlavePath());
  other.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ports_ / "COM10")));
}

}  // namespace
}  // namespace kestrel_test
