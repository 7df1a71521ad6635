// The XMODEM-1K receiver: asks a sender with "C", collects its packets (1024-byte STX and
// 128-byte SOH ones, mixed as they come) and hands the whole file, padding included, to the
// caller in a buffer from malloc.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/toolkit.h"
#include "serial/SerialComm.h"
#include "ui/DlgXmodemPrgrs.h"
#include "xmodem/Crc.h"
#include "xmodem/Protocol.h"
#include "xmodem/Waits.h"

using namespace xmodem;

namespace {

// Outcomes of collecting one packet.
constexpr int kCancelled = -1;
constexpr int kEndOfTransmission = 0;
constexpr int kAccepted = 1;
constexpr int kRejected = 2;
constexpr int kTimedOut = 3;
constexpr int kFailed = 4;

// The working buffer grows in these steps, so one packet always fits after one growth.
constexpr std::uint32_t kGrowStep = 51200;
constexpr std::uint32_t kEotReadSize = 4096;

// The working buffer of one reception; it frees itself on every way out.
class CWorkingBuffer {
public:
  CWorkingBuffer() : m_pData(static_cast<std::uint8_t*>(std::malloc(kGrowStep))), m_dwSize(m_pData ? kGrowStep : 0) {}
  ~CWorkingBuffer() { std::free(m_pData); }
  CWorkingBuffer(const CWorkingBuffer&) = delete;
  CWorkingBuffer& operator=(const CWorkingBuffer&) = delete;

  bool Allocated() const { return m_pData != nullptr; }
  std::uint32_t Size() const { return m_dwSize; }
  std::uint8_t* Data() const { return m_pData; }

  // One step larger; on failure the buffer stays as it was (and is still freed later).
  bool Grow() {
    if (m_dwSize > 0xFFFFFFFFu - kGrowStep) return false;  // its size is a 32-bit count
    void* pGrown = std::realloc(m_pData, std::size_t{m_dwSize} + kGrowStep);
    if (pGrown == nullptr) return false;
    m_pData = static_cast<std::uint8_t*>(pGrown);
    m_dwSize += kGrowStep;
    return true;
  }

private:
  std::uint8_t* m_pData;
  std::uint32_t m_dwSize;
};

bool SettlesCollection(int nOutcome) {
  return nOutcome == kCancelled || nOutcome == kEndOfTransmission || nOutcome == kAccepted;
}

}  // namespace

std::uint8_t* CSerialComm::XmodemReceive(std::uint32_t* pdwSize, bool bShowProgress) {
  if (pdwSize == nullptr) return nullptr;  // nowhere to say how long the result is

  m_ucBlockNo = 1;
  m_bShowProgress = bShowProgress;
  *pdwSize = 0;
  std::uint32_t dwReceived = 0;
  std::int32_t nProgress = 0;

  if (!IsUsable()) return nullptr;

  CWorkingBuffer buffer;
  if (!buffer.Allocated()) return nullptr;

  try {
    std::uint8_t ucBlock[kLongPacket];
    std::uint32_t dwRecLen = 0;
    if (!ReceiveFirstBlock(ucBlock, m_ucBlockNo, &dwRecLen)) return nullptr;
    ++m_ucBlockNo;

    if (m_bShowProgress) {
      if (CDlgXmodemPrgrs* pDlg = ProgressDialogWithWindow()) {
        if (!pDlg->m_bShown) pDlg->ShowWindow(platform::SW_SHOW);
        pDlg->UpdateBlockCount(nProgress);
      }
      ++nProgress;
    }

    ClearReceive();
    if (!WriteByte(ACK)) return nullptr;
    std::uint32_t dwLastAck = platform::timeGetTime();
    std::memcpy(buffer.Data(), ucBlock, dwRecLen);
    dwReceived = dwRecLen;

    for (;;) {
      bool bComplete = false;
      const int nOutcome = ReceiveNextBlock(ucBlock, m_ucBlockNo, &dwRecLen, dwLastAck);
      if (nOutcome == kEndOfTransmission) {
        if (!ReceiveEot()) return nullptr;
        bComplete = true;
      } else if (nOutcome == kAccepted) {
        ClearReceive();
        if (!WriteByte(ACK)) {
          SendCancel();
          return nullptr;
        }
        dwLastAck = platform::timeGetTime();
      } else {
        return nullptr;
      }

      if (m_bShowProgress) {
        if (CDlgXmodemPrgrs* pDlg = ProgressDialogWithWindow()) pDlg->UpdateBlockCount(nProgress);
        ++nProgress;
      }
      if (bComplete) break;

      if (std::uint64_t{dwReceived} + dwRecLen > buffer.Size() && !buffer.Grow()) {
        SendCancel();
        return nullptr;
      }
      std::memcpy(buffer.Data() + dwReceived, ucBlock, dwRecLen);
      dwReceived += dwRecLen;
      m_ucBlockNo = m_ucBlockNo == 255 ? 0 : static_cast<std::uint8_t>(m_ucBlockNo + 1);
    }
  } catch (...) {
    return nullptr;
  }

  *pdwSize = dwReceived;
  // An empty result (only a repeat of block 0 arrived) still gets a buffer of its own, so
  // that it cannot be taken for a failure.
  auto* pResult = static_cast<std::uint8_t*>(std::malloc(dwReceived != 0 ? dwReceived : 1));
  if (pResult == nullptr) return nullptr;
  std::memcpy(pResult, buffer.Data(), dwReceived);
  return pResult;
}

bool CSerialComm::ReceiveFirstBlock(std::uint8_t* pBuffer, std::uint8_t byBlockNo, std::uint32_t* pdwLen) {
  ClearReceive();
  for (int nTry = 1; nTry <= kStartRequests; ++nTry) {
    WriteByte(CRC_REQUEST);
    const std::uint32_t dwStart = platform::timeGetTime();
    const int nOutcome = ReceivePacket(pBuffer, byBlockNo, pdwLen, dwStart, kAnswerWait);
    PumpIfOpen();
    if (nOutcome == kCancelled) return false;
    if (nOutcome == kEndOfTransmission) {
      // Nothing was sent at all; end the sender's EOT exchange properly all the same.
      ReceiveEot();
      return false;
    }
    if (nOutcome == kAccepted) return true;
  }
  SendCancel();
  return false;
}

int CSerialComm::ReceiveNextBlock(std::uint8_t* pBuffer, std::uint8_t byBlockNo, std::uint32_t* pdwLen,
                                  std::uint32_t dwStart) {
  int nOutcome = ReceivePacket(pBuffer, byBlockNo, pdwLen, dwStart, kNextPacketWait);
  PumpIfOpen();
  if (SettlesCollection(nOutcome)) return nOutcome;
  if (nOutcome == kTimedOut) {
    SendCancel();
    return nOutcome;
  }

  for (int nRetry = 1; nRetry <= kNakRetries; ++nRetry) {
    ClearReceive();
    WriteByte(NAK);
    const std::uint32_t dwRetryStart = platform::timeGetTime();
    if (m_bShowProgress) {
      if (CDlgXmodemPrgrs* pDlg = ProgressDialogWithWindow()) pDlg->UpdateResendCount(nRetry);
    }
    nOutcome = ReceivePacket(pBuffer, byBlockNo, pdwLen, dwRetryStart, kAnswerWait);
    PumpIfOpen();
    if (nOutcome == kEndOfTransmission) {
      // A sender answers the NAK of a packet by sending that packet again. An EOT here means
      // it took something else (a stray or doubled ACK) for this packet's acknowledgement:
      // ending the reception now would hand out a file without that packet as complete.
      SendCancel();
      return kRejected;
    }
    if (SettlesCollection(nOutcome)) return nOutcome;
  }
  SendCancel();
  return nOutcome;
}

int CSerialComm::ReceivePacket(std::uint8_t* pBuffer, std::uint8_t byBlockNo, std::uint32_t* pdwLen,
                               std::uint32_t dwStart, std::uint32_t dwTimeout) {
  try {
    std::uint8_t bytBuff[kLongPacket];
    std::uint8_t bytBlock[kLongPacket];
    std::memset(pBuffer, 0x00, kLongPacket);
    std::memset(bytBlock, 0x00, kLongPacket);
    *pdwLen = 0;
    std::uint32_t dwCollected = 0;
    std::uint32_t dwPacketLen = kLongPacket;
    std::uint32_t dwDataLen = kLongData;

    CCanRun canRun;
    CPollingWait wait(dwStart, dwTimeout);
    do {
      std::uint32_t dwRead = 0;
      Read(bytBuff, kLongPacket, &dwRead);  // whatever arrived is used, even from a failed read

      if (dwCollected == 0) {
        // Up to the start byte, only EOT and CAN mean something; everything else is noise.
        std::uint32_t dwFrom = dwRead;
        for (std::uint32_t i = 0; i < dwRead && dwFrom == dwRead; ++i) {
          const std::uint8_t by = bytBuff[i];
          if (by == EOT) return kEndOfTransmission;
          if (by == STX) {
            dwFrom = i;
          } else if (by == SOH) {
            dwFrom = i;
            dwPacketLen = kShortPacket;
            dwDataLen = kShortData;
          } else if (by == CAN) {
            if (canRun.Cancelled()) return kCancelled;
          } else {
            canRun.Skipped();
          }
        }
        std::memcpy(bytBlock, bytBuff + dwFrom, dwRead - dwFrom);
        dwCollected = dwRead - dwFrom;
      } else {
        // Whatever comes beyond the packet buffer is dropped.
        const std::uint32_t dwTake = std::min(dwRead, kLongPacket - dwCollected);
        std::memcpy(bytBlock + dwCollected, bytBuff, dwTake);
        dwCollected += dwTake;
      }
    } while (dwCollected < dwPacketLen && !wait.TimeIsUp());

    if (dwCollected < dwPacketLen) return kTimedOut;
    if (!CheckPacket(bytBlock, byBlockNo, dwPacketLen == kLongPacket)) return kRejected;
    if (!m_bDupBlock) {
      std::memcpy(pBuffer, bytBlock + kHeaderLength, dwDataLen);
      *pdwLen = dwDataLen;
    }
    return kAccepted;
  } catch (...) {
    return kFailed;
  }
}

bool CSerialComm::CheckPacket(const std::uint8_t* pPacket, std::uint8_t byBlockNo, bool bLongBlock) {
  std::uint8_t bytPacket[kLongPacket];
  const std::uint32_t dwLength = bLongBlock ? kLongPacket : kShortPacket;
  std::memcpy(bytPacket, pPacket, dwLength);

  m_bDupBlock = 0;
  const std::uint8_t byPrevious = byBlockNo == 0 ? 255 : static_cast<std::uint8_t>(byBlockNo - 1);
  const std::uint8_t byNumber = bytPacket[1];
  if (byNumber != byBlockNo && byNumber != byPrevious) return false;
  if (int{byNumber} + int{bytPacket[2]} != 255) return false;

  const std::uint32_t dwReceivedCrc = std::uint32_t{bytPacket[dwLength - 2]} * 256 + bytPacket[dwLength - 1];
  bytPacket[dwLength - 2] = 0x00;
  bytPacket[dwLength - 1] = 0x00;
  std::int32_t lCrc = 0;
  for (std::uint32_t i = kHeaderLength; i < dwLength; ++i) UpdateCrc(bytPacket[i], &lCrc);
  if ((static_cast<std::uint32_t>(lCrc) & 0xFFFFu) != dwReceivedCrc) return false;

  if (byNumber == byPrevious) {
    // The sender missed our ACK and sent the block again. Step the expected number back, so
    // that the step forward after every accepted packet leaves it where it was.
    m_ucBlockNo = byPrevious;
    m_bDupBlock = 1;
  }
  return true;
}

bool CSerialComm::ReceiveEot() {
  // The first EOT is refused: only one that comes again is taken for the real end.
  WriteByte(NAK);
  CPollingWait wait(kAnswerWait);
  std::uint8_t bytRec[kEotReadSize];
  CCanRun canRun;
  do {
    std::uint32_t dwRead = 0;
    if (!Read(bytRec, kEotReadSize, &dwRead)) return false;
    for (std::uint32_t i = 0; i < dwRead; ++i) {
      if (bytRec[i] == EOT) {
        if (WriteByte(ACK)) return true;
        SendCancel();
        return false;
      }
      if (bytRec[i] == CAN) {
        if (canRun.Cancelled()) return false;
      } else if (bytRec[i] == SOH || bytRec[i] == STX) {
        // The sender answers the NAK with a packet: the EOT that ended the packets was noise
        // on the line, not the sender's. Taking an EOT byte out of this packet's data for the
        // repeat would hand out a file cut short as complete; the reception fails instead.
        SendCancel();
        return false;
      } else {
        canRun.Skipped();
      }
    }
    PumpIfOpen();
  } while (!wait.TimeIsUp());

  SendCancel();
  return false;
}
