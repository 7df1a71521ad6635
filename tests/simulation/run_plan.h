// Everything one simulated run does, drawn from its seed alone: what is transferred and how,
// what the scanner answers, what the line does to the bytes, and how the two sides take
// turns. The same seed gives the same plan, on any machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/simulation/turns.h"
#include "tools/kestrel-sim/faulty_line.h"
#include "tools/kestrel-sim/sim_options.h"

namespace simulation {

enum class RunKind {
  Update,   // the program's "Update OS" against the simulated scanner
  Send,     // a bare transfer: the program's sender to our receiver on the scanner's side
  Receive,  // a bare transfer: our sender on the scanner's side to the program's receiver
};

struct RunPlan {
  std::uint64_t seed = 0;
  RunKind kind = RunKind::Update;
  std::vector<std::uint8_t> image;
  std::string fileName = "_ZR3QUBXI.SY3";  // the firmware file's name (updates)
  kestrel_sim::SimOptions scanner;         // what the simulated scanner answers (updates)
  kestrel_sim::FaultSettings faults;       // faults.perMillion 0 and no cut: a clean line
  bool faultsEverywhere = false;           // updates: faults on the commands and reports too
  std::uint64_t unplugTransferBytes = 0;   // with scanner.unplugAt Transfer: where
  std::uint32_t paceBaud = 0;              // 0: the line is as fast as the sides
  std::uint32_t shortWritesPerMillion = 0; // the program's writes cut short by the write time-out
  std::uint32_t peerStartMs = 0;           // bare transfers: when the scanner's side begins
  bool checkVersionFirst = false;          // updates: the user presses "Check Ver." first
  TurnSettings turns;

  // One line that says what the run is.
  std::string Describe() const;
  // A clean line and a scanner that answers as it should, in time: the run must complete.
  bool Nominal() const;
};

RunPlan DrawPlan(std::uint64_t seed);

// The image as a receiver keeps it: padded with 0x00 to whole packets.
std::vector<std::uint8_t> Padded(const std::vector<std::uint8_t>& image);

}  // namespace simulation
