#include "tests/simulation/run_plan.h"

#include <cmath>
#include <sstream>

#include "xmodem/Protocol.h"

namespace simulation {
namespace {

using kestrel_sim::FaultDice;

// A number from `low` to `high` on a log scale.
std::uint32_t LogUniform(FaultDice& dice, double low, double high) {
  const double u = static_cast<double>(dice.Below(1000000)) / 1000000.0;
  return static_cast<std::uint32_t>(std::lround(low * std::pow(high / low, u)));
}

bool Chance(FaultDice& dice, std::uint32_t perThousand) { return dice.Below(1000) < perThousand; }

template <class T, std::size_t N>
T OneOf(FaultDice& dice, const T (&choices)[N]) {
  return choices[dice.Below(N)];
}

// Sizes around the packet boundaries, where off-by-ones live; small sizes mostly, larger ones
// now and then, and rarely one past the 255th packet, where the block number wraps.
std::uint32_t ImageSize(FaultDice& dice) {
  const std::uint32_t roll = dice.Below(1000);
  if (roll < 20) return 0;
  if (roll < 250) {
    const std::uint32_t packets = dice.Below(4);
    const std::int32_t edge = OneOf(dice, {-1, 0, 1});
    const std::int32_t base = static_cast<std::int32_t>(packets * 1024 + OneOf(dice, {128u, 1024u}));
    return static_cast<std::uint32_t>(base + edge);
  }
  if (roll < 940) return 1 + dice.Below(5000);
  if (roll < 998) return 5000 + dice.Below(60000);
  return 255 * 1024 + dice.Below(8000);
}

std::vector<std::uint8_t> ImageBytes(FaultDice& dice, std::uint32_t size) {
  std::vector<std::uint8_t> image(size);
  switch (dice.Below(6)) {
    case 0: {
      // Bytes that look like the transfer's own signals.
      const std::uint8_t b = OneOf(dice, {std::uint8_t{0x00}, xmodem::SOH, xmodem::STX, xmodem::EOT, xmodem::ACK,
                                          xmodem::NAK, xmodem::CAN, xmodem::CRC_REQUEST});
      for (auto& x : image) x = b;
      break;
    }
    case 1:
      for (auto& x : image) x = OneOf(dice, {xmodem::SOH, xmodem::STX, xmodem::EOT, xmodem::CAN, std::uint8_t{0x55}});
      break;
    default:
      for (auto& x : image) x = static_cast<std::uint8_t>(dice.Below(256));
      break;
  }
  return image;
}

const char* KindName(RunKind kind) {
  switch (kind) {
    case RunKind::Update: return "update";
    case RunKind::Send: return "send";
    case RunKind::Receive: return "receive";
  }
  return "?";
}

}  // namespace

std::vector<std::uint8_t> Padded(const std::vector<std::uint8_t>& image) {
  xmodem::ImageLayout layout;
  xmodem::LayOutImage(static_cast<std::uint32_t>(image.size()), &layout);
  std::vector<std::uint8_t> padded = image;
  padded.resize(layout.dwPaddedSize, 0x00);
  return padded;
}

RunPlan DrawPlan(std::uint64_t seed) {
  FaultDice dice(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
  RunPlan plan;
  plan.seed = seed;
  const std::uint32_t kind = dice.Below(10);
  plan.kind = kind < 6 ? RunKind::Update : kind < 8 ? RunKind::Send : RunKind::Receive;

  // A reception that meets an EOT before any packet hands out nothing, by design: bare
  // transfers carry at least one byte.
  std::uint32_t size = ImageSize(dice);
  if (plan.kind != RunKind::Update && size == 0) size = 1;
  plan.image = ImageBytes(dice, size);

  // The line. One run in ten is clean; the others meet faults at rates from 0.0005 % to
  // 0.5 % of all bytes (one in ten up to 2 %), and often far more of the bytes that could
  // pass for a signal.
  kestrel_sim::FaultSettings& f = plan.faults;
  f.seed = dice.Next();
  if (!Chance(dice, 100)) {
    f.perMillion = Chance(dice, 100) ? LogUniform(dice, 5000, 20000) : LogUniform(dice, 5, 5000);
    f.controlPerMillion = Chance(dice, 600) ? LogUniform(dice, 100, 50000) : 0;
    f.kinds = 0;
    while (f.kinds == 0) {
      for (std::uint32_t k : {kestrel_sim::kCorrupt, kestrel_sim::kDrop, kestrel_sim::kDuplicate,
                              kestrel_sim::kDelay, kestrel_sim::kBurst, kestrel_sim::kReplace, kestrel_sim::kInsert}) {
        if (Chance(dice, 500)) f.kinds |= k;
      }
    }
    f.maxDelayMs = OneOf(dice, {20u, 200u, 1000u, 4000u});
    f.maxBurst = OneOf(dice, {2u, 8u, 40u, 1100u});
  }
  // The line goes dead, or the scanner is unplugged, now and then.
  const std::uint32_t expectedBytes = static_cast<std::uint32_t>(plan.image.size()) + 200;
  if (Chance(dice, 40)) f.cutAfterBytes = 1 + dice.Below(expectedBytes);
  plan.faultsEverywhere = Chance(dice, 400);
  if (Chance(dice, 50)) plan.shortWritesPerMillion = LogUniform(dice, 1000, 100000);
  plan.paceBaud = OneOf(dice, {0u, 0u, 0u, 0u, 0u, 0u, 0u, 115200u, 115200u, 11520u});
  if (plan.paceBaud == 11520 && plan.image.size() > 8000) plan.paceBaud = 115200;  // keeps runs short

  // The scanner (updates).
  kestrel_sim::SimOptions& s = plan.scanner;
  s.versionText = Chance(dice, 20) ? "" : OneOf(dice, {"1.00", "2.31A", "V9.99 build 1234"});
  if (Chance(dice, 150)) {
    plan.fileName = OneOf(dice, {"ZR3_OS_0203.SY3", "_zr3qubxi.sy3", "firmware.bin"});
    s.osFileName = Chance(dice, 800) ? plan.fileName : "_ZR3QUBXI.SY3";
  }
  s.result = kestrel_sim::WriteResult::Ok;
  if (Chance(dice, 120)) {
    s.result = OneOf(dice, {kestrel_sim::WriteResult::Ng, kestrel_sim::WriteResult::CrLf,
                            kestrel_sim::WriteResult::Partial, kestrel_sim::WriteResult::Silent});
  }
  s.split = Chance(dice, 200) ? 2 + dice.Below(6) : 1;
  s.delayMs = Chance(dice, 30) ? 250 + dice.Below(200) : dice.Below(8);
  // Now and then the reports come right behind the ACK of the EOT; rarely too late.
  s.reportDelayMs = Chance(dice, 100) ? 0 : Chance(dice, 30) ? 14000 + dice.Below(3000) : dice.Below(2000);
  if (Chance(dice, 40)) {
    s.unplugAt = OneOf(dice, {kestrel_sim::UnplugAt::Version, kestrel_sim::UnplugAt::Transfer,
                              kestrel_sim::UnplugAt::Reports});
    plan.unplugTransferBytes = 1 + dice.Below(expectedBytes);
  }
  plan.peerStartMs = Chance(dice, 100) ? dice.Below(70000) : dice.Below(4000);
  plan.checkVersionFirst = Chance(dice, 100);

  // Turns and time.
  TurnSettings& t = plan.turns;
  t.seed = dice.Next();
  t.startTick = Chance(dice, 300) ? 0xFFFFFFFFu - dice.Below(200000) : static_cast<std::uint32_t>(dice.Next());
  t.longestTurn = OneOf(dice, {1u, 2u, 4u, 16u, 64u});
  t.callCostUs = OneOf(dice, {1u, 10u, 100u, 1000u});
  t.idleStepUs = OneOf(dice, {100u, 1000u, 10000u, 40000u});

  FaultDice receiver(seed * 0xD6E8FEB86659FD93ull + 0x2545F4914F6CDD1Dull);
  plan.scanner.receiver =
      receiver.Below(2) == 0 ? kestrel_sim::ScannerReceiver::Written : kestrel_sim::ScannerReceiver::Ours;
  return plan;
}

double TableCell::Ceiling() const {
  const double f = perMillion / 1e6 * (faults == TableFaults::DropAndCorrupt ? 2 : 1);
  const double q = 1 - std::pow(1 - f, static_cast<double>(xmodem::kLongPacket));
  const double packets = std::ceil(size / static_cast<double>(xmodem::kLongData));
  return std::pow(1 - std::pow(q, xmodem::kSendAttempts), packets);
}

std::string TableCell::Describe() const {
  std::ostringstream out;
  out << (pairing == TablePairing::OursToOurs ? "ours->ours" : "ours->written") << ", " << size / 1024 << " KiB, "
      << (faults == TableFaults::Drop ? "drop" : faults == TableFaults::Corrupt ? "corrupt" : "drop+corrupt") << " "
      << perMillion / 1e6 << (faults == TableFaults::DropAndCorrupt ? " each" : "") << ", "
      << (paceBaud == 0 ? std::string("unpaced") : std::to_string(paceBaud) + " bit/s");
  return out.str();
}

std::vector<TableCell> TableCells() {
  std::vector<TableCell> cells;
  for (std::uint32_t rate : {100u, 300u, 1000u}) {
    for (TableFaults faults : {TableFaults::Drop, TableFaults::Corrupt, TableFaults::DropAndCorrupt}) {
      for (std::uint32_t size : {4u * 1024, 64u * 1024, 256u * 1024}) {
        for (std::uint32_t baud : {0u, 115200u, 11520u}) {
          for (TablePairing pairing : {TablePairing::OursToOurs, TablePairing::OursToWritten}) {
            cells.push_back(TableCell{rate, faults, size, baud, pairing});
          }
        }
      }
    }
  }
  return cells;
}

RunPlan TablePlan(const TableCell& cell, std::uint64_t index) {
  FaultDice dice((index + 1) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{cell.perMillion} << 40) ^
                 (std::uint64_t{cell.size} << 8) ^ cell.paceBaud ^ (static_cast<std::uint64_t>(cell.faults) << 60) ^
                 (static_cast<std::uint64_t>(cell.pairing) << 62));
  RunPlan plan;
  plan.seed = index;
  plan.kind = cell.pairing == TablePairing::OursToOurs ? RunKind::Send : RunKind::Update;
  plan.image.resize(cell.size);
  for (auto& b : plan.image) b = static_cast<std::uint8_t>(dice.Below(256));
  kestrel_sim::FaultSettings& f = plan.faults;
  f.seed = dice.Next();
  f.perMillion = cell.perMillion * (cell.faults == TableFaults::DropAndCorrupt ? 2 : 1);
  f.kinds = cell.faults == TableFaults::Drop      ? kestrel_sim::kDrop
            : cell.faults == TableFaults::Corrupt ? kestrel_sim::kCorrupt
                                                  : kestrel_sim::kDrop | kestrel_sim::kCorrupt;
  plan.paceBaud = cell.paceBaud;
  // A scanner that answers at once and reports in time; the faults only in the transfer.
  plan.scanner.delayMs = dice.Below(8);
  plan.scanner.reportDelayMs = dice.Below(2000);
  plan.scanner.receiver = kestrel_sim::ScannerReceiver::Written;
  plan.peerStartMs = dice.Below(500);
  TurnSettings& t = plan.turns;
  t.seed = dice.Next();
  t.startTick = static_cast<std::uint32_t>(dice.Next());
  t.longestTurn = OneOf(dice, {1u, 2u, 4u, 16u, 64u});
  t.callCostUs = OneOf(dice, {1u, 10u, 100u});
  t.idleStepUs = OneOf(dice, {100u, 1000u, 10000u});
  return plan;
}

bool RunPlan::Nominal() const {
  const bool cleanLine = faults.perMillion == 0 && faults.controlPerMillion == 0 && faults.cutAfterBytes == 0 &&
                         shortWritesPerMillion == 0;
  // A bare transfer whose sender starts late may meet the receiver's time-out in the middle
  // of its first packet (the receiver's first wait runs 3 s from its "C"), and the rest of
  // that packet is then line noise to the receiver: CAN bytes in it end the reception.
  if (kind != RunKind::Update) return cleanLine && peerStartMs < 1000;
  return cleanLine && scanner.unplugAt == kestrel_sim::UnplugAt::Never &&
         scanner.result == kestrel_sim::WriteResult::Ok && !scanner.silent && !scanner.versionText.empty() &&
         scanner.delayMs < 250 && scanner.reportDelayMs < 14000 && fileName == "_ZR3QUBXI.SY3";
}

std::string RunPlan::Describe() const {
  std::ostringstream out;
  out << KindName(kind) << ", " << image.size() << " bytes";
  if (kind == RunKind::Update && fileName != "_ZR3QUBXI.SY3") out << " as " << fileName;
  if (kind == RunKind::Update && checkVersionFirst) out << " after a version check";
  if (faults.perMillion == 0 && faults.cutAfterBytes == 0) {
    out << ", clean line";
  } else {
    out << ", faults " << faults.perMillion / 10000.0 << " %";
    if (faults.controlPerMillion != 0) out << " (signals " << faults.controlPerMillion / 10000.0 << " %)";
    if (faults.cutAfterBytes != 0) out << ", line dead after " << faults.cutAfterBytes << " bytes";
    if (kind == RunKind::Update && faultsEverywhere) out << " everywhere";
  }
  if (paceBaud != 0) out << ", " << paceBaud << " bit/s";
  if (shortWritesPerMillion != 0) out << ", writes cut short (" << shortWritesPerMillion / 10000.0 << " %)";
  if (kind == RunKind::Update && scanner.unplugAt != kestrel_sim::UnplugAt::Never) out << ", unplugged";
  if (kind == RunKind::Update) {
    out << ", scanner's receiver "
        << (scanner.receiver == kestrel_sim::ScannerReceiver::Written ? "as written" : "ours");
  }
  return out.str();
}

}  // namespace simulation
