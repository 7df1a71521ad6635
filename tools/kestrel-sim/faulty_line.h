// A line with faults on it: from a seed, a given share of the bytes that pass (in either
// direction) is corrupted, dropped, sent twice, or held back for a while together with
// everything behind it, as a noisy cable or a stalling USB adapter would do; on request also
// hit by a burst of damage, turned into a control byte of the transfer, or preceded by one.
// The line can also go dead for good after a given number of bytes.
//
// Each direction draws from a random sequence of its own, one draw per byte, so the same
// bytes through a line with the same seed meet the same faults however they are cut into
// reads and writes. The faults hold only while `active` says so (the scanner uses this to
// confine them to a transfer); inactive, bytes pass untouched and draw nothing.
//
// Held-back bytes are timed on the platform's tick counter, so the line runs on a test's
// fake clock as well: a held incoming byte is not counted as waiting until its time has
// come; a held outgoing byte holds up the write (the scanner's side of the cable sleeps).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/comm.h"
#include "tools/kestrel-sim/line_layer.h"

namespace kestrel_sim {

// The kinds of fault, as bits, so that a test can choose some.
enum FaultKind : std::uint32_t {
  kCorrupt = 1u << 0,    // the byte arrives with some of its bits flipped
  kDrop = 1u << 1,       // the byte never arrives
  kDuplicate = 1u << 2,  // the byte arrives twice
  kDelay = 1u << 3,      // the byte, and everything after it, arrives later
  kBurst = 1u << 4,      // from this byte on, 2 to maxBurst bytes are all corrupted, or all lost
  kReplace = 1u << 5,    // the byte arrives as a control byte: EOT, CAN, ACK, NAK or "C"
  kInsert = 1u << 6,     // such a control byte arrives before the byte
  kAllFaults = kCorrupt | kDrop | kDuplicate | kDelay,
  kEveryFault = kAllFaults | kBurst | kReplace | kInsert,
};

struct FaultSettings {
  std::uint32_t perMillion = 0;         // bytes out of every million that meet a fault
  // For bytes with the value of a control byte (SOH, STX, EOT, ACK, NAK, CAN, "C"): this
  // rate when it is the higher, so that faults can be aimed at the transfer's own signals.
  std::uint32_t controlPerMillion = 0;
  std::uint64_t seed = 1;
  std::uint32_t maxDelayMs = 500;       // a held byte waits from 1 ms to this long
  std::uint32_t kinds = kAllFaults;     // which kinds happen (equally often)
  std::uint32_t maxBurst = 32;          // longest burst, in bytes (2 at least)
  std::uint64_t cutAfterBytes = 0;      // the line goes dead after this many bytes, both ways (0: never)
};

// A small random sequence of our own, so that a seed gives the same faults with every
// compiler and library (the standard distributions are not the same everywhere).
class FaultDice {
public:
  explicit FaultDice(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A number from 0 to bound - 1 (bound > 0).
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

private:
  std::uint64_t state_;
};

class FaultyLine final : public LineLayer {
public:
  FaultyLine(std::unique_ptr<platform::CommDevice> inner, const FaultSettings& settings,
             std::function<bool()> active);

  // Counts only the bytes that have come through the faults and whose time has come.
  bool ClearError(DWORD& errors, platform::COMSTAT& stat) override;
  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override;
  // `written` counts the caller's bytes that went out (or were lost on the way).
  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override;
  // Held bytes: sleeps until the first of them is due. None: waits on the line below.
  void WaitForInput(DWORD capMs, DWORD bytesAwaited) override;

  // Faults met so far, both directions together (a burst counts once).
  std::uint64_t FaultsMet() const { return faultsMet_; }
  // The line has gone dead.
  bool Cut() const { return cut_; }

private:
  // What happens to one byte.
  struct Fate {
    int copies = 1;           // 0 dropped, 1, or 2 when sent twice
    std::uint8_t flip = 0;    // bits flipped in each copy
    std::uint32_t delayMs = 0;
    int replacement = -1;     // the byte arrives as this one instead
    int insertion = -1;       // this byte arrives before it
  };
  // One direction's dice, and the burst it may be in.
  struct Direction {
    explicit Direction(std::uint64_t seed) : dice(seed) {}
    FaultDice dice;
    std::uint32_t burstLeft = 0;
    bool burstDrops = false;
  };
  Fate Decide(Direction& direction, std::uint8_t byte);
  // Counts a byte on its way; false once the line is dead.
  bool Passes();
  // Moves what the inner line has received into the incoming queue, through the faults.
  bool TakeIn();
  // Incoming bytes whose time has come.
  DWORD Ready() const;
  bool WriteThrough(const std::uint8_t* data, DWORD size, DWORD& written);

  struct Incoming {
    std::uint8_t byte;
    std::uint32_t due;  // tick from which it may be read
  };

  FaultSettings settings_;
  std::function<bool()> active_;
  Direction in_;
  Direction out_;
  std::deque<Incoming> incoming_;
  std::uint32_t stalledUntil_ = 0;  // incoming bytes are held until this tick
  bool stalled_ = false;
  std::uint64_t faultsMet_ = 0;
  std::uint64_t bytesSeen_ = 0;
  bool cut_ = false;
};

}  // namespace kestrel_sim
