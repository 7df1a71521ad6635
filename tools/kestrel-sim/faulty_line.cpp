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

// The bytes a transfer's signals are made of, and those a fault can turn a byte into.
bool IsControlByte(std::uint8_t byte) {
  return byte == 0x01 || byte == 0x02 || byte == 0x04 || byte == 0x06 || byte == 0x15 || byte == 0x18 ||
         byte == 0x43;
}
constexpr std::uint8_t kInjected[] = {0x04, 0x18, 0x06, 0x15, 0x43};  // EOT, CAN, ACK, NAK, "C"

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
      in_(settings.seed),
      out_(settings.seed ^ kOutgoingSeedMix) {}

FaultyLine::Fate FaultyLine::Decide(Direction& direction, std::uint8_t byte) {
  Fate fate;
  FaultDice& dice = direction.dice;
  if (direction.burstLeft > 0) {
    --direction.burstLeft;
    if (direction.burstDrops) {
      fate.copies = 0;
    } else {
      fate.flip = static_cast<std::uint8_t>(1 + dice.Below(255));
    }
    return fate;
  }
  const std::uint32_t rate =
      IsControlByte(byte) ? std::max(settings_.perMillion, settings_.controlPerMillion) : settings_.perMillion;
  if (dice.Below(kMillion) >= rate) return fate;
  std::uint32_t kinds[7];
  std::uint32_t count = 0;
  for (std::uint32_t kind : {kCorrupt, kDrop, kDuplicate, kDelay, kBurst, kReplace, kInsert}) {
    if (settings_.kinds & kind) kinds[count++] = kind;
  }
  if (count == 0) return fate;
  ++faultsMet_;
  switch (kinds[dice.Below(count)]) {
    case kCorrupt: fate.flip = static_cast<std::uint8_t>(1 + dice.Below(255)); break;
    case kDrop: fate.copies = 0; break;
    case kDuplicate: fate.copies = 2; break;
    case kDelay: fate.delayMs = 1 + dice.Below(std::max<std::uint32_t>(settings_.maxDelayMs, 1)); break;
    case kBurst:
      // This byte is the burst's first.
      direction.burstLeft = 1 + dice.Below(std::max<std::uint32_t>(settings_.maxBurst, 2) - 1);
      direction.burstDrops = dice.Below(2) == 0;
      if (direction.burstDrops) {
        fate.copies = 0;
      } else {
        fate.flip = static_cast<std::uint8_t>(1 + dice.Below(255));
      }
      break;
    case kReplace: fate.replacement = kInjected[dice.Below(sizeof kInjected)]; break;
    case kInsert: fate.insertion = kInjected[dice.Below(sizeof kInjected)]; break;
  }
  return fate;
}

bool FaultyLine::Passes() {
  if (cut_) return false;
  ++bytesSeen_;
  if (settings_.cutAfterBytes != 0 && bytesSeen_ > settings_.cutAfterBytes) cut_ = true;
  return !cut_;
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
      if (!Passes()) continue;
      const Fate fate = active ? Decide(in_, piece[i]) : Fate{};
      // Nothing overtakes a held byte: the line delivers in order.
      std::uint32_t due = stalled_ && !AtOrAfter(now, stalledUntil_) ? stalledUntil_ : now;
      if (fate.delayMs != 0) {
        due = std::max(due - now, fate.delayMs) + now;
        stalledUntil_ = due;
        stalled_ = true;
      }
      if (fate.insertion >= 0) incoming_.push_back({static_cast<std::uint8_t>(fate.insertion), due});
      const std::uint8_t byte = fate.replacement >= 0 ? static_cast<std::uint8_t>(fate.replacement) : piece[i];
      for (int copy = 0; copy < fate.copies; ++copy) {
        incoming_.push_back({static_cast<std::uint8_t>(byte ^ fate.flip), due});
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

void FaultyLine::WaitForInput(DWORD capMs, DWORD bytesAwaited) {
  if (!TakeIn()) return;
  if (incoming_.empty()) {
    inner_->WaitForInput(capMs, bytesAwaited);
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
  if (cut_) {
    written = size;  // gone into a dead line
    return true;
  }
  if (!active_() && settings_.cutAfterBytes == 0) return WriteThrough(data, size, written);
  const bool active = active_();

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
    if (!Passes()) {
      endOf[i] = out.size();
      continue;
    }
    const Fate fate = active ? Decide(out_, data[i]) : Fate{};
    if (fate.delayMs != 0) {
      // The line stalls: what is before the byte is out, the byte and the rest wait.
      if (!flush()) {
        written = failed ? 0 : callerBytesOut();
        return !failed;
      }
      platform::Sleep(fate.delayMs);
    }
    if (fate.insertion >= 0) out.push_back(static_cast<std::uint8_t>(fate.insertion));
    const std::uint8_t byte = fate.replacement >= 0 ? static_cast<std::uint8_t>(fate.replacement) : data[i];
    for (int copy = 0; copy < fate.copies; ++copy) out.push_back(static_cast<std::uint8_t>(byte ^ fate.flip));
    endOf[i] = out.size();
  }
  flush();
  written = failed ? 0 : callerBytesOut();
  return !failed;
}

}  // namespace kestrel_sim
