#include "tools/kestrel-cli/cancel_on_stop.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "platform/clock.h"
#include "platform/comm.h"
#include "platform/stop_request_run.h"
#include "platform/text.h"
#include "tools/kestrel-cli/verdict.h"
#include "ui/DlgWaitMsg.h"
#include "ui/DlgXmodemPrgrs.h"

namespace kestrel_cli {
namespace {

// The cancel sequence of the program's transfers: five CAN bytes. A peer in the middle of
// a transfer takes two in a row as the end of it.
constexpr std::uint8_t kCancelSequence[] = {0x18, 0x18, 0x18, 0x18, 0x18};

std::vector<StopCleanUp*>& CleanUps() {
  static std::vector<StopCleanUp*> steps;
  return steps;
}

// How long the far end may take to answer what is already on its way to it: the program's
// own limit for an acknowledgement. And how long the line must then stay quiet to count as
// answered (a packet coming in goes on without pauses that long).
constexpr std::uint32_t kAnswerLimitMs = 3000;
constexpr std::uint32_t kQuietMs = 50;
constexpr std::uint32_t kPollMs = 5;
// The pause of the program's own cancel sequence after its CAN bytes.
constexpr std::uint32_t kCancelPauseMs = 1000;

// The CAN bytes are followed by the same pause as in the program's own cancel sequence,
// before the port is closed: closed at once, the far end missed them now and then (a
// simulated scanner on a pseudo-terminal did in 4 of 10 stops; with the pause in none) and
// stayed in its reception.
//
// Waits until the far end has answered what is on its way to it (the packet just sent, or
// the packet it is sending) and the line is quiet again, or the limit has passed. A receiver
// clears its input after each packet, so a cancel sequence sent hard behind a packet would
// be lost; sent once the answer is in, it finds the far end waiting, and it ends the
// transfer there at once.
void AwaitTheFarEndsTurn(platform::HANDLE h) {
  const std::uint32_t start = platform::timeGetTime();
  std::uint32_t lastByte = 0;
  bool answered = false;
  for (;;) {
    const std::uint32_t now = platform::timeGetTime();
    if (now - start > kAnswerLimitMs) return;
    if (answered && now - lastByte > kQuietMs) return;
    platform::COMSTAT stat;
    platform::DWORD errors = 0;
    if (!platform::ClearCommError(h, &errors, &stat)) return;
    if (stat.cbInQue > 0) {
      // Exactly what is queued, as the program reads: a read for more waits, on Windows, for the
      // rest or the port's read time-out.
      std::uint8_t discard[4096];
      const platform::DWORD wanted = std::min<platform::DWORD>(stat.cbInQue, sizeof discard);
      platform::DWORD read = 0;
      if (!platform::ReadFile(h, discard, wanted, &read, nullptr)) return;
      if (read > 0) {
        answered = true;
        lastByte = platform::timeGetTime();
        continue;
      }
    }
    platform::Sleep(kPollMs);
  }
}

// A transfer is under way exactly while the progress dialog is shown: the rewrite step and
// the bare transfers show it for the transfer alone.
bool TransferUnderWay() { return g_pDlgXmodemPrgrs != nullptr && g_pDlgXmodemPrgrs->m_bShown; }

// Every block of the image was acknowledged: the progress dialog counted the last one.
bool WholeImageAcknowledged() {
  const CDlgXmodemPrgrs* pPrgrs = g_pDlgXmodemPrgrs;
  if (pPrgrs == nullptr || !pPrgrs->m_bSend || pPrgrs->m_nTotalBlocks <= 0) return false;
  std::wstring blocks;
  pPrgrs->m_edtBlocks.GetWindowText(blocks);
  const std::wstring total = std::to_wstring(pPrgrs->m_nTotalBlocks);
  return blocks == total + L"/" + total;
}

// The scanner writes its memory: the image went over whole and the program waits for the
// scanner's write reports, with its notice shown. A stop now cancels nothing.
bool ScannerWriting() {
  const CDlgWaitMsg* pWait = g_pDlgWaitMsg;
  return pWait != nullptr && pWait->m_bShown && WholeImageAcknowledged();
}

}  // namespace

void RunStopCleanUps() {
  std::vector<StopCleanUp*>& steps = CleanUps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if ((*it)->m_step) (*it)->m_step();
  }
}

CancelOnStop::CancelOnStop(Command command) {
  const std::string what = Subject(command);
  // Asked twice before the first was acted on: the process ends at once with this line.
  platform::SetLastWords({"\n", VerdictLine(what, Outcome::Cancelled) + "\n", 0});
  platform::WatchStopRequests([what](platform::StopKind kind) {
    // The action runs between two port operations of the program: no packet is half written.
    const bool bWriting = ScannerWriting();
    const bool bCancel = !bWriting && TransferUnderWay();
    const Outcome outcome = bWriting ? Outcome::LeftWriting : Outcome::Cancelled;
    const int exitStatus = bWriting ? kExitLeftWriting : platform::ExitStatusFor(kind);
    const std::string line = VerdictLine(what, outcome) + "\n";
    platform::SetLastWords(
        {bCancel ? "\nkestrel-cli: asked again: ended at once, perhaps before the far end had the cancel sequence\n"
                 : "\n",
         line, exitStatus});
    // The progress line ended, a half-received file removed, the run's own port names gone.
    RunStopCleanUps();
    if (bCancel) Note("stopping: ending the transfer with the cancel sequence (a few seconds; asked again, ends at once)");
    for (platform::HANDLE h : platform::OpenHandles()) {
      if (bCancel) {
        AwaitTheFarEndsTurn(h);
        platform::WriteFile(h, kCancelSequence, sizeof kCancelSequence, nullptr, nullptr);
        platform::Sleep(kCancelPauseMs);
      }
      platform::CloseHandle(h);
    }
    std::cout << line << std::flush;
    std::cerr.flush();
    // The program is still inside its wait: its objects are left as they are, not unwound.
    std::_Exit(exitStatus);
  });
}

CancelOnStop::~CancelOnStop() { platform::WatchStopRequests({}); }

StopCleanUp::StopCleanUp(std::function<void()> step) : m_step(std::move(step)) { CleanUps().push_back(this); }

StopCleanUp::~StopCleanUp() {
  std::vector<StopCleanUp*>& steps = CleanUps();
  steps.erase(std::remove(steps.begin(), steps.end(), this), steps.end());
}

}  // namespace kestrel_cli
