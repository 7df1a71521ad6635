// The line of a simulated run, in memory: what one end writes, the other end can read at
// once (pacing and faults are layers on the scanner's side, as in the simulator). The
// program's end opens and closes like a serial port; pulling the cable makes every call on
// it fail, as on a port whose USB device has gone, and no later open finds it.
//
// Both ends are seen through a turn point, the outermost layer: every call there is a
// platform call of the side that makes it (it may pass the turn), and every byte written is
// added to the run's digest and, on request, to its trace.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/comm.h"
#include "tests/simulation/turns.h"
#include "tools/kestrel-sim/faulty_line.h"

namespace simulation {

// What a run's line saw, in a form that tells two runs apart: every byte written by either
// side, with the side and the tick, folded into one number (FNV-1a).
class Digest {
public:
  void Add(std::uint64_t value);
  void Add(const std::uint8_t* data, std::size_t size);
  std::uint64_t Value() const { return m_value; }

private:
  std::uint64_t m_value = 0xCBF29CE484222325ull;
};

// Where the trace of a run goes, a line at a time; empty: no trace.
using TraceSink = std::function<void(const std::string& line)>;

class Wire {
public:
  // The trace shows `traceBytes` bytes of each read and write.
  Wire(Turns& turns, Digest& digest, TraceSink trace, std::size_t traceBytes = 24);
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  // The program's end of the line, or null when it is open already or the cable is pulled.
  std::unique_ptr<platform::CommDevice> OpenProgramEnd(platform::OpenFailureInfo& failure);
  // The scanner's end: a device for the layers to go on, and the turn point above them.
  std::unique_ptr<platform::CommDevice> ScannerEnd();
  std::unique_ptr<platform::CommDevice> ScannerTurnPoint(std::unique_ptr<platform::CommDevice> layers);

  // The scanner is unplugged: its end of the cable is gone for the program.
  void Unplug() { m_unplugged = true; }
  // Of every million writes of the program, this many are cut short by the write time-out
  // (a stalled line): only part of the bytes goes out, and the write says how many.
  void CutWritesShort(std::uint32_t perMillion, std::uint64_t seed);
  bool ProgramEndOpen() const { return m_programEndOpen; }
  // Called with every write of the program that went out whole, before the line's faults.
  void WatchProgramWrites(std::function<void(const std::uint8_t*, std::size_t)> watch) {
    m_programWrites = std::move(watch);
  }

private:
  friend class ProgramEnd;
  friend class ScannerEndDevice;
  std::unique_ptr<platform::CommDevice> TurnPoint(std::unique_ptr<platform::CommDevice> inner, Side side);

  Turns& m_turns;
  Digest& m_digest;
  TraceSink m_trace;
  std::size_t m_traceBytes;
  std::deque<std::uint8_t> m_toScanner;
  std::deque<std::uint8_t> m_toProgram;
  bool m_programEndOpen = false;
  bool m_unplugged = false;
  std::uint32_t m_shortWritesPerMillion = 0;
  kestrel_sim::FaultDice m_writeDice{1};
  std::function<void(const std::uint8_t*, std::size_t)> m_programWrites;
};

// Bytes as a trace shows them: printable ASCII as it is, the rest in hex, cut after `most`.
std::string Shown(const std::uint8_t* data, std::size_t size, std::size_t most = 24);

}  // namespace simulation
