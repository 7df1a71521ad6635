#include "tools/kestrel-cli/device_ports.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "tools/kestrel-cli/cli_options.h"
#include "tools/kestrel-cli/printable.h"

namespace kestrel_cli {
namespace {

constexpr int kFirstChoice = 4;  // the port the main dialog selects at start
constexpr int kLastPort = 99;

// The port names in the order they are given to devices: COM4 to COM99, then COM1 to COM3.
std::vector<std::string> PortNamesInTurn() {
  std::vector<std::string> names;
  for (int n = kFirstChoice; n <= kLastPort; ++n) names.push_back("COM" + std::to_string(n));
  for (int n = 1; n < kFirstChoice; ++n) names.push_back("COM" + std::to_string(n));
  return names;
}

std::string Refusal(const std::string& device, const platform::MapResult& result) {
  using platform::MapStatus;
  const std::string shown = "--port " + Printable(device);
  switch (result.status) {
    case MapStatus::NoSuchDevice: return shown + ": no such device (is the scanner plugged in?)";
    case MapStatus::NotSerial: return shown + " is not a serial device (it is " + Printable(result.detail) + ")";
    case MapStatus::Unsupported: return shown + ": the system names its ports itself; name the port COMn";
    default: return shown + ": cannot use it as a port: " + Printable(result.detail);
  }
}

}  // namespace

std::optional<std::string> DevicePorts::MapForRun(std::vector<std::string>& ports) {
  if (std::none_of(ports.begin(), ports.end(), IsDevicePath)) return std::nullopt;
  std::string error;
  directory_ = platform::PrivatePortDirectory::Create(&error);
  if (!directory_) return "--port with a device path: " + Printable(error);
  LeaveNothingOnAbruptEnd(directory_->Path());

  std::vector<std::string> taken;
  for (const std::string& port : ports) {
    if (IsDevicePath(port)) continue;
    // A port the user has not mapped stays unmapped.
    if (directory_->CopyMapping(port)) LeaveNothingOnAbruptEnd(directory_->Path() + "/" + port);
    taken.push_back(port);
  }
  std::map<std::string, std::string> given;  // device path -> its port name for this run
  const std::vector<std::string> names = PortNamesInTurn();
  auto next = names.begin();
  for (std::string& port : ports) {
    if (!IsDevicePath(port)) continue;
    if (const auto found = given.find(port); found != given.end()) {
      port = found->second;
      continue;
    }
    while (next != names.end() && std::find(taken.begin(), taken.end(), *next) != taken.end()) ++next;
    if (next == names.end()) return "--port: more devices than port names";
    const platform::MapResult result = directory_->AddDevice(*next, port);
    if (result.status != platform::MapStatus::Done) return Refusal(port, result);
    LeaveNothingOnAbruptEnd(result.linkPath);
    given[port] = *next;
    port = *next++;
  }
  directory_->Use();
  return std::nullopt;
}

void DevicePorts::LeaveNothingOnAbruptEnd(const std::string& path) {
  leftovers_.push_back(std::make_unique<platform::LeftoverOnAbruptEnd>(path));
}

PortFoldersOfRuns::PortFoldersOfRuns(const std::vector<std::string>& ports) {
  if (std::none_of(ports.begin(), ports.end(), IsDevicePath)) return;
  // A private directory of the same kind as the runs' own, made the same safe way. Without
  // one the runs make theirs where they would anyway.
  folder_ = platform::PrivatePortDirectory::Create(nullptr);
}

PortFoldersOfRuns::~PortFoldersOfRuns() {
  if (!folder_) return;
  namespace fs = std::filesystem;
  std::error_code error;
  // A run's port directory holds the links it made and nothing else: anything other than a
  // link stays, and so does the directory that holds it.
  for (const auto& run : fs::directory_iterator(folder_->Path(), error)) {
    if (!run.is_directory(error) || run.is_symlink(error)) continue;
    for (const auto& entry : fs::directory_iterator(run.path(), error)) {
      if (entry.is_symlink(error)) fs::remove(entry.path(), error);
    }
    fs::remove(run.path(), error);
  }
  folder_.reset();  // removes the folder when it is empty now
}

std::vector<std::pair<std::string, std::string>> PortFoldersOfRuns::EnvironmentOfRuns() const {
  if (!folder_) return {};
  return {{"TMPDIR", folder_->Path()}};
}

}  // namespace kestrel_cli
