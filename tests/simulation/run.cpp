/*
 * Plays one simulated run of the program against a scanner or a bare transfer peer over an
 * in-memory line, and turns what both ends did into a verdict. RunOne builds the line, routes port
 * opens to it and gives Turns two functions, one for the program and one for the scanner. They
 * leave their results in locals that are judged only after the run has ended without hanging or
 * throwing. An update is judged from the boxes shown, the dialog's state, the scanner's image and
 * an audit of the packets sent; a bare transfer from what the receiver handed out. The verdict and
 * the virtual time go last into the digest that the wire also holds.
 */
#include "tests/simulation/run.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "app/KestrelDlg.h"
#include "platform/headless/actions.h"
#include "platform/headless/inspect.h"
#include "platform/headless/observer.h"
#include "platform/headless/scripted_operator.h"
#include "serial/SerialComm.h"
#include "tools/kestrel-sim/cable.h"
#include "tools/kestrel-sim/scanner.h"
#include "tools/kestrel-sim/scanner_line.h"
#include "tools/kestrel-sim/scanner_steps.h"
#include "ui/DlgXmodemPrgrs.h"
#include "ui/resource_ids.h"
#include "xmodem/Crc.h"
#include "xmodem/Protocol.h"

namespace simulation {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The device opener compares names exactly, so the program has to ask for this spelling to reach
// the wire.
const std::wstring kPortName = L"COM4";
// Compared whole with the boxes shown, as are the failure texts below, so a changed wording in the
// program turns such runs into Wrong.
const std::wstring kCompleted = L"INFORMATION: Update completed.";
// The program's own messages for an update that did not happen.
const std::wstring kFailureBoxes[] = {
    L"ERROR: Device not exist or device power off.\n Please check cable connect, device!",
    L"ERROR: Invalid port number.",
    L"ERROR: File is incorrect or device power off.",
    L"ERROR: File open failed.",
    L"ERROR: Updating failed.",
};
// Ends after which the update sequence has closed the port.
const std::wstring kPortClosedAfter[] = {kCompleted, L"ERROR: Updating failed.", L"ERROR: File open failed.",
                                         L"ERROR: File is incorrect or device power off."};

template <class List>
bool OneOf(const std::wstring& box, const List& list) {
  for (const std::wstring& item : list) {
    if (box == item) return true;
  }
  return false;
}

// Makes one line of ASCII for traces and verdict details: a line break becomes '|' and a character
// from 0x80 up becomes '?'.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c == L'\n' ? '|' : static_cast<char>(c < 0x80 ? c : '?');
  return out;
}

// The program's message pump is a platform call too.
class PumpWatch final : public platform::headless::Observer {
public:
  explicit PumpWatch(Turns& turns) : m_turns(turns) {}
  void OnRepaint(platform::HWND) override {}
  void OnShowWindow(platform::HWND, bool) override {}
  // Counts an idle pump as a call. A program that only pumps messages would otherwise make no call
  // that Turns sees.
  void OnIdle() override { m_turns.Called(); }

private:
  Turns& m_turns;
};

// The buffer from XmodemReceive is released with free, so the default delete of unique_ptr would
// be wrong for it.
struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

// A transfer's end as one side saw it.
struct TransferEnd {
  bool completed = false;
  Bytes bytes;  // what a receiver handed out
};

// Success is a non-null buffer, not a size: a null result leaves completed false and the bytes
// empty. The bytes are copied out because the buffer is freed on return.
TransferEnd Receive(CSerialComm& port, bool bShowProgress) {
  TransferEnd end;
  std::uint32_t size = 0;
  std::unique_ptr<std::uint8_t, FreeDeleter> received(port.XmodemReceive(&size, bShowProgress));
  if (received) {
    end.completed = true;
    end.bytes.assign(received.get(), received.get() + size);
  }
  return end;
}

TransferEnd Send(CSerialComm& port, const Bytes& image, bool bShowProgress) {
  TransferEnd end;
  end.completed = port.XmodemSend(image.data(), static_cast<std::uint32_t>(image.size()), bShowProgress);
  return end;
}

// The program's progress dialog for a bare transfer, as kestrel-cli shows it.
class ShownProgress {
public:
  explicit ShownProgress(bool bSend) {
    // If the dialog cannot be created the global pointer stays as it was, and the transfer still
    // runs.
    if (!m_dialog.Create(IDD_DLG_XMODEM_PRGRS, nullptr)) return;
    g_pDlgXmodemPrgrs = &m_dialog;
    m_dialog.ShowWindow(platform::SW_SHOW);
    m_dialog.BeginTransfer(bSend, L"image.bin");
  }
  ~ShownProgress() {
    // Clears the global only while it still points at this dialog, so a pointer that someone else
    // has set meanwhile survives.
    if (g_pDlgXmodemPrgrs == &m_dialog) g_pDlgXmodemPrgrs = nullptr;
  }
  ShownProgress(const ShownProgress&) = delete;
  ShownProgress& operator=(const ShownProgress&) = delete;

private:
  CDlgXmodemPrgrs m_dialog;
};

bool OpenLikeTheCli(CSerialComm& port, const std::wstring& name) {
  return port.Open(name) && port.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE");
}

// What the program's sender put on the line, packet by packet (writes that went out whole,
// before the line's faults): whether each packet was the image's own for its block, in order
// (the same block again, or the next), and whether an EOT followed the last block. When it
// was, a wrong image at the scanner is not the sender's doing.
class SenderAudit {
public:
  // Holds the same padded bytes that the judges expect, and takes the number of blocks from the
  // layout function, which gets the unpadded size.
  explicit SenderAudit(const Bytes& image) : m_padded(Padded(image)) {
    xmodem::ImageLayout layout;
    xmodem::LayOutImage(static_cast<std::uint32_t>(image.size()), &layout);
    m_blocks = layout.dwBlocks;
  }

  void Wrote(const std::uint8_t* data, std::size_t size) {
    if (size == 1 && data[0] == xmodem::EOT) {
      // An EOT counts only once the last block has gone out; an earlier one is passed over without
      // marking the sender as faulty.
      if (m_sent == m_blocks) m_eotAfterAll = true;
      return;
    }
    if (size == 1 && data[0] == xmodem::CAN) {
      // Counts CAN bytes written one at a time over the whole run, not in a row. GaveUp needs five
      // of them.
      ++m_cancelBytes;
      return;
    }
    if ((size != xmodem::kLongPacket && size != xmodem::kShortPacket) ||
        (data[0] != xmodem::STX && data[0] != xmodem::SOH)) {
      return;  // a command line, an answer
    }
    // The packet carries only the low byte of its block number, so the full number comes from
    // m_sent. After block 256 a number byte of 0 means 256 again, and any other byte is checked as
    // block 257, whose own byte is 1. Before the first packet m_sent is 0, and without the test
    // for that a number byte of 0 would ask Packet for block 0, whose offset would wrap around.
    const std::uint64_t block = m_sent > 0 && data[1] == static_cast<std::uint8_t>(m_sent) ? m_sent : m_sent + 1;
    // The range test comes first because Packet reads the padded image at the block's offset
    // without checking it.
    if (block > m_blocks || Packet(block) != Bytes(data, data + size)) {
      // One wrong packet settles it for the run. m_sent stays put, so the packets after it are
      // still compared with the last good block or the one that follows it.
      m_faultless = false;
      return;
    }
    m_sent = block;
  }
  bool Faultless() const { return m_faultless; }
  bool EotAfterAll() const { return m_eotAfterAll; }
  // The sender gave up: it sent the cancel sequence.
  bool GaveUp() const { return m_cancelBytes >= 5; }

private:
  // Block `block` (from 1) of the padded image, as the sender builds it.
  Bytes Packet(std::uint64_t block) const {
    const std::size_t from = static_cast<std::size_t>(block - 1) * xmodem::kLongData;
    // A long block is used while more than a short block's data is left. With XMODEM's usual 1024
    // and 128 bytes, 1152 bytes left give a long block and then a short one. The padding must
    // leave enough to fill the chosen size, since the copy below does not check for the end.
    const std::size_t data = m_padded.size() - from > xmodem::kShortData ? xmodem::kLongData : xmodem::kShortData;
    // The header is the start byte, the low byte of the block number and its complement: block 257
    // gives 1 and 254.
    Bytes packet{data == xmodem::kLongData ? xmodem::STX : xmodem::SOH, static_cast<std::uint8_t>(block),
                 static_cast<std::uint8_t>(255 - static_cast<std::uint8_t>(block))};
    packet.insert(packet.end(), m_padded.begin() + static_cast<std::ptrdiff_t>(from),
                  m_padded.begin() + static_cast<std::ptrdiff_t>(from + data));
    std::int32_t crc = 0;
    for (std::size_t i = 0; i < data; ++i) UpdateCrc(packet[xmodem::kHeaderLength + i], &crc);
    // Two zero bytes push the last data bits through the CRC register; the result then goes out
    // high byte first.
    UpdateCrc(0, &crc);
    UpdateCrc(0, &crc);
    packet.push_back(static_cast<std::uint8_t>((crc >> 8) & 0xFF));
    packet.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return packet;
  }

  Bytes m_padded;
  std::uint64_t m_blocks = 0;
  std::uint64_t m_sent = 0;  // the highest block sent so far
  bool m_faultless = true;
  bool m_eotAfterAll = false;
  int m_cancelBytes = 0;
};

// What the program showed and how it left things, for an update.
struct UpdateEnd {
  bool clicked = false;
  std::vector<std::wstring> boxes;
  bool portOpen = false;
  bool enabled = false;
  bool windowShown = false;
};

// Returns nothing, so the judges can leave with "return Judge(...)" at the first finding that
// decides the run.
void Judge(RunResult& result, Verdict verdict, std::string detail) {
  result.verdict = verdict;
  result.detail = std::move(detail);
}

// The first check that matches decides, so their order matters: a wrong image comes first, then
// the state of the dialog and the port, then the messages. Only a run that passes the earlier
// checks can count as completed or as cleanly failed.
void JudgeUpdate(const RunPlan& plan, const UpdateEnd& end, const kestrel_sim::SimulatedScanner& scanner,
                 const SenderAudit& audit, RunResult& result) {
  const Bytes expected = Padded(plan.image);
  const bool imageRight = scanner.LastUpdateGood() && scanner.LastImage() == expected;
  // The scanner's receiver as written took a wrong image from a sender that did its part.
  const bool receiverFault = scanner.LastUpdateGood() && !imageRight &&
                             plan.scanner.receiver == kestrel_sim::ScannerReceiver::Written && audit.Faultless();
  const std::string receiverFaultText = "the scanner's receiver (as written) took an image of " +
                                        std::to_string(scanner.LastImage().size()) + " bytes that is not the file's " +
                                        std::to_string(expected.size()) + " (padded); the program's sender sent every packet right";
  // A wrong image that cannot be put down to the receiver as written is Wrong whatever the program
  // showed. The receiver's own fault waits, because its verdict also depends on the message.
  if (scanner.LastUpdateGood() && !imageRight && !receiverFault) {
    return Judge(result, Verdict::Wrong,
                 "the scanner's receiver took an image of " + std::to_string(scanner.LastImage().size()) +
                     " bytes that is not the file's " + std::to_string(expected.size()) + " (padded)");
  }
  if (!end.clicked) return Judge(result, Verdict::Wrong, "the user could not press Update OS");
  const std::wstring last = end.boxes.empty() ? L"" : end.boxes.back();
  if (!end.enabled || end.windowShown) {
    return Judge(result, Verdict::Wrong, "after \"" + Narrow(last) + "\" the main dialog is disabled or a window still shows");
  }
  if (OneOf(last, kPortClosedAfter) && end.portOpen) {
    return Judge(result, Verdict::Wrong, "after \"" + Narrow(last) + "\" the port is still open");
  }
  std::size_t completions = 0;
  for (const std::wstring& box : end.boxes) completions += box == kCompleted ? 1 : 0;
  if (completions > 0) {
    // The completion box must appear exactly once and be the last one; a failure box after it, or
    // a second completion, contradicts it.
    if (completions != 1 || last != kCompleted) return Judge(result, Verdict::Wrong, "\"Update completed.\" among other ends");
    if (!imageRight) {
      // The program could not have known only where its sender sent the whole image and the EOT.
      if (receiverFault && audit.EotAfterAll()) {
        return Judge(result, Verdict::ScannerReceiverFault, "\"Update completed.\": " + receiverFaultText);
      }
      return Judge(result, Verdict::Wrong,
                   std::string("\"Update completed.\" without the image at the scanner") +
                       (audit.GaveUp() ? ", after the program's own sender had given up (its cancel sequence went out)" : ""));
    }
    return Judge(result, Verdict::Completed, "Update completed.");
  }
  // A run that showed no box ends here too, as it has no failure message of the program's to show.
  if (!OneOf(last, kFailureBoxes)) {
    return Judge(result, Verdict::Wrong, "the update ended without the program's message (last: \"" + Narrow(last) + "\")");
  }
  if (receiverFault) return Judge(result, Verdict::ScannerReceiverFault, Narrow(last) + ": " + receiverFaultText);
  // A failure message counts as clean even when the right image reached the scanner, for instance
  // when only the closing answers were lost.
  Judge(result, Verdict::FailedCleanly, Narrow(last));
}

// The receiver's bytes decide. A receiver that completes with other bytes is Wrong even if the
// sender failed, and the right bytes count as completed even if the sender never learned of it.
void JudgeTransfer(const RunPlan& plan, const TransferEnd& sender, const TransferEnd& receiver, RunResult& result) {
  const Bytes expected = Padded(plan.image);
  if (receiver.completed && receiver.bytes != expected) {
    return Judge(result, Verdict::Wrong,
                 "the receiver handed out " + std::to_string(receiver.bytes.size()) + " bytes that are not the image's " +
                     std::to_string(expected.size()) + " (padded)");
  }
  if (receiver.completed) {
    return Judge(result, Verdict::Completed, sender.completed ? "both ends completed" : "received (the sender failed)");
  }
  if (sender.completed) {
    // Recorded apart from the verdict: the receiver handed out nothing, so the run still counts as
    // a clean failure although the sender believes it succeeded.
    result.senderMisled = true;
    return Judge(result, Verdict::FailedCleanly,
                 "the receiver failed; the sender completed on an ACK the receiver did not send for its EOT");
  }
  Judge(result, Verdict::FailedCleanly, "both ends failed");
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Completed: return "completed";
    case Verdict::FailedCleanly: return "failed cleanly";
    case Verdict::Wrong: return "WRONG";
    case Verdict::Hung: return "HUNG";
    case Verdict::ScannerReceiverFault: return "wrong at the scanner's receiver (its own fault)";
  }
  return "?";
}

// The lambdas below hold references to these locals, so both sides must have finished with them
// before the function returns.
RunResult RunOne(const RunPlan& plan, const RunSettings& settings) {
  RunResult result;
  Turns turns(plan.turns);
  Digest digest;
  Wire wire(turns, digest, settings.trace, settings.traceBytes);
  // Mixing the fault seed with a constant gives the short writes a seed of their own that still
  // follows from the plan, so the run can be repeated.
  wire.CutWritesShort(plan.shortWritesPerMillion, plan.faults.seed ^ 0xC2B2AE3D27D4EB4Full);
  auto trace = [&](const std::string& line) {
    if (settings.trace) settings.trace(std::to_string(turns.Ticks()) + " " + line);
  };

  // The scanner's side of the line, as the simulator builds it.
  kestrel_sim::Cable cable([&wire, &trace] {
    wire.Unplug();
    trace("the cable is pulled");
  });
  // Shared between the step hook and faultsActive, so that faults can be limited to the transfer
  // part of an update.
  bool inTransfer = false;
  kestrel_sim::ScannerSideLine setup;
  setup.cable = &cable;
  setup.paceBaud = plan.paceBaud;
  setup.faults = plan.faults;
  // Bare transfers have no scanner steps to mark where a transfer begins, so their faults are
  // active from the start.
  const bool everywhere = plan.kind != RunKind::Update || plan.faultsEverywhere;
  setup.faultsActive = [&inTransfer, everywhere] { return everywhere || inTransfer; };

  // Both ends open their ports through this one function, and the name tells them apart. Any other
  // name fails as not mapped.
  platform::SetDeviceOpener([&](const std::wstring& path, platform::OpenFailureInfo& failure)
                                -> std::unique_ptr<platform::CommDevice> {
    if (path == kPortName) return wire.OpenProgramEnd(failure);
    if (path == kestrel_sim::kScannerSideName) {
      return wire.ScannerTurnPoint(kestrel_sim::MakeScannerSide(wire.ScannerEnd(), setup));
    }
    failure.reason = platform::OpenFailure::NotMapped;
    return nullptr;
  });
  PumpWatch pumpWatch(turns);
  platform::headless::ScopedObserver watching(pumpWatch);

  bool programDone = false;
  std::function<void()> program;
  std::function<void()> scanner;

  // Updates.
  std::filesystem::path file;
  UpdateEnd updateEnd;
  // Lives outside the scanner's function because the judge reads its last image after the run.
  std::optional<kestrel_sim::SimulatedScanner> simulated;
  CSerialComm scannerPort;
  std::ostream* scannerLog = settings.trace ? &std::cout : nullptr;
  kestrel_sim::StepHook steps = kestrel_sim::MakeStepHook(plan.scanner, cable, inTransfer, plan.unplugTransferBytes);

  // Bare transfers.
  TransferEnd programEnd;
  TransferEnd peerEnd;

  SenderAudit audit(plan.image);
  if (plan.kind == RunKind::Update) {
    wire.WatchProgramWrites([&audit](const std::uint8_t* data, std::size_t size) { audit.Wrote(data, size); });
    file = settings.workFolder / plan.fileName;
    // The temporary stream is closed at the end of this statement, so the whole image is in the
    // file before the program can open it.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(plan.image.data()), static_cast<std::streamsize>(plan.image.size()));
    program = [&] {
      platform::headless::ScriptedOperator user;
      platform::headless::ScopedOperator playing(user);
      user.QueueFileName(file.wstring());
      {
        // The inner scope destroys the dialog before the boxes are read, so one shown while it
        // goes away is still recorded.
        CKestrelDlg dlg;
        user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](platform::CDialog& d) {
          auto& main = static_cast<CKestrelDlg&>(d);
          if (plan.checkVersionFirst) platform::headless::ClickButton(main, IDC_BTN_CHECK_VER);
          // The state is read inside the modal turn, right after the click returns, while the
          // dialog and its child windows still exist.
          updateEnd.clicked = platform::headless::ClickButton(main, IDC_BTN_UPDATE_OS);
          updateEnd.portOpen = main.m_SerialComm.m_bOpen;
          updateEnd.enabled = platform::headless::IsEnabled(main.m_hWnd);
          updateEnd.windowShown = platform::headless::IsShown(main.m_dlgXmodemPrgrs.m_hWnd) ||
                                  platform::headless::IsShown(main.m_dlgWaitMsg.m_hWnd);
        });
        dlg.DoModal();
      }
      updateEnd.boxes = user.BoxLines();
      for (const std::wstring& box : updateEnd.boxes) trace("program shows " + Narrow(box));
      // Ends the scanner's polling loop, which has no other exit of its own, so it comes after the
      // last use of the dialog.
      programDone = true;
    };
    scanner = [&] {
      if (!scannerPort.Open(kestrel_sim::kScannerSideName)) return;
      simulated.emplace(scannerPort, plan.scanner, [] { return false; }, scannerLog, steps);
      // An empty look at the line already passes the turn: no rest between polls.
      while (!programDone) simulated->Poll();
      scannerPort.Close();
    };
  } else {
    const bool programSends = plan.kind == RunKind::Send;
    program = [&, programSends] {
      CSerialComm port;
      if (OpenLikeTheCli(port, kPortName)) {
        // Scoped to the transfer: the global progress pointer is cleared again before the port
        // closes.
        ShownProgress progress(programSends);
        programEnd = programSends ? Send(port, plan.image, true) : Receive(port, true);
      }
      port.Close();
      trace(std::string("program's ") + (programSends ? "sender " : "receiver ") +
            (programEnd.completed ? "completed" : "failed"));
    };
    scanner = [&, programSends] {
      // Lets the peer come late, so the program's side has to wait for it.
      platform::Sleep(plan.peerStartMs);
      CSerialComm port;
      if (OpenLikeTheCli(port, kestrel_sim::kScannerSideName)) {
        peerEnd = programSends ? Receive(port, false) : Send(port, plan.image, false);
      }
      port.Close();
      trace(std::string("scanner's ") + (programSends ? "receiver " : "sender ") +
            (peerEnd.completed ? "completed" : "failed"));
    };
  }

  const Turns::End end = turns.Run(program, scanner);
  // The opener refers to locals of this function and must not stay installed after it returns.
  platform::SetDeviceOpener({});
  result.calls = turns.Calls();
  result.switches = turns.Switches();
  // Whole milliseconds, rounded down: 1999 microseconds count as 1.
  result.virtualMs = turns.ElapsedUs() / 1000;

  // A hung run is judged on nothing else, since the results of either side may be incomplete.
  if (end == Turns::End::Hung) {
    Judge(result, Verdict::Hung, "past " + std::to_string(result.calls) + " platform calls, " +
                                     std::to_string(result.virtualMs) + " ms of virtual time");
    return result;
  }
  // The program is looked at first, so its exception is the one reported when both sides threw.
  // Results are not judged after an exception, as they may be half filled in.
  for (Side side : {Side::Program, Side::Scanner}) {
    if (std::exception_ptr thrown = turns.Thrown(side)) {
      std::string what = "an exception";
      try {
        std::rethrow_exception(thrown);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      Judge(result, Verdict::Wrong, std::string(side == Side::Program ? "the program" : "the scanner") +
                                        " stopped on an exception: " + what);
      return result;
    }
  }

  if (plan.kind == RunKind::Update) {
    JudgeUpdate(plan, updateEnd, *simulated, audit, result);
  } else if (plan.kind == RunKind::Send) {
    JudgeTransfer(plan, programEnd, peerEnd, result);
  } else {
    // The roles are swapped here: the peer was the sender and the program the receiver.
    JudgeTransfer(plan, peerEnd, programEnd, result);
  }
  // With a nominal plan there is nothing to blame a failure on, so even a clean one becomes Wrong.
  // An empty image is exempt.
  if (result.verdict == Verdict::FailedCleanly && plan.Nominal() && !plan.image.empty()) {
    Judge(result, Verdict::Wrong, "failed on a clean line with a scanner that answers in time: " + result.detail);
  }
  // Added after the last change of the verdict, so the digest covers the final one.
  digest.Add(static_cast<std::uint64_t>(result.verdict));
  digest.Add(result.virtualMs);
  result.digest = digest.Value();
  if (plan.kind == RunKind::Update) std::filesystem::remove(file);
  return result;
}

}  // namespace simulation
