#include "tools/kestrel-sim/paced_line.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace kestrel_sim {
namespace {

// Bits on the line per byte: start bit, 8 data bits, stop bit.
constexpr std::uint64_t kBitsPerByte = 10;

// A write goes out in pieces of about this many milliseconds of line time.
constexpr std::uint64_t kWritePieceMs = 10;

}  // namespace

PacedLine::PacedLine(std::unique_ptr<platform::CommDevice> inner, std::uint32_t bitsPerSecond)
    : LineLayer(std::move(inner)),
      bitsPerSecond_(std::max<std::uint32_t>(bitsPerSecond, 1)),
      lastTick_(platform::timeGetTime()) {}

void PacedLine::Refill() {
  const std::uint32_t now = platform::timeGetTime();
  const std::uint32_t elapsed = now - lastTick_;
  lastTick_ = now;
  bucket_ += static_cast<double>(elapsed) * bitsPerSecond_ / (kBitsPerByte * 1000.0);
}

PacedLine::DWORD PacedLine::Carried() const {
  return static_cast<DWORD>(std::min(std::floor(bucket_), 4294967295.0));
}

bool PacedLine::ClearError(DWORD& errors, platform::COMSTAT& stat) {
  if (!inner_->ClearError(errors, stat)) return false;
  Refill();
  if (stat.cbInQue == 0) {
    bucket_ = 0;  // a quiet line: nothing is on its way
    return true;
  }
  stat.cbInQue = std::min(stat.cbInQue, Carried());
  return true;
}

bool PacedLine::Read(std::uint8_t* buffer, DWORD size, DWORD& read) {
  read = 0;
  Refill();
  const DWORD allowed = std::min(size, Carried());
  if (allowed == 0) return true;
  if (!inner_->Read(buffer, allowed, read)) return false;
  read = std::min(read, allowed);
  bucket_ -= read;
  // Fewer bytes than the line carried: it has run dry, and carries nothing ahead.
  if (read < allowed) bucket_ = 0;
  return true;
}

void PacedLine::WaitForInput(DWORD capMs, DWORD bytesAwaited) {
  DWORD errors = 0;
  platform::COMSTAT stat;
  if (!inner_->ClearError(errors, stat)) return;
  if (stat.cbInQue == 0) {
    inner_->WaitForInput(capMs, bytesAwaited);
    // Whatever ended the wait has only just come in: nothing was on its way before.
    lastTick_ = platform::timeGetTime();
    bucket_ = 0;
    return;
  }
  Refill();
  if (Carried() > 0) return;
  const double missing = 1.0 - (bucket_ - std::floor(bucket_));
  const auto ms = static_cast<std::uint32_t>(std::ceil(missing * kBitsPerByte * 1000.0 / bitsPerSecond_));
  platform::SleepUntilTick(lastTick_ + std::clamp<std::uint32_t>(ms, 1, std::max<std::uint32_t>(capMs, 1)));
}

bool PacedLine::Write(const std::uint8_t* data, DWORD size, DWORD& written) {
  written = 0;
  const std::uint32_t start = platform::timeGetTime();
  const DWORD piece = static_cast<DWORD>(
      std::max<std::uint64_t>(1, bitsPerSecond_ * kWritePieceMs / (kBitsPerByte * 1000)));
  while (written < size) {
    const DWORD want = std::min(piece, size - written);
    DWORD done = 0;
    if (!inner_->Write(data + written, want, done)) return false;
    done = std::min(done, want);
    written += done;
    // The line is busy until the last bit of what it has taken so far is out.
    const std::uint64_t busyUntil =
        (std::uint64_t{written} * kBitsPerByte * 1000 + bitsPerSecond_ - 1) / bitsPerSecond_;
    const std::uint32_t elapsed = platform::timeGetTime() - start;
    if (busyUntil > elapsed) platform::Sleep(static_cast<std::uint32_t>(busyUntil - elapsed));
    if (done < want) break;  // cut short by the write time-out
  }
  return true;
}

}  // namespace kestrel_sim
