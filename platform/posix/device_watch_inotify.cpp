// Device nodes appear in and vanish from /dev (and udev's names in /dev/serial/by-id) as
// devices are plugged and unplugged. inotify on those folders sees it whoever makes the nodes:
// udevd on a desktop, the kernel's devtmpfs alone in a container without udevd, or a test's
// own tree under KESTREL_SYSTEM_ROOT. udev's monitor would need udevd (its kernel source is
// often silent inside a container), and a library more; the folders need neither.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/device_watch.h"

namespace platform {
namespace {

// What a device coming, going or getting its access rights (udev sets the group after the
// kernel makes the node) looks like in a folder.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;

std::string SystemRoot() {
  const char* root = std::getenv("KESTREL_SYSTEM_ROOT");
  return root != nullptr && *root != '\0' ? std::string(root) : std::string();
}

class InotifyWatch final : public DeviceWatch {
public:
  InotifyWatch(int inotifyFd, int wakeRead, int wakeWrite)
      : m_inotify(inotifyFd), m_wakeRead(wakeRead), m_wakeWrite(wakeWrite), m_root(SystemRoot()) {}
  ~InotifyWatch() override {
    close(m_inotify);
    close(m_wakeRead);
    close(m_wakeWrite);
  }

  bool WaitForChange(int timeoutMs) override {
    std::array<pollfd, 2> fds = {{{m_inotify, POLLIN, 0}, {m_wakeRead, POLLIN, 0}}};
    int ready = 0;
    do {
      ready = poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    if ((fds[1].revents & POLLIN) != 0) {
      Drain(m_wakeRead);
      return false;
    }
    Drain(m_inotify);
    // /dev/serial/by-id is made when the first device with a stable name comes.
    WatchFolders();
    return true;
  }

  void Wake() override {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeWrite, &byte, 1);
  }

private:
  // Whether the device folder itself is watched (the stable names' folder may come later).
  // Adding a watch again only renews it.
  bool WatchFolders() {
    const bool devices = inotify_add_watch(m_inotify, (m_root + "/dev").c_str(), kEvents | IN_ONLYDIR) >= 0;
    if (devices) m_devicesError = 0; else m_devicesError = errno;
    inotify_add_watch(m_inotify, (m_root + "/dev/serial/by-id").c_str(), kEvents | IN_ONLYDIR);
    return devices;
  }

public:
  // Why the device folder cannot be watched; 0 when it is.
  int DevicesError() const { return m_devicesError; }
  bool Begin() { return WatchFolders(); }
  const std::string& Root() const { return m_root; }

private:

  static void Drain(int fd) {
    alignas(inotify_event) std::array<char, 4096> buffer;
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
  }

  int m_inotify;
  int m_wakeRead;
  int m_wakeWrite;
  std::string m_root;
  int m_devicesError = 0;
};

}  // namespace

bool DeviceReady(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

std::unique_ptr<DeviceWatch> DeviceWatch::Open(std::string* error) {
  const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) {
    if (error != nullptr) *error = std::string("cannot watch for devices: ") + std::strerror(errno);
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    if (error != nullptr) *error = std::string("cannot watch for devices: ") + std::strerror(errno);
    close(inotifyFd);
    return nullptr;
  }
  auto watch = std::make_unique<InotifyWatch>(inotifyFd, wake[0], wake[1]);
  if (!watch->Begin()) {
    if (error != nullptr) {
      *error = "cannot watch " + watch->Root() + "/dev for devices: " + std::strerror(watch->DevicesError());
    }
    return nullptr;
  }
  return watch;
}

}  // namespace platform
