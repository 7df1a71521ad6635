// The command exchange's reply handling (SendCommand, and ExchangeCommand with header,
// terminator and delimiter bytes from the input) against any reply the scanner might send.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "app/KestrelDlg.h"
#include "fuzz/support/scripted_peer.h"

using namespace fuzzsupport;

namespace {

constexpr std::int32_t kReplyLimit = 3000;  // the reply buffer of the exchange's callers

const std::wstring& CommandFor(std::uint8_t choice) {
  static const std::wstring kOthers[] = {L"REWRITE_PROGRAM_ZR3", L"VERSI\u00D3N"};
  switch (choice % 4) {
    case 0: return g_sCmdVersion;
    case 1: return g_sCmdOsFileName;
    default: return kOthers[choice % 4 - 2];
  }
}

// A framing sequence of 0 to 3 bytes, on the heap at exactly its size (null when empty, as
// the program passes it).
std::unique_ptr<std::uint8_t[]> Sequence(const Bytes& bytes) {
  if (bytes.empty()) return nullptr;
  std::unique_ptr<std::uint8_t[]> p(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), p.get());
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  platform::fake::FakeClock clock{(flags & 4) ? 0xFFFFFF00u : 1000u, 1};
  platform::fake::FakePorts ports{&clock};
  platform::fake::FakeLine& line = ports.Add(L"COM4");
  CKestrelDlg dlg;
  Check(dlg.m_SerialComm.Open(L"COM4"), "the fake port did not open");
  const std::wstring& sCmd = CommandFor(flags >> 4);

  if (flags & 1) {
    ScriptedPeer peer(line, in, false);
    std::wstring sReply = L"unchanged";
    if (dlg.SendCommand(sCmd, sReply)) {
      Check(sReply.size() < static_cast<std::size_t>(kReplyLimit), "a reply longer than its buffer");
      Check(sReply.find(L'\r') == std::wstring::npos, "a terminator left in the reply");
    } else {
      Check(sReply == L"unchanged", "a failed exchange changed the reply");
    }
    return 0;
  }

  const Bytes head = in.Take(in.Byte() % 4);
  const Bytes term = in.Take(in.Byte() % 4);
  const Bytes delm = in.Take(in.Byte() % 4);
  const auto pHead = Sequence(head);
  const auto pTerm = Sequence(term);
  const auto pDelm = Sequence(delm);
  ScriptedPeer peer(line, in, false);

  std::unique_ptr<std::uint8_t[]> pData(new std::uint8_t[kReplyLimit]);
  std::int32_t iSize = -1;
  constexpr std::uint8_t kNoDelimiter = 0xEE;
  std::uint8_t byDelm = kNoDelimiter;
  const int nResult = dlg.ExchangeCommand(sCmd, pHead.get(), static_cast<std::int32_t>(head.size()), pTerm.get(),
                                          static_cast<std::int32_t>(term.size()), pDelm.get(),
                                          static_cast<std::int32_t>(delm.size()), pData.get(), &iSize, &byDelm);
  Check(nResult == 0 || nResult == 1, "the exchange failed on an exception");
  if (nResult == 0) {
    Check(iSize >= 0 && iSize < kReplyLimit, "a reply size outside its buffer");
    Check(pData[iSize] == 0, "a reply without its terminating zero");
    Check(static_cast<std::size_t>(iSize) <= peer.AllBytes().size(), "more reply than bytes on the line");
  } else {
    // The callers read the reply only after a completed exchange; a refused one says so by
    // its size alone.
    Check(iSize == 0, "a refused reply reports a size");
  }
  Check(byDelm == kNoDelimiter || std::find(delm.begin(), delm.end(), byDelm) != delm.end(),
        "a delimiter reported that was never asked for");
  return 0;
}
