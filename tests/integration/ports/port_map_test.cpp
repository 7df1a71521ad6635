// The port directory as a person keeps it: what is in it, links made to serial devices and
// taken away, and a port directory of one run's own.
#include "platform/port_map.h"

#include <algorithm>
#include <fstream>

#include "platform/comm.h"
#include "platform/ports.h"
#include "platform/serial_devices.h"
#include "tests/integration/ports/ports_fixture.h"

namespace kestrel_test {
namespace {

namespace fs = std::filesystem;
using platform::MapResult;
using platform::MapStatus;
using platform::PortDirectoryEntry;
using Leads = PortDirectoryEntry::Leads;

// Gives the target text as the link stores it, without following it. The error_code overload does
// not throw, so a missing path or a plain file gives an empty string, which fails a comparison
// with a real target.
std::string LinkAt(const fs::path& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
}

// A file that cannot be opened reads as empty text, so a deleted file fails the comparisons below
// as an overwritten one does.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using PortMapTest = PortsTest;

TEST_F(PortMapTest, ListsEveryEntryOfThePortDirectoryWithWhereItLeads) {
  fs::create_directories(ports_ / "folder");
  std::ofstream(ports_ / "COM8") << "notes";
  fs::create_symlink(Device("ttyACM0"), ports_ / "COM4");
  // Making a symlink does not check its target, so a link that leads nowhere can be set up like
  // this.
  fs::create_symlink("/dev/ttyACM9", ports_ / "COM12");
  fs::create_symlink(ports_ / "COM8", ports_ / "COM6");

  const std::vector<PortDirectoryEntry> entries = platform::ListPortDirectory();

  struct Expected {
    std::string name;
    bool isLink;
    std::string target;
    Leads leads;
  };
  // In the order of the names as strings, not of the port numbers: COM12 comes before COM4 because
  // '1' sorts before '4', and the lower-case folder comes last.
  const Expected expected[] = {
      {"COM12", true, "/dev/ttyACM9", Leads::Missing},
      {"COM4", true, Device("ttyACM0"), Leads::Device},
      {"COM6", true, (ports_ / "COM8").string(), Leads::NotDevice},
      {"COM8", false, "", Leads::NotDevice},
      {"folder", false, "", Leads::NotDevice},
  };
  // Stops the test on a mismatch, since the loop indexes expected by the size of entries.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].isLink, expected[i].isLink);
    EXPECT_EQ(entries[i].target, expected[i].target);
    EXPECT_EQ(entries[i].leads, expected[i].leads);
  }
  // Entry 1 is COM4, the one link here that leads to a device; its number must be the one the
  // device check gives for the same node.
  EXPECT_EQ(entries[1].deviceNumber, platform::CheckSerialDevice(Device("ttyACM0")).deviceNumber);
}

TEST_F(PortMapTest, MapsAPortToTheStableNameOfItsDeviceAndTheProgramOpensIt) {
  const MapResult result = platform::MapPort("COM4", Device("ttyACM0"), false);

  EXPECT_EQ(result.status, MapStatus::Done);
  // Asked for by its plain device path, yet linked by its by-id name.
  EXPECT_EQ(result.target, ById());
  EXPECT_EQ(result.linkPath, (ports_ / "COM4").string());
  EXPECT_EQ(LinkAt(ports_ / "COM4"), ById());  // the port directory was made for it
  const platform::HANDLE port = platform::CreateFileW(L"COM4", platform::GENERIC_READ | platform::GENERIC_WRITE, 0,
                                                      nullptr, platform::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, platform::INVALID_HANDLE_VALUE);
  platform::CloseHandle(port);
}

TEST_F(PortMapTest, AMappingIsReplacedOnlyWhenForcedAndWhatIsNoLinkNever) {
  // ttyUSB0 has no by-id name, so its link holds the device path and cannot be confused with the
  // ById() target that replaces it.
  ASSERT_EQ(platform::MapPort("COM4", Device("ttyUSB0"), false).status, MapStatus::Done);

  const MapResult kept = platform::MapPort("COM4", Device("ttyACM0"), false);
  EXPECT_EQ(kept.status, MapStatus::Taken);
  // On Taken, the target is where the existing link leads, not the device just asked for.
  EXPECT_EQ(kept.target, Device("ttyUSB0"));
  EXPECT_EQ(LinkAt(ports_ / "COM4"), Device("ttyUSB0"));

  const MapResult replaced = platform::MapPort("COM4", Device("ttyACM0"), true);
  EXPECT_EQ(replaced.status, MapStatus::Done);
  EXPECT_EQ(replaced.previousTarget, Device("ttyUSB0"));
  EXPECT_EQ(LinkAt(ports_ / "COM4"), ById());

  std::ofstream(ports_ / "COM5") << "a user's notes";
  EXPECT_EQ(platform::MapPort("COM5", Device("ttyACM0"), true).status, MapStatus::NotALink);
  EXPECT_EQ(ReadText(ports_ / "COM5"), "a user's notes");
  EXPECT_EQ(platform::UnmapPort("COM5").status, MapStatus::NotALink);
  EXPECT_EQ(ReadText(ports_ / "COM5"), "a user's notes");

  // Nothing of the replacing is left behind.
  std::vector<std::string> names;
  // Directory iteration has no set order, hence the sort before comparing.
  for (const auto& entry : fs::directory_iterator(ports_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"COM4", "COM5"}));
}

TEST_F(PortMapTest, WhatIsNoSerialDeviceIsNotMapped) {
  const struct {
    std::string device;
    MapStatus status;
  } cases[] = {
      {"/dev/null", MapStatus::NotSerial},
      {root_.path().string(), MapStatus::NotSerial},
      {Device("ttyACM7"), MapStatus::NoSuchDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    // Forced, so that a refusal can come only from the device and not from a name already taken.
    EXPECT_EQ(platform::MapPort("COM4", c.device, true).status, c.status);
    // symlink_status looks at the link itself; a plain exists would follow it and miss a dangling
    // link left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ / "COM4")));
  }
  // A port name is one file name in the port directory, whoever calls.
  EXPECT_EQ(platform::MapPort("../COM4", Device("ttyACM0"), false).status, MapStatus::Failed);
  // Where "../COM4" would land, since ports_ sits directly below root_.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_.path() / "COM4")));
}

TEST_F(PortMapTest, UnmapTakesTheLinkAway) {
  ASSERT_EQ(platform::MapPort("COM4", Device("ttyUSB0"), false).status, MapStatus::Done);

  const MapResult removed = platform::UnmapPort("COM4");
  EXPECT_EQ(removed.status, MapStatus::Done);
  EXPECT_EQ(removed.target, Device("ttyUSB0"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ / "COM4")));
  // Only the link goes, not the node it led to.
  EXPECT_TRUE(fs::exists(Device("ttyUSB0")));

  EXPECT_EQ(platform::UnmapPort("COM4").status, MapStatus::NotMapped);
}

TEST_F(PortMapTest, APrivatePortDirectoryServesOneRunAndGoesWithIt) {
  fs::create_directories(ports_);
  fs::create_symlink("../devices/scanner", ports_ / "COM5");  // a user's relative mapping
  const ScopedEnv tmp("TMPDIR", root_.path().c_str());
  // Declared outside the block, because the path is checked again after the directory object is
  // gone.
  std::string privatePath;
  {
    std::string error;
    const auto directory = platform::PrivatePortDirectory::Create(&error);
    ASSERT_NE(directory, nullptr) << error;
    privatePath = directory->Path();
    // perms::all also covers the set-id and sticky bits, so this demands exactly 0700.
    EXPECT_EQ(fs::status(privatePath).permissions() & fs::perms::all, fs::perms::owner_all);

    EXPECT_EQ(directory->AddDevice("COM4", Device("ttyUSB0")).status, MapStatus::Done);
    EXPECT_EQ(directory->AddDevice("COM6", "/dev/null").status, MapStatus::NotSerial);
    EXPECT_TRUE(directory->CopyMapping("COM5"));
    EXPECT_FALSE(directory->CopyMapping("COM7"));  // not mapped: stays so
    directory->Use();

    EXPECT_EQ(platform::PortMapDirectory(), privatePath);
    EXPECT_EQ(LinkAt(fs::path(privatePath) / "COM4"), Device("ttyUSB0"));
    // A relative target counts from the folder that holds the link, so copied unchanged it would
    // lead elsewhere. The copy has the user's port directory put in front, with the ".." left in
    // place.
    EXPECT_EQ(LinkAt(fs::path(privatePath) / "COM5"), (ports_ / "../devices/scanner").string());
    const platform::HANDLE port = platform::CreateFileW(L"COM4", platform::GENERIC_READ | platform::GENERIC_WRITE,
                                                        0, nullptr, platform::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, platform::INVALID_HANDLE_VALUE);
    platform::CloseHandle(port);
  }
  // The object was destroyed at the end of the block: its folder is gone and lookups go back to
  // the user's port directory.
  EXPECT_FALSE(fs::exists(privatePath));
  EXPECT_EQ(platform::PortMapDirectory(), ports_.string());
  EXPECT_EQ(LinkAt(ports_ / "COM5"), "../devices/scanner");
}

}  // namespace
}  // namespace kestrel_test
