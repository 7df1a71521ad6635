/*
 * Makes a pseudo-terminal pair and publishes its slave under a port name. Open sets up both ends
 * and hands the master descriptor to a CommDevice; LinkAs then puts a link to the slave in the
 * port directory, and CloseMaster, which the destructor also runs, takes the link and the
 * descriptors away. A descriptor of -1 marks a closed end and an empty linkPath_ means that there
 * is no link, so closing twice does nothing more.
 */
#include "platform/posix/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/posix/port_directory.h"
#include "platform/posix/tty_device.h"
#include "platform/posix/tty_termios2.h"

namespace platform {
namespace {

std::string ErrorText(const std::string& what, int error) {
  return what + ": " + std::generic_category().message(error);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The link target at `path`, or nothing when there is no link there.
std::optional<std::string> ReadLink(const std::string& path) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target.string();
}

}  // namespace

// Only a dangling link into the folder of this pair's own slave counts. With the slave at
// /dev/pts/3, a dead link to /dev/pts/7 is left over; a link to an unplugged /dev/ttyUSB0 dangles
// too, but its target lies in /dev, so it stays.
bool PseudoTerminal::IsLeftOverPseudoTerminalLink(const std::string& path) const {
  const std::optional<std::string> target = ReadLink(path);
  if (!target) return false;
  struct stat st {};
  const bool dead = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
  const auto slaveDir = std::filesystem::path(slavePath_).parent_path();
  return dead && std::filesystem::path(*target).parent_path() == slaveDir;
}

// Each failure closes what was opened so far, after the error text is built, because close may
// change errno.
std::unique_ptr<PseudoTerminal> PseudoTerminal::Open(std::string* error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    SetError(error, ErrorText("posix_openpt", errno));
    return nullptr;
  }
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    SetError(error, ErrorText("pseudo-terminal slave", errno));
    ::close(master);
    return nullptr;
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios t{};
  if (slave < 0 || tcgetattr(slave, &t) != 0) {
    SetError(error, ErrorText(name, errno));
    if (slave >= 0) ::close(slave);
    ::close(master);
    return nullptr;
  }
  // A fresh slave is a cooked terminal (echo, line editing, CR/LF translation).
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With VMIN and VTIME both zero, a read on the slave returns at once, with nothing when no byte
  // is waiting.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(slave, TCSANOW, &t) != 0) {
    SetError(error, ErrorText(name, errno));
    ::close(slave);
    ::close(master);
    return nullptr;
  }
  // From here the CommDevice closes the master descriptor; masterFd_ is only a copy of its number
  // and must not be closed separately.
  auto device = AdoptTtyDescriptor(master, std::string("master of ") + name);
  return std::unique_ptr<PseudoTerminal>(
      new PseudoTerminal(std::move(device), master, slave, name));
}

PseudoTerminal::PseudoTerminal(std::unique_ptr<CommDevice> master, int masterFd, int slaveFd,
                               std::string slavePath)
    : master_(std::move(master)),
      masterFd_(masterFd),
      slaveFd_(slaveFd),
      slavePath_(std::move(slavePath)) {}

PseudoTerminal::~PseudoTerminal() { CloseMaster(); }

bool PseudoTerminal::LinkAs(const std::string& portName, std::string* error) {
  if (!IsPortFileName(portName)) {
    SetError(error, "not a port name: " + portName);
    return false;
  }
  if (masterFd_ < 0) {
    SetError(error, "the pseudo-terminal is closed");
    return false;
  }
  // A pair has one link at most: the old one goes even if making the new one then fails.
  Unlink();
  const std::string dir = PortDirectory();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    SetError(error, dir + ": " + ec.message());
    return false;
  }
  const std::string path = dir + "/" + portName;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!IsLeftOverPseudoTerminalLink(path)) {
      SetError(error, path + " already exists");
      return false;
    }
    ::unlink(path.c_str());
  }
  if (::symlink(slavePath_.c_str(), path.c_str()) != 0) {
    SetError(error, ErrorText(path, errno));
    return false;
  }
  linkPath_ = path;
  return true;
}

void PseudoTerminal::Unlink() {
  if (linkPath_.empty()) return;
  // Someone may have put their own mapping there since; that one stays.
  if (ReadLink(linkPath_) == slavePath_) ::unlink(linkPath_.c_str());
  linkPath_.clear();
}

std::optional<std::uint32_t> PseudoTerminal::LineRate() const {
  std::uint32_t rate = 0;
  if (masterFd_ < 0 || tty::GetLineRate(masterFd_, rate) != 0) return std::nullopt;
  return rate;
}

bool PseudoTerminal::ReleaseAbandonedExclusiveUse() {
  if (slaveFd_ < 0) return false;
  int exclusive = 0;
  if (ioctl(slaveFd_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return false;
  // The lock is taken on a descriptor of its own, so it fails while the program that opened
  // the line holds its lock; a program never sets the mode before it has the lock.
  if (flock(slaveFd_, LOCK_EX | LOCK_NB) != 0) return false;
  // The lock is still held here, so no program can take the line and set its own exclusive mode
  // just before this clears it.
  const bool cleared = ioctl(slaveFd_, TIOCNXCL) == 0;
  flock(slaveFd_, LOCK_UN);
  return cleared;
}

void PseudoTerminal::CloseMaster() {
  // The link goes first, while the slave still exists, so that the port name does not lead to a
  // dead device.
  Unlink();
  if (masterFd_ >= 0) {
    master_->Close();
    masterFd_ = -1;
  }
  if (slaveFd_ >= 0) {
    ::close(slaveFd_);
    slaveFd_ = -1;
  }
}

}  // namespace platform
