// `kestrel-cli ports` on Windows, from what the system answers: the device manager's Ports
// class and the DOS device names, made into one list and printed, each port once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system_ports.h"
#include "tools/kestrel-cli/port_list.h"

namespace kestrel_cli {
namespace {

using platform::DosDevice;
using platform::PortsClassDevice;
using platform::SystemPortAnswers;

// Joins the whole pipeline into one string: PortsFromSystemAnswers picks and orders the ports,
// SystemPortLine words each one. Nothing is sorted or filtered here, so comparing the full string
// also checks order, duplicates and left-out names. No ports give an empty string.
std::string Listing(const SystemPortAnswers& answers) {
  std::string listing;
  for (const platform::KnownPort& port : platform::PortsFromSystemAnswers(answers)) {
    listing += SystemPortLine(port) + "\n";
  }
  return listing;
}

// Each case feeds in one device and no DOS names, so the expected line rests on that device's
// texts alone. They are, in order: port name, description, hardware ids, its own instance id and
// its parent's.
TEST(SystemPortList, ShowsWhatTheDeviceManagerKnowsOfEachPort) {
  // The serial number's source differs by case. COM39's own instance part, 6&3A1F0B2&0&0000, holds
  // '&', so the parent's last part, E660583883724A2F, is expected. COM40's two ids differ by a
  // final A, and A9A5JQ2XA shows that the device's own id is used, not the parent's. COM42 has no
  // valid ids and no description, so only its first hardware id is printed, with the backslash
  // doubled.
  const struct {
    const char* what;
    PortsClassDevice device;
    std::string line;
  } cases[] = {
      {"a USB device with a serial number",
       {L"COM37", L"USB Serial Device (COM37)", {L"USB\\VID_1A86&PID_55D4&REV_0100", L"USB\\VID_1A86&PID_55D4"},
        L"USB\\VID_1A86&PID_55D4\\ZR3-0001", L"USB\\ROOT_HUB30\\4&1B2C3D&0&0"},
       "COM37: \"USB Serial Device (COM37)\" USB 1A86:55D4 serial \"ZR3-0001\""},
      {"a USB device without one: the system makes up an instance name with '&' in it",
       {L"COM38", L"USB Serial Device (COM38)", {L"USB\\VID_1A86&PID_55D4&REV_0100"},
        L"USB\\VID_1A86&PID_55D4\\5&2B6F1C4&0&3", L"USB\\ROOT_HUB30\\4&1B2C3D&0&0"},
       "COM38: \"USB Serial Device (COM38)\" USB 1A86:55D4"},
      {"one interface of a composite device: the serial number is its parent's",
       {L"COM39", L"USB Serial Device (COM39)", {L"USB\\VID_2E8A&PID_000A&MI_00"},
        L"USB\\VID_2E8A&PID_000A&MI_00\\6&3A1F0B2&0&0000", L"USB\\VID_2E8A&PID_000A\\E660583883724A2F"},
       "COM39: \"USB Serial Device (COM39)\" USB 2E8A:000A serial \"E660583883724A2F\""},
      {"FTDI's own bus",
       {L"COM40", L"USB Serial Port (COM40)", {L"FTDIBUS\\COMPORT&VID_0403&PID_6001"},
        L"FTDIBUS\\VID_0403+PID_6001+A9A5JQ2XA\\0000", L"USB\\VID_0403&PID_6001\\A9A5JQ2X"},
       "COM40: \"USB Serial Port (COM40)\" USB 0403:6001 serial \"A9A5JQ2XA\""},
      {"a port on the board: no USB ids, its hardware id instead",
       {L"COM1", L"Communications Port (COM1)", {L"ACPI\\PNP0501", L"*PNP0501"}, L"ACPI\\PNP0501\\0",
        L"ACPI\\PNP0A08\\0"},
       "COM1: \"Communications Port (COM1)\" hardware id ACPI\\\\PNP0501"},
      {"past COM99, as a desk that has seen a hundred scanners has it",
       {L"COM120", L"USB-SERIAL CH340 (COM120)", {L"USB\\VID_1A86&PID_7523&REV_0264"},
        L"USB\\VID_1A86&PID_7523\\6&1C2D3E4F&0&2", L"USB\\VID_05E3&PID_0610\\5&3A2B1C&0&1"},
       "COM120: \"USB-SERIAL CH340 (COM120)\" USB 1A86:7523"},
      {"texts from the device printed escaped",
       {L"COM41", L"ZR3\x1b[2J\nCOM1: fake", {L"USB\\VID_1A86&PID_55D4"}, L"USB\\VID_1A86&PID_55D4\\A\"B\x07",
        L""},
       "COM41: \"ZR3\\x1b[2J\\nCOM1: fake\" USB 1A86:55D4 serial \"A\\\"B\\x07\""},
      {"ids that are not four hex digits are no USB ids",
       {L"COM42", L"", {L"USB\\VID_1A8G&PID_55"}, L"USB\\VID_1A8G&PID_55\\X", L""},
       "COM42: hardware id USB\\\\VID_1A8G&PID_55"},
  };
  for (const auto& c : cases) {
    // A mismatch doesn't stop the loop; c.what tells which case failed.
    EXPECT_EQ(Listing({{c.device}, {}}), c.line + "\n") << c.what;
  }
}

TEST(SystemPortList, EveryPortOnceByNumberWithTheDosNamesForWhatTheDeviceManagerDoesNotKnow) {
  SystemPortAnswers answers;
  // COM120 stands before COM4 so that keeping the input order would fail. LPT1 is in the class too
  // but must get no line.
  answers.portsClass = {
      {L"COM120", L"USB Serial Device (COM120)", {L"USB\\VID_1A86&PID_55D4"}, L"USB\\VID_1A86&PID_55D4\\0002", L""},
      {L"LPT1", L"Printer Port (LPT1)", {L"ACPI\\PNP0400"}, L"ACPI\\PNP0400\\0", L""},
      {L"COM4", L"USB Serial Device (COM4)", {L"USB\\VID_1A86&PID_55D4"}, L"USB\\VID_1A86&PID_55D4\\0001", L""},
  };
  // COM120 and COM4 repeat ports from above and must not add a second line. The lower-case com10
  // comes out as COM10, while CONIN$ and COM0 are dropped.
  answers.dosDevices = {
      {L"COM120", L"\\Device\\USBSER001"}, {L"com10", L"\\Device\\Serial9"}, {L"COM4", L"\\Device\\USBSER000"},
      {L"COM2", L"\\Device\\Serial1"},     {L"CONIN$", L"\\Device\\ConDrv"},  {L"COM0", L"\\Device\\X"},
  };

  // The order is by number: 2, 4, 10, 120. Sorted as text, COM10 and COM120 would come before
  // COM2.
  EXPECT_EQ(Listing(answers),
            "COM2 -> \\\\Device\\\\Serial1\n"
            "COM4: \"USB Serial Device (COM4)\" USB 1A86:55D4 serial \"0001\"\n"
            "COM10 -> \\\\Device\\\\Serial9\n"
            "COM120: \"USB Serial Device (COM120)\" USB 1A86:55D4 serial \"0002\"\n");
}

TEST(SystemPortList, TheDosNamesAloneWhenTheDeviceManagerAnswersNothing) {
  // COM33 has an empty target, so its line is the bare name without an arrow.
  EXPECT_EQ(Listing({{}, {{L"COM1", L"\\Device\\Serial0"}, {L"COM33", L""}}}),
            "COM1 -> \\\\Device\\\\Serial0\n"
            "COM33\n");
  EXPECT_EQ(Listing({}), "");
}

}  // namespace
}  // namespace kestrel_cli
