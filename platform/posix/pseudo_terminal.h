// A pseudo-terminal pair standing in for a serial line: the slave is the "device" that the
// port opens through the port directory, the master is the other end of the cable.
//
// Both ends are raw from the start. A pseudo-terminal pair has one set of line settings, so
// the master sees whatever the port set on the slave (its rate, for instance).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/comm.h"

namespace platform {

class PseudoTerminal {
public:
  // A new pair, or null when the system gives none (the reason goes to `error`).
  static std::unique_ptr<PseudoTerminal> Open(std::string* error = nullptr);

  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The slave device, e.g. "/dev/pts/3".
  const std::string& SlavePath() const { return slavePath_; }

  // The master descriptor; -1 once the master is closed.
  int MasterFd() const { return masterFd_; }

  // A port on the master descriptor, owned by this object (and closed with the master).
  CommDevice& Master() { return *master_; }

  // Makes the slave reachable as the port `portName` ("COM4"): a link of that name in the
  // port directory, which is made when missing. An existing entry of that name is only
  // replaced when it is a link left over by a pseudo-terminal that is gone; a user's own
  // mapping is never overwritten, even while its device is unplugged.
  bool LinkAs(const std::string& portName, std::string* error = nullptr);

  // Removes the link made by LinkAs, if it still leads to this pair's slave.
  void Unlink();

  // The output rate currently set on the line, as the port set it on the slave.
  std::optional<std::uint32_t> LineRate() const;

  // Gives the line back when a program that took it for its own is gone without giving it
  // back (killed, say): the exclusive mode it set belongs to the slave, which this object
  // holds open, so it would outlive that program and keep every later one out. A program
  // holds the line while it holds the advisory lock on it; when nobody does, an exclusive
  // mode still set is cleared. True when it was.
  bool ReleaseAbandonedExclusiveUse();

  // Closes the master: to the port the other end vanishes, as a device does when it is
  // unplugged. The link goes too, so that the port name no longer leads anywhere.
  void CloseMaster();

private:
  PseudoTerminal(std::unique_ptr<CommDevice> master, int masterFd, int slaveFd,
                 std::string slavePath);
  // Whether the link at `path` led to a pseudo-terminal slave that no longer exists.
  bool IsLeftOverPseudoTerminalLink(const std::string& path) const;

  std::unique_ptr<CommDevice> master_;
  int masterFd_;
  int slaveFd_;  // held open: without any slave open, reads on the master fail (EIO)
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace platform
