// The watch for the scanner's write reports after an OS image was sent: success is the
// three reports in their order, each ended by one CR; failure is the NG report.
#include <cstring>
#include <string>

#include "app/KestrelDlg.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "xmodem/MessagePump.h"

using namespace platform;

namespace {

constexpr std::int32_t kCollectLimit = 3000;
constexpr std::uint32_t kWriteResultLimit = 15000;

bool Contains(const std::uint8_t* pData, std::int32_t iLen, const std::uint8_t* pSeq, std::int32_t iSeqLen) {
  for (std::int32_t p = 0; p + iSeqLen <= iLen; ++p) {
    if (std::memcmp(pData + p, pSeq, iSeqLen) == 0) return true;
  }
  return false;
}

}  // namespace

bool CKestrelDlg::WaitWriteResult() {
  std::wstring sMsg = L"SYSTEM DUPLEXING\r";
  sMsg += L"SYSTEM PROGRAM WRITE OK\r";
  sMsg += L"SYSTEM POWER OFF\r";
  const std::string MsgData = WideToCodePage(sMsg);
  sMsg = L"SYSTEM PROGRAM WRITE NG\r";
  const std::string ErrData = WideToCodePage(sMsg);
  return WatchReports(reinterpret_cast<const std::uint8_t*>(MsgData.data()), static_cast<std::int32_t>(MsgData.size()),
                      reinterpret_cast<const std::uint8_t*>(ErrData.data()), static_cast<std::int32_t>(ErrData.size()),
                      kWriteResultLimit);
}

bool CKestrelDlg::WatchReports(const std::uint8_t* pMsgData, std::int32_t iMsgLen, const std::uint8_t* pErrData,
                               std::int32_t iErrLen, std::uint32_t dwTimeout) {
  try {
    // Nothing is discarded first: reports already waiting in the port, or held over by an
    // earlier read, count.
    std::uint8_t bytRec[kCollectLimit] = {};
    std::uint8_t bytBuff[kCollectLimit] = {};
    std::int32_t iRecLen = 0;
    const std::uint32_t dwStart = timeGetTime();

    for (;;) {
      PumpOneMessage();
      std::uint32_t dwLen = 0;
      m_SerialComm.Read(bytBuff, sizeof bytBuff, &dwLen);
      if (dwLen > 0) {
        if (iRecLen + static_cast<std::int32_t>(dwLen) > kCollectLimit) return false;
        std::memcpy(bytRec + iRecLen, bytBuff, dwLen);
        iRecLen += static_cast<std::int32_t>(dwLen);
        // Success is looked for first, so it wins when both are there.
        if (Contains(bytRec, iRecLen, pMsgData, iMsgLen)) return true;
        if (Contains(bytRec, iRecLen, pErrData, iErrLen)) return false;
      }
      if (static_cast<std::uint32_t>(timeGetTime() - dwStart) >= dwTimeout) return false;
    }
  } catch (...) {
    return false;
  }
}
