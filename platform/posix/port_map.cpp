// The port directory on POSIX systems: its entries, and the links that map port names to
// serial devices.
#include "platform/port_map.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/posix/port_directory.h"
#include "platform/serial_devices.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string ErrorText(int error) { return std::generic_category().message(error); }

// Carries only the status and the detail; the link path and both targets keep their defaults, so a
// caller cannot rely on them in such a result.
MapResult Failure(MapStatus status, std::string detail = {}) {
  MapResult result;
  result.status = status;
  result.detail = std::move(detail);
  return result;
}

// Reads the link's own text without following it, so a dangling link still yields its target.
std::optional<std::string> LinkTargetAt(const std::string& path) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target.string();
}

// The device check, as a map result when it is no serial device.
std::optional<MapResult> RefuseNonSerial(const DeviceCheckResult& check) {
  switch (check.check) {
    case DeviceCheck::Serial: return std::nullopt;
    case DeviceCheck::Missing: return Failure(MapStatus::NoSuchDevice, check.detail);
    case DeviceCheck::NotSerial: return Failure(MapStatus::NotSerial, check.detail);
    // Other covers errors such as a denied permission: the device may well be there, so this ends
    // as Failed and not as NoSuchDevice.
    case DeviceCheck::Other: break;
  }
  return Failure(MapStatus::Failed, check.detail);
}

// Maps `portName` in `dir` to `target`: a new link, or (forced) a link that replaces the one
// there in one step, so that the port never leads nowhere in between.
MapResult MakeLink(const std::string& dir, const std::string& portName, const std::string& target, bool force) {
  MapResult result;
  result.linkPath = dir + "/" + portName;
  struct stat st {};
  // lstat looks at the entry itself, so a link whose device is unplugged still counts as present.
  if (lstat(result.linkPath.c_str(), &st) == 0) {
    // Even a forced mapping replaces links only: a plain file or folder of that name stays.
    if (!S_ISLNK(st.st_mode)) {
      result.status = MapStatus::NotALink;
      return result;
    }
    const std::string current = LinkTargetAt(result.linkPath).value_or("");
    // Taken is reported even when the link already leads to the same target.
    if (!force) {
      result.status = MapStatus::Taken;
      result.target = current;
      return result;
    }
    // The new link is made under a hidden name and renamed over the old one; both are in one
    // directory, as rename cannot cross file systems. Whatever a killed process with the same id
    // left under the hidden name goes first, or symlink would fail with EEXIST.
    const std::string fresh = dir + "/." + portName + ".new." + std::to_string(getpid());
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0) return Failure(MapStatus::Failed, ErrorText(errno));
    if (::rename(fresh.c_str(), result.linkPath.c_str()) != 0) {
      // The unlink below may change errno, so the rename's error is kept first.
      const int error = errno;
      ::unlink(fresh.c_str());
      return Failure(MapStatus::Failed, ErrorText(error));
    }
    result.previousTarget = current;
  } else if (::symlink(target.c_str(), result.linkPath.c_str()) != 0) {
    // The second attempt after EEXIST runs unforced, so it ends as Taken or NotALink, or makes the
    // link if the entry has gone again.
    const int error = errno;
    // Someone else made the entry in the meantime: theirs stays.
    if (error == EEXIST) return MakeLink(dir, portName, target, false);
    return Failure(MapStatus::Failed, ErrorText(error));
  }
  result.status = MapStatus::Done;
  result.target = target;
  return result;
}

}  // namespace

// Looks at an entry twice: lstat says what it is, stat what it leads to. Entries that are no links
// are listed too, with isLink false. A directory that cannot be opened gives an empty list.
std::vector<PortDirectoryEntry> ListPortDirectory() {
  std::vector<PortDirectoryEntry> entries;
  const std::string dir = PortDirectory();
  DIR* d = opendir(dir.c_str());
  if (!d) return entries;
  while (const dirent* found = readdir(d)) {
    PortDirectoryEntry entry;
    entry.name = found->d_name;
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = dir + "/" + entry.name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;  // gone since the directory was read
    entry.isLink = S_ISLNK(st.st_mode);
    if (entry.isLink) entry.target = LinkTargetAt(path).value_or("");
    if (stat(path.c_str(), &st) != 0) {
      // Every failure of stat counts as Missing, a loop of links as well as a dangling one.
      entry.leads = PortDirectoryEntry::Leads::Missing;
    } else if (S_ISCHR(st.st_mode)) {
      // The same check as map's and as every open's: a link to /dev/null is no port.
      const DeviceCheckResult check = CheckCharacterDevice(st.st_rdev);
      const bool serial = check.check == DeviceCheck::Serial;
      entry.leads = serial ? PortDirectoryEntry::Leads::Device : PortDirectoryEntry::Leads::NotSerial;
      entry.deviceNumber = st.st_rdev;
      if (!serial) entry.notSerial = check.detail;
    } else {
      entry.leads = PortDirectoryEntry::Leads::NotDevice;
    }
    entries.push_back(std::move(entry));
  }
  closedir(d);
  // readdir promises no order. Names compare character by character, so COM10 comes before COM4.
  std::sort(entries.begin(), entries.end(),
            [](const PortDirectoryEntry& a, const PortDirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

bool HasPortDirectory() { return true; }

// Name and device are checked before the directory is made, so a refused request leaves nothing
// behind. The link gets check.linkTarget, not the caller's path: for /dev/ttyUSB0 that is its name
// under /dev/serial/by-id when it has one.
MapResult MapPort(const std::string& portName, const std::string& device, bool force) {
  if (!IsPortFileName(portName)) return Failure(MapStatus::Failed, "not a port name");
  const DeviceCheckResult check = CheckSerialDevice(device);
  if (auto refused = RefuseNonSerial(check)) return *refused;
  const std::string dir = PortDirectory();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Failure(MapStatus::Failed, dir + ": " + ec.message());
  return MakeLink(dir, portName, check.linkTarget, force);
}

// Never looks at the device, so a port can be unmapped while its device is unplugged. The target
// is read before the unlink, since afterwards nothing would tell where the port led.
MapResult UnmapPort(const std::string& portName) {
  if (!IsPortFileName(portName)) return Failure(MapStatus::Failed, "not a port name");
  MapResult result;
  result.linkPath = PortDirectory() + "/" + portName;
  struct stat st {};
  if (lstat(result.linkPath.c_str(), &st) != 0) {
    // ENOTDIR means that a part of the directory's path is no folder, so no mapping can be there
    // either.
    result.status = errno == ENOENT || errno == ENOTDIR ? MapStatus::NotMapped : MapStatus::Failed;
    result.detail = ErrorText(errno);
    return result;
  }
  if (!S_ISLNK(st.st_mode)) {
    result.status = MapStatus::NotALink;
    return result;
  }
  result.target = LinkTargetAt(result.linkPath).value_or("");
  if (::unlink(result.linkPath.c_str()) != 0) {
    // ENOENT here means that the link went between lstat and unlink.
    result.status = errno == ENOENT ? MapStatus::NotMapped : MapStatus::Failed;
    result.detail = ErrorText(errno);
    return result;
  }
  result.status = MapStatus::Done;
  return result;
}

std::unique_ptr<PrivatePortDirectory> PrivatePortDirectory::Create(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over, as its meaning would change with the working directory.
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kestrel-ports-XXXXXX";
  // mkdtemp makes the directory readable by its owner only, under a name nobody could take first.
  if (!mkdtemp(pattern.data())) {
    if (error) *error = pattern + ": " + ErrorText(errno);
    return nullptr;
  }
  // mkdtemp has replaced the X's in place, so pattern is now the real path. PortDirectory() is
  // asked here, before Use changes the variable, so that CopyMapping goes on reading the earlier
  // mappings and not this folder.
  return std::unique_ptr<PrivatePortDirectory>(new PrivatePortDirectory(pattern, PortDirectory()));
}

PrivatePortDirectory::PrivatePortDirectory(std::string path, std::string mappedFrom)
    : path_(std::move(path)), mappedFrom_(std::move(mappedFrom)) {}

PrivatePortDirectory::~PrivatePortDirectory() {
  if (inUse_) {
    if (hadPrevious_) {
      setenv("KESTREL_PORT_DIR", previous_.c_str(), 1);
    } else {
      unsetenv("KESTREL_PORT_DIR");
    }
  }
  // Only what this object made goes: a name it did not make stops the folder's removal.
  for (const std::string& name : names_) ::unlink((path_ + "/" + name).c_str());
  ::rmdir(path_.c_str());
}

// Never forced: adding the same name twice gives Taken. Only a link made here enters names_, from
// which the destructor deletes.
MapResult PrivatePortDirectory::AddDevice(const std::string& portName, const std::string& device) {
  if (!IsPortFileName(portName)) return Failure(MapStatus::Failed, "not a port name");
  const DeviceCheckResult check = CheckSerialDevice(device);
  if (auto refused = RefuseNonSerial(check)) return *refused;
  MapResult result = MakeLink(path_, portName, check.linkTarget, false);
  if (result.status == MapStatus::Done) names_.push_back(portName);
  return result;
}

// The device is not checked, so the mapping of an unplugged device is copied too. A link
// "../dev/tty1" in /home/me/ports is copied as "/home/me/ports/../dev/tty1". False also when this
// folder already has the name.
bool PrivatePortDirectory::CopyMapping(const std::string& portName) {
  if (!IsPortFileName(portName)) return false;
  const std::string& dir = mappedFrom_;
  std::optional<std::string> target = LinkTargetAt(dir + "/" + portName);
  if (!target) return false;
  // A relative link counts from the directory it is in.
  if (!target->starts_with('/')) *target = dir + "/" + *target;
  if (MakeLink(path_, portName, *target, false).status != MapStatus::Done) return false;
  names_.push_back(portName);
  return true;
}

void PrivatePortDirectory::Use() {
  // Only the first call saves the old value; a second one would save this folder's own path.
  // hadPrevious_ keeps an unset variable apart from an empty one.
  if (!inUse_) {
    const char* previous = std::getenv("KESTREL_PORT_DIR");
    hadPrevious_ = previous != nullptr;
    previous_ = previous ? previous : "";
    inUse_ = true;
  }
  setenv("KESTREL_PORT_DIR", path_.c_str(), 1);
}

}  // namespace platform
