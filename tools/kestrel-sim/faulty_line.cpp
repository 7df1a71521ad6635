#include "tools/kestrel-sim/faulty_line.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"

namespace kestrel_sim {
namespace {

constexpr std::uint32_t kMillion = 1000000;
constexpr platform::DWORD kTakeInPiece = 4096;
// The outgoing direction draws from a sequence of its own, apart from the incoming one.
constexpr std::uint64_t kOutgoingSeedMix = 0x9E3779B97F4A7C15ull;

// Tick `a` is at or after tick `b`, across the wrap of the counter.
bool AtOrAfter(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) >= 0; }

}  // namespace

// splitmix64: a full-period 64-bit sequence, good enough to scatter faults.
std::uint64_t FaultDice::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

FaultyLine::FaultyLine(std::unique_ptr<platform::CommDevice> inner, const FaultSettings& settings,
                       std::function<bool()> active)
    : LineLayer(std::move(inner)),
      settings_(settings),
      active_(std::move(active)),
      inDice_(settings.seed),
      outDice_(settings.seed ^ kOutgoingSeedMix) {}

FaultyLine::Fate FaultyLine::Decide(FaultDice& dice) {
  Fate fate;
  if (dice.Below(kMillion) >= settings_.perMillion) return fate;
  std::uint32_t kinds[4];
  std::uint32_t count = 0;
  for (std::uint32_t kind : {kCorrupt, kDrop, kDuplicate, kDelay}) {
    if (settings_.kinds & kind) kinds[count++] = kind;
  }
  if (count == 0) return fate;
  ++faultsMet_;
  switch (kinds[dice.Below(count)]) {
    case kCorrupt: fate.flip = static_cast<std::uint8_t>(1 + dice.Below(255)); break;
    case kDrop: fate.copies = 0; break;
    case kDuplicate: fate.copies = 2; break;
    case kDelay: fate.delayMs = 1 + dice.Below(std::max<std::uint32_t>(settings_.maxDelayMs, 1)); break;
  }
  return fate;
}

bool FaultyLine::TakeIn() {
  DWORD errors = 0;
  platform::COMSTAT stat;
  if (!inner_->ClearError(errors, stat)) return false;
  DWORD waiting = stat.cbInQue;
  std::uint8_t piece[kTakeInPiece];
  while (waiting > 0) {
    DWORD read = 0;
    if (!inner_->Read(piece, std::min(waiting, kTakeInPiece), read)) return false;
    if (read == 0) break;
    waiting -= std::min(waiting, read);
    const bool active = active_();
    const std::uint32_t now = platform::timeGetTime();
    for (DWORD i = 0; i < read; ++i) {
      const Fate fate = active ? Decide(inDice_) : Fate{};
      // Nothing overtakes a held byte: the line delivers in order.
      std::uint32_t due = stalled_ && !AtOrAfter(now, stalledUntil_) ? stalledUntil_ : now;
      if (fate.delayMs != 0) {
        due = std::max(due - now, fate.delayMs) + now;
        stalledUntil_ = due;
        stalled_ = true;
      }
      for (int copy = 0; copy < fate.copies; ++copy) {
        incoming_.push_back({static_cast<std::uint8_t>(piece[i] ^ fate.flip), due});
      }
    }
  }
  return true;
}

FaultyLine::DWORD FaultyLine::Ready() const {
  const std::uint32_t now = platform::timeGetTime();
  DWORD ready = 0;
  for (const Incoming& in : incoming_) {
    if (!AtOrAfter(now, in.due)) break;
    ++ready;
  }
  return ready;
}

bool FaultyLine::ClearError(DWORD& errors, platform::COMSTAT& stat) {
  if (!TakeIn()) return false;
  errors = 0;
  stat = platform::COMSTAT{};
  stat.cbInQue = Ready();
  return true;
}

bool FaultyLine::Read(std::uint8_t* buffer, DWORD size, DWORD& read) {
  read = 0;
  if (!TakeIn()) return false;
  const DWORD take = std::min(size, Ready());
  for (; read < take; ++read) {
    buffer[read] = incoming_.front().byte;
    incoming_.pop_front();
  }
  return true;
}

void FaultyLine::WaitForInput(DWORD capMs) {
  if (!TakeIn()) return;
  if (incoming_.empty()) {
    inner_->WaitForInput(capMs);
    return;
  }
  const std::uint32_t now = platform::timeGetTime();
  const std::uint32_t due = incoming_.front().due;
  if (AtOrAfter(now, due)) return;
  platform::SleepUntilTick(now + std::min(due - now, std::max<std::uint32_t>(capMs, 1)));
}

bool FaultyLine::WriteThrough(const std::uint8_t* data, DWORD size, DWORD& written) {
  written = 0;
  if (size == 0) return true;
  if (!inner_->Write(data, size, written)) return false;
  written = std::min(written, size);
  return true;
}

bool FaultyLine::Write(const std::uint8_t* data, DWORD size, DWORD& written) {
  written = 0;
  if (!active_()) return WriteThrough(data, size, written);

  // The bytes as they go out, and for each of the caller's bytes how far into them it ends,
  // so that a write cut short tells how many of the caller's bytes went.
  std::vector<std::uint8_t> out;
  std::vector<std::size_t> endOf(size);
  std::size_t sent = 0;  // of `out`
  bool failed = false;
  // True when everything so far is out.
  auto flush = [&]() -> bool {
    DWORD done = 0;
    if (!WriteThrough(out.data() + sent, static_cast<DWORD>(out.size() - sent), done)) {
      failed = true;
      return false;
    }
    sent += done;
    return sent == out.size();
  };
  auto callerBytesOut = [&]() -> DWORD {
    return static_cast<DWORD>(std::upper_bound(endOf.begin(), endOf.end(), sent) - endOf.begin());
  };

  for (DWORD i = 0; i < size; ++i) {
    const Fate fate = Decide(outDice_);
    if (fate.delayMs != 0) {
      // The line stalls: what is before the byte is out, the byte and the rest wait.
      if (!flush()) {
        written = failed ? 0 : callerBytesOut();
        return !failed;
      }
      platform::Sleep(fate.delayMs);
    }
    for (int copy = 0; copy < fate.copies; ++copy) out.push_back(static_cast<std::uint8_t>(data[i] ^ fate.flip));
    endOf[i] = out.size();
  }
  flush();
  written = failed ? 0 : callerBytesOut();
  return !failed;
}

}  // namespace kestrel_sim
