// The port directory as a person keeps it: what is in it, mapping a port name to a serial
// device and taking the mapping away, and a port directory of one run's own for a device that
// is named by its path. Where the system names its ports itself (Windows) there is no port
// directory: every operation here finds nothing, or says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct PortDirectoryEntry {
  enum class Leads {
    Device,     // a serial device (a port that can be opened)
    Missing,    // nothing: a link whose device is unplugged
    NotDevice,  // something that is no device (a plain file, a folder, ...)
    NotSerial,  // a device that is no serial port (/dev/null, a console): never opened as one
  };
  std::string name;        // the entry's file name, as it is (any bytes)
  bool isLink = false;     // only a symbolic link is a mapping
  std::string target;      // for a link: where it leads, as written in it
  Leads leads = Leads::Missing;
  std::uint64_t deviceNumber = 0;  // for Device and NotSerial: which device node it is
  std::string notSerial;           // for NotSerial: what the device is
};

// Whether port names are the user's to map here (POSIX: links in the port directory, which
// map, unmap and a device named by its path make) rather than the system's own (Windows).
bool HasPortDirectory();

// Every entry of the port directory, whatever it is, ordered by name. Empty when there is no
// port directory or it does not exist.
std::vector<PortDirectoryEntry> ListPortDirectory();

enum class MapStatus {
  Done,
  NoSuchDevice,  // the device path leads nowhere
  NotSerial,     // the device path leads to something that is no serial device
  Taken,         // the port is mapped already (to `target`); replaced only when forced
  NotALink,      // an entry of that name is there and is no link: it is never touched
  NotMapped,     // (unmap) there is no entry of that name
  Unsupported,   // the system names its ports itself
  Failed,        // the system refused (detail says what it said)
};

struct MapResult {
  MapStatus status = MapStatus::Failed;
  std::string linkPath;        // the port's entry in the port directory
  std::string target;          // Done: what the link leads to now; Taken, unmap: what it led to
  std::string previousTarget;  // Done with force: what the link led to before; else empty
  std::string detail;          // NotSerial, Failed: what the device is, or what went wrong
};

// Makes `portName` (a port file name such as "COM4") a link in the port directory to the
// serial device `device`, by its stable name when it has one. The directory is made when
// missing. An existing link is replaced only when `force` is set, and atomically; an entry
// that is no link is never replaced.
MapResult MapPort(const std::string& portName, const std::string& device, bool force);

// Takes the link `portName` out of the port directory. An entry that is no link stays.
MapResult UnmapPort(const std::string& portName);

// A port directory of one run's own: port names for devices named by their paths, valid from
// Use() until the object goes. The directory is private to the user and removed with
// everything the object put in it.
class PrivatePortDirectory {
public:
  // A new, empty directory; null with the reason in `error` when none can be made (or the
  // system has no port directories).
  static std::unique_ptr<PrivatePortDirectory> Create(std::string* error);
  ~PrivatePortDirectory();
  PrivatePortDirectory(const PrivatePortDirectory&) = delete;
  PrivatePortDirectory& operator=(const PrivatePortDirectory&) = delete;

  // Maps `portName` to the serial device `device` in this directory (as MapPort, never forced).
  MapResult AddDevice(const std::string& portName, const std::string& device);

  // Copies the mapping of `portName` from the port directory that was in use when this one
  // was made, so that a run that names some ports by their devices can still name others by
  // their mapped names. False when there is no such link there (the port then stays
  // unmapped here, as it was).
  bool CopyMapping(const std::string& portName);

  // Makes this directory the port directory of this process and of the programs it starts,
  // until the object goes.
  void Use();

  const std::string& Path() const { return path_; }

private:
  PrivatePortDirectory(std::string path, std::string mappedFrom);

  std::string path_;
  std::string mappedFrom_;          // the port directory in use when this one was made
  std::vector<std::string> names_;  // the links made here
  bool inUse_ = false;
  bool hadPrevious_ = false;
  std::string previous_;  // the port directory setting before Use()
};

}  // namespace platform
