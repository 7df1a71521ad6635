// The command exchange with the scanner: a command word framed by optional header bytes
// and terminator bytes, and whatever the scanner sends back within a short fixed window,
// with the framing taken out again.
#include <cstring>

#include "app/KestrelDlg.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/text.h"

using namespace platform;

namespace {

constexpr std::int32_t kReplyLimit = 3000;   // bytes a reply may collect in total
constexpr std::uint32_t kVersionWindow = 300;
constexpr std::uint32_t kOtherWindow = 10;
constexpr int kAttempts = 5;

enum ExchangeResult { kCompleted = 0, kTooLong = 1, kUnexpectedFailure = 99 };

bool SequenceAt(const std::uint8_t* pData, std::int32_t iLen, std::int32_t iPos, const std::uint8_t* pSeq,
                std::int32_t iSeqLen) {
  return iSeqLen >= 1 && iPos + iSeqLen <= iLen && std::memcmp(pData + iPos, pSeq, iSeqLen) == 0;
}

}  // namespace

bool CKestrelDlg::ConfigurePort(std::wstring sBaud, std::wstring sDataBit, std::wstring sStopBit,
                                std::wstring sParity) {
  if (!m_SerialComm.m_bOpen) return false;
  if (!m_SerialComm.SetCommSettings(sBaud, sDataBit, sStopBit, sParity, L"NONE")) {
    MessageBox(L"Invalid port number.", L"ERROR", MB_ICONERROR);
    return false;
  }
  return true;
}

bool CKestrelDlg::SendCommand(std::wstring sCmd, std::wstring& sData) {
  const std::uint8_t ucTerm[2] = {0x0D, 0x00};
  std::uint8_t bytData[kReplyLimit];
  std::int32_t iSize = 0;
  std::uint8_t bytDelm = 0;

  bool bDone = false;
  for (int i = 0; i < kAttempts && !bDone; ++i) {
    bDone = ExchangeCommand(sCmd, nullptr, 0, ucTerm, 1, nullptr, 0, bytData, &iSize, &bytDelm) == kCompleted;
  }
  if (!bDone) return false;

  // The reply ends at its first zero byte, as a C string would. It may name a file (the reply
  // to GET_OSFILENAME), so it is kept byte for byte, as a file name is: a byte that is no
  // text stays that byte, and the name compares with a file's own name as the bytes they are.
  const std::size_t nLen = strnlen(reinterpret_cast<const char*>(bytData), sizeof bytData);
  sData = FileNameToWide(std::string(reinterpret_cast<const char*>(bytData), nLen));
  return true;
}

int CKestrelDlg::ExchangeCommand(std::wstring sCmd, const std::uint8_t* pHead, std::int32_t iHeadLen,
                                 const std::uint8_t* pTerm, std::int32_t iTermLen, const std::uint8_t* pDelm,
                                 std::int32_t iDelmLen, std::uint8_t* pData, std::int32_t* piSize,
                                 std::uint8_t* pbytDelm) {
  try {
    pData[0] = 0;
    *piSize = 0;
    std::uint8_t bytRec[kReplyLimit];
    std::uint8_t bytBuff[kReplyLimit];
    std::int32_t iRecLen = 0;
    bool bDelmFound = false;

    m_SerialComm.ClearReceive();

    for (std::int32_t i = 0; i < iHeadLen; ++i) m_SerialComm.WriteByte(pHead[i]);
    const std::string SendCmdA = WideToCodePage(sCmd);
    m_SerialComm.Write(reinterpret_cast<const std::uint8_t*>(SendCmdA.data()),
                       static_cast<std::uint32_t>(sCmd.size()));
    for (std::int32_t i = 0; i < iTermLen; ++i) m_SerialComm.WriteByte(pTerm[i]);

    const std::uint32_t dwWindow = sCmd == g_sCmdVersion ? kVersionWindow : kOtherWindow;
    const std::uint32_t dwStart = timeGetTime();

    // Poll without sleeping and without handling window messages.
    for (;;) {
      std::uint32_t dwLen = 0;
      m_SerialComm.Read(bytBuff, sizeof bytBuff, &dwLen);
      if (dwLen > 0) {
        if (iRecLen + static_cast<std::int32_t>(dwLen) > kReplyLimit) return kTooLong;
        std::memcpy(bytRec + iRecLen, bytBuff, dwLen);
        iRecLen += static_cast<std::int32_t>(dwLen);
        for (std::int32_t p = 0; p < iRecLen; ++p) {
          for (std::int32_t d = 0; d < iDelmLen; ++d) {
            if (bytRec[p] == pDelm[d]) {
              *pbytDelm = bytRec[p];
              bDelmFound = true;
            }
          }
        }
        if (bDelmFound) break;
      }
      if (static_cast<std::uint32_t>(timeGetTime() - dwStart) >= dwWindow) break;
    }

    // Take the framing out wherever it stands.
    std::int32_t iOut = 0;
    for (std::int32_t p = 0; p < iRecLen;) {
      if (SequenceAt(bytRec, iRecLen, p, pHead, iHeadLen)) {
        p += iHeadLen;
      } else if (SequenceAt(bytRec, iRecLen, p, pTerm, iTermLen)) {
        p += iTermLen;
      } else {
        // A reply that fills the whole buffer leaves no room for the terminating zero:
        // it counts as too long rather than being cut or written past the buffer.
        if (iOut >= kReplyLimit - 1) {
          pData[0] = 0;  // nothing is delivered for a reply that is too long
          return kTooLong;
        }
        pData[iOut++] = bytRec[p++];
      }
    }
    pData[iOut] = 0;
    *piSize = iOut;
    return kCompleted;
  } catch (...) {
    return kUnexpectedFailure;
  }
}
