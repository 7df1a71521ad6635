/*
 * Plays a scanner on a serial line. Poll reads bytes, OnByte gathers them into a line up to the
 * CR, and OnCommandLine answers the line or marks an update as pending, which Poll then runs.
 * Pauses, transfer and replies happen inside the caller's Poll, so it can block for as long as
 * they take. The step hook and the stop request can end a command part way, and whatever was due
 * after that point is not sent.
 */
#include "tools/kestrel-sim/scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "serial/SerialComm.h"
#include "tools/kestrel-sim/image_file.h"
#include "tools/kestrel-sim/written_receiver.h"

namespace kestrel_sim {
namespace {

constexpr char kCR = '\r';
const std::string kVersion = "VERSION";
const std::string kGetOsFileName = "GET_OSFILENAME";
const std::string kRewriteProgram = "REWRITE_PROGRAM_ZR3";

// No command is longer; a longer line is noise and is dropped whole.
constexpr std::size_t kMaxCommandLine = 256;
// The gap between the pieces of a split reply.
constexpr std::uint32_t kSplitGapMs = 5;
// Pauses look at the stop request this often.
constexpr std::uint32_t kPauseSliceMs = 10;
constexpr std::uint32_t kReadSize = 4096;

// Bytes of a command line that are no part of the command word: an LF after the CR, a
// header byte, noise on the line.
bool IsLineNoise(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// The strings carry their own line ends, because Send adds none. CrLf differs from Ok only in the
// LF after each CR, and Partial stops after the middle report.
std::vector<std::string> Reports(WriteResult result) {
  switch (result) {
    case WriteResult::Ok:
      return {"SYSTEM DUPLEXING\r", "SYSTEM PROGRAM WRITE OK\r", "SYSTEM POWER OFF\r"};
    case WriteResult::CrLf:
      return {"SYSTEM DUPLEXING\r\n", "SYSTEM PROGRAM WRITE OK\r\n", "SYSTEM POWER OFF\r\n"};
    case WriteResult::Ng: return {"SYSTEM PROGRAM WRITE NG\r"};
    case WriteResult::Partial: return {"SYSTEM PROGRAM WRITE OK\r"};
    case WriteResult::Silent: return {};
  }
  return {};
}

// Bytes as a log shows them: printable ASCII as it is, anything else as an escape.
std::string Printable(const std::string& bytes) {
  std::string text;
  // The unsigned type keeps bytes from 0x80 up positive, so they print as two hex digits and fit
  // the buffer below. The backslash is escaped as well, as \x5C, so an escape in the log cannot be
  // mistaken for received text.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

// Releases with free the buffer that XmodemReceive hands over, where plain delete would not match.
struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

SimulatedScanner::SimulatedScanner(CSerialComm& port, const SimOptions& options,
                                   std::function<bool()> stopRequested, std::ostream* log,
                                   StepHook onStep)
    : port_(port),
      options_(options),
      stopRequested_(std::move(stopRequested)),
      log_(log),
      onStep_(std::move(onStep)) {}

bool SimulatedScanner::Poll() {
  std::uint8_t buffer[kReadSize];
  std::uint32_t read = 0;
  if (!port_.Read(buffer, kReadSize, &read) || read == 0) return false;
  if (options_.silent) {
    Log("ignored " + std::to_string(read) + " bytes (silent)");
    return true;
  }
  // The loop stops at the update command, so bytes read behind it in the same block never reach
  // line_ and cannot spoil the next command.
  for (std::uint32_t i = 0; i < read && !updatePending_; ++i) OnByte(buffer[i]);
  if (updatePending_) {
    // The sender waits for our "C" before it sends anything; bytes behind the command
    // are noise, and the receiver clears the line before it starts anyway.
    updatePending_ = false;
    TakeUpdate();
  }
  return true;
}

void SimulatedScanner::OnByte(std::uint8_t byte) {
  if (byte == kCR) {
    if (overlong_) {
      Log("dropped an overlong line");
    } else {
      OnCommandLine(line_);
    }
    line_.clear();
    overlong_ = false;
    return;
  }
  if (IsLineNoise(byte) || overlong_) return;
  // A line of exactly 256 bytes is still kept; the next byte drops it. The flag then swallows the
  // rest up to the CR, so the tail of a long line is not taken for a command of its own.
  if (line_.size() >= kMaxCommandLine) {
    overlong_ = true;
    line_.clear();
    return;
  }
  line_ += static_cast<char>(byte);
}

void SimulatedScanner::OnCommandLine(const std::string& line) {
  if (line == kVersion || line == kGetOsFileName) {
    Log("command " + line);
    // The hook comes before the delay, so a cable pulled at this step leaves the command without a
    // reply. GET_OSFILENAME has no such step.
    if (line == kVersion && !Step(ScannerStep::VersionAsked)) return;
    if (!Pause(options_.delayMs)) return;
    Send(line == kVersion ? kVersion + options_.versionText + kCR
                          : kGetOsFileName + options_.osFileName + kCR);
  } else if (line == kRewriteProgram) {
    Log("command " + line);
    // Only marked here: the receiver reads the port itself and must not start while Poll is still
    // going through its buffer.
    updatePending_ = true;
  } else if (!line.empty()) {
    Log("ignored line '" + Printable(line) + "'");
  }
}

void SimulatedScanner::TakeUpdate() {
  // Counted before anything can fail, so an update that the hook refuses or whose reception fails
  // counts too. Clearing the result and image here keeps those of an earlier update from showing
  // through.
  ++updates_;
  lastUpdateGood_ = false;
  lastImage_.clear();
  if (!Step(ScannerStep::TransferBegins)) return;
  const bool written = options_.receiver == ScannerReceiver::Written;
  Log(std::string("receiving the OS image (receiver: ") + (written ? "written" : "ours") + ")");
  bool received = false;
  std::vector<std::uint8_t> image;
  if (written) {
    received = ReceiveAsWritten(port_, &image);
  } else {
    std::uint32_t size = 0;
    std::unique_ptr<std::uint8_t, FreeDeleter> taken(port_.XmodemReceive(&size, false));
    // The image is copied out because the received buffer is freed at the end of this block. A
    // null buffer means failure, which keeps an empty image apart from none.
    if (taken) image.assign(taken.get(), taken.get() + size);
    received = taken != nullptr;
  }
  // Called before the result is looked at, so the hook learns of the end of a failed transfer too
  // and can switch off what it confined to the transfer.
  if (!Step(ScannerStep::TransferEnds)) return;
  if (!received) {
    Log("reception failed: no report");
    return;
  }
  Log("received " + std::to_string(image.size()) + " bytes");
  lastUpdateGood_ = true;
  lastImage_ = std::move(image);
  if (!options_.saveFile.empty()) {
    std::string error;
    if (SaveImageFile(options_.saveFile, lastImage_.data(), static_cast<std::uint32_t>(lastImage_.size()), &error)) {
      Log("saved the image as " + options_.saveFile);
    } else {
      // The user asked for the file, so this is said whether or not the log is on.
      std::fprintf(stderr, "kestrel-sim: %s\n", error.c_str());
      // The update now counts as failed for the caller, but the reports still go out: on the line,
      // the image did come in.
      lastUpdateGood_ = false;
    }
  }
  if (!Pause(options_.reportDelayMs)) return;
  if (!Step(ScannerStep::ReportsDue)) return;
  SendReports();
}

void SimulatedScanner::SendReports() {
  for (const std::string& report : Reports(options_.result)) Send(report);
}

void SimulatedScanner::Send(const std::string& text) {
  Log("reply '" + Printable(text) + "'");
  // Capping at the text's length keeps pieces from being empty. A split of 0 or 1 means a single
  // write.
  const std::size_t pieces = std::min<std::size_t>(options_.split, text.size());
  if (pieces <= 1) {
    WriteAll(text);
    return;
  }
  // Pieces of nearly equal length, the longer ones first.
  std::size_t from = 0;
  for (std::size_t i = 0; i < pieces; ++i) {
    // The remainder is spread one byte each over the first pieces: 12 bytes in 5 pieces give 3, 3,
    // 2, 2, 2.
    const std::size_t length = text.size() / pieces + (i < text.size() % pieces ? 1 : 0);
    if (i != 0) platform::Sleep(kSplitGapMs);
    WriteAll(text.substr(from, length));
    from += length;
  }
}

void SimulatedScanner::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The port may take only part of the data, so the loop goes on from what was written. Giving
    // up on zero bytes keeps a dead line from looping forever; the caller is not told of the loss.
    std::uint32_t written = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + done;
    if (!port_.Write(data, static_cast<std::uint32_t>(bytes.size() - done), &written) ||
        written == 0) {
      Log("the line took no more: " + std::to_string(bytes.size() - done) + " bytes lost");
      return;
    }
    done += written;
  }
}

bool SimulatedScanner::Pause(std::uint32_t ms) {
  const std::uint32_t start = platform::timeGetTime();
  for (;;) {
    if (stopRequested_()) return false;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms. The last slice is cut to what remains, so 25 ms sleeps as 10, 10 and 5.
    const std::uint32_t elapsed = platform::timeGetTime() - start;
    if (elapsed >= ms) return true;
    platform::Sleep(std::min(kPauseSliceMs, ms - elapsed));
  }
}

void SimulatedScanner::Log(const std::string& what) {
  if (log_) *log_ << "kestrel-sim: " << what << std::endl;
}

}  // namespace kestrel_sim
