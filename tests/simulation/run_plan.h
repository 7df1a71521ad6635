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

// The scanner's receiver of an update is drawn apart from the rest of the plan (one run in
// two each), so that the other draws of a seed stay as they were before the choice existed.
RunPlan DrawPlan(std::uint64_t seed);

// The completion table: fixed fault rates and kinds, sizes and lines, each cell a number of
// runs of one pairing on the same settings (only the seeds of the line and the turns differ).
enum class TablePairing {
  OursToOurs,     // kestrel-cli send to kestrel-cli receive: a bare transfer
  OursToWritten,  // an update: the program's sender to the scanner's receiver as written
};
enum class TableFaults { Drop, Corrupt, DropAndCorrupt };
struct TableCell {
  std::uint32_t perMillion = 0;  // of each kind
  TableFaults faults = TableFaults::Drop;
  std::uint32_t size = 0;
  std::uint32_t paceBaud = 0;  // 0: unpaced
  TablePairing pairing = TablePairing::OursToOurs;

  // The best share of completed transfers that five tries per packet allow: with a byte
  // fault rate f, a 1029-byte packet fails a try with q = 1 - (1 - f)^1029 and is lost with
  // q^5, so n packets all go through with (1 - q^5)^n.
  double Ceiling() const;
  std::string Describe() const;
};
// Every cell, in the table's order: rates, kinds, sizes, lines, pairings.
std::vector<TableCell> TableCells();
// The run `index` of a cell (from 0): its own seeds for the line and the turns.
RunPlan TablePlan(const TableCell& cell, std::uint64_t index);

// The image as a receiver keeps it: padded with 0x00 to whole packets.
std::vector<std::uint8_t> Padded(const std::vector<std::uint8_t>& image);

}  // namespace simulation
