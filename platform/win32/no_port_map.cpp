// Windows names its COM ports itself: there is no port directory to keep, and the serial
// devices are the ports that ListKnownPorts finds (serial_devices_win32.cpp).
#include "platform/port_map.h"
#include "platform/serial_devices.h"

namespace platform {
namespace {

MapResult Unsupported() {
  MapResult result;
  result.status = MapStatus::Unsupported;
  return result;
}

}  // namespace

DeviceCheckResult CheckSerialDevice(const std::string&) {
  DeviceCheckResult result;
  result.check = DeviceCheck::Other;
  result.detail = "the system names its ports itself";
  return result;
}

bool HasPortDirectory() { return false; }

std::vector<PortDirectoryEntry> ListPortDirectory() { return {}; }

MapResult MapPort(const std::string&, const std::string&, bool) { return Unsupported(); }

MapResult UnmapPort(const std::string&) { return Unsupported(); }

std::unique_ptr<PrivatePortDirectory> PrivatePortDirectory::Create(std::string* error) {
  if (error) *error = "the system names its ports itself: name the port COMn";
  return nullptr;
}

PrivatePortDirectory::PrivatePortDirectory(std::string path, std::string mappedFrom)
    : path_(std::move(path)), mappedFrom_(std::move(mappedFrom)) {}

PrivatePortDirectory::~PrivatePortDirectory() = default;

MapResult PrivatePortDirectory::AddDevice(const std::string&, const std::string&) { return Unsupported(); }

bool PrivatePortDirectory::CopyMapping(const std::string&) { return false; }

void PrivatePortDirectory::Use() {}

}  // namespace platform
