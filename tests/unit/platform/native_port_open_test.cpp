// Opening a port with the real Win32 calls: which names reach the system at all, and how a
// failed open is explained.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/comm.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

HANDLE OpenPort(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

class NativePortOpen : public ::testing::Test {
protected:
  void SetUp() override {
    SetDeviceOpener({});
    fs::create_directories(dir);
    std::ofstream(dir / "notaport") << "a file, not a port";
  }
  void TearDown() override {
    fs::current_path(previousCurrent);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  fs::path dir = fs::temp_directory_path() /
                 ("kestrel-native-port-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::path previousCurrent = fs::current_path();
};

TEST_F(NativePortOpen, ANameWithAFolderADriveOrAStreamIsNoPortAndReachesNothing) {
  // Each of these would open something if it reached the system (the first two a file).
  const std::wstring names[] = {
      (dir / "notaport").wstring(),
      L"..\\" + dir.filename().wstring() + L"\\notaport",
      L"\\\\.\\pipe\\kestrel",
      L"\\\\.\\C:",
      L"COM4:",
      L"\\\\.\\",
      L"",
  };
  fs::current_path(dir);
  for (const std::wstring& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(OpenPort(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
    EXPECT_EQ(LastOpenFailure().detail, "not a port name");
  }
}

TEST_F(NativePortOpen, SomethingThatOpensButHasNoLineSettingsIsNotASerialPortAndIsClosedAgain) {
  fs::current_path(dir);
  EXPECT_EQ(OpenPort(L"notaport"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotSerial);
  // Closed again: the file can be removed at once.
  std::error_code error;
  EXPECT_TRUE(fs::remove(dir / "notaport", error)) << error.message();
}

TEST_F(NativePortOpen, APortTheSystemDoesNotKnowIsNoSuchPortWithTheSystemsWords) {
  for (const std::wstring name : {L"\\\\.\\COM98", L"COM98"}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(OpenPort(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(LastOpenFailure().reason, OpenFailure::NotMapped);
    EXPECT_NE(LastOpenFailure().detail.find("(error 2)"), std::string::npos) << LastOpenFailure().detail;
  }
}

}  // namespace
