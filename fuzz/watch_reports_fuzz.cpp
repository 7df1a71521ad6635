// The watch for the scanner's write reports (WaitWriteResult, and WatchReports with texts
// and a limit from the input) against any bytes the scanner might send. The watch never
// writes, so only the script's timed chunks ever arrive.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/KestrelDlg.h"
#include "fuzz/support/scripted_peer.h"

using namespace fuzzsupport;

namespace {

const Bytes kSuccess = platform::fake::ToBytes("SYSTEM DUPLEXING\rSYSTEM PROGRAM WRITE OK\rSYSTEM POWER OFF\r");

bool Contains(const Bytes& all, const Bytes& part) {
  return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  platform::fake::FakeClock clock{(flags & 4) ? 0xFFFFF000u : 1000u, kClockStep};
  platform::fake::FakePorts ports{&clock};
  platform::fake::FakeLine& line = ports.Add(L"COM4");
  CKestrelDlg dlg;
  Check(dlg.m_SerialComm.Open(L"COM4"), "the fake port did not open");

  if (flags & 1) {
    ScriptedPeer peer(line, in, false);
    const std::uint32_t dwStart = clock.Peek();
    const bool bOk = dlg.WaitWriteResult();
    if (bOk) Check(Contains(peer.TimedBytes(), kSuccess), "success without the success reports");
    Check(static_cast<std::uint32_t>(clock.Peek() - dwStart) <= 15000 + 2 * kClockStep,
          "the watch ran past its limit");
    return 0;
  }

  // Texts of 1 to 64 bytes, on the heap at exactly their size, and a limit of up to 25.5 s.
  const Bytes msg = in.Take(in.Byte() % 64 + 1);
  const Bytes err = in.Take(in.Byte() % 64 + 1);
  const std::uint32_t dwTimeout = std::uint32_t{in.Byte()} * 100;
  std::unique_ptr<std::uint8_t[]> pMsg(new std::uint8_t[msg.size()]);
  std::unique_ptr<std::uint8_t[]> pErr(new std::uint8_t[err.size()]);
  std::copy(msg.begin(), msg.end(), pMsg.get());
  std::copy(err.begin(), err.end(), pErr.get());
  ScriptedPeer peer(line, in, false);
  const std::uint32_t dwStart = clock.Peek();
  const bool bOk = dlg.WatchReports(pMsg.get(), static_cast<std::int32_t>(msg.size()), pErr.get(),
                                    static_cast<std::int32_t>(err.size()), dwTimeout);
  if (bOk) Check(Contains(peer.TimedBytes(), msg), "success without the success text");
  Check(static_cast<std::uint32_t>(clock.Peek() - dwStart) <= dwTimeout + 2 * kClockStep,
        "the watch ran past its limit");
  return 0;
}
