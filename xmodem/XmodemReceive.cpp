// The XMODEM-1K receiver: asks a sender with "C", collects its packets (1024-byte STX and
// 128-byte SOH ones, mixed as they come) and hands the whole file, padding included, to the
// caller in a buffer from malloc.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/clock.h"
#include "platform/input_wait.h"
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

    // The input was purged when the packet was taken.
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
    // A broken first packet may still be arriving: asked again at once, the sender's copy
    // would come right behind it, and be collected from somewhere in its middle.
    if (nTry > 1 && !DrainUntilQuiet(kQuietBeforeNak)) return false;
    WriteByte(CRC_REQUEST);
    const std::uint32_t dwStart = platform::timeGetTime();
    int nOutcome = ReceivePacket(pBuffer, byBlockNo, pdwLen, dwStart, kAnswerWait);
    PumpIfOpen();
    if (nOutcome == kAccepted && !AcceptOnQuietLine(byBlockNo, pdwLen)) nOutcome = kRejected;
    if (nOutcome == kCancelled) return false;
    if (nOutcome == kEndOfTransmission) {
      // An end before any packet: nothing is handed out, so the end is not acknowledged
      // either (an ACK would tell the sender that a file arrived, also one whose packets it
      // only took for acknowledged because of line noise). The sender hears the cancel.
      SendCancel();
      return false;
    }
    if (nOutcome == kAccepted) return true;
  }
  SendCancel();
  return false;
}

int CSerialComm::ReceiveNextBlock(std::uint8_t* pBuffer, std::uint8_t byBlockNo, std::uint32_t* pdwLen,
                                  std::uint32_t dwStart) {
  int nOutcome = ReceivePacket(pBuffer, byBlockNo, pdwLen, dwStart, kNextPacketWait, true);
  PumpIfOpen();
  if (nOutcome == kAccepted && !AcceptOnQuietLine(byBlockNo, pdwLen)) nOutcome = kRejected;
  if (SettlesCollection(nOutcome)) return nOutcome;
  if (nOutcome == kTimedOut) {
    SendCancel();
    return nOutcome;
  }

  for (int nRetry = 1; nRetry <= kNakRetries; ++nRetry) {
    // The rest of a broken packet (a byte lost, the sender's copy of it on its way) is let
    // pass first, so that the copy the NAK asks for is collected from its start.
    if (!DrainUntilQuiet(kQuietBeforeNak)) return kCancelled;
    WriteByte(NAK);
    const std::uint32_t dwRetryStart = platform::timeGetTime();
    if (m_bShowProgress) {
      if (CDlgXmodemPrgrs* pDlg = ProgressDialogWithWindow()) pDlg->UpdateResendCount(nRetry);
    }
    nOutcome = ReceivePacket(pBuffer, byBlockNo, pdwLen, dwRetryStart, kAnswerWait);
    PumpIfOpen();
    if (nOutcome == kAccepted && !AcceptOnQuietLine(byBlockNo, pdwLen)) nOutcome = kRejected;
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
                               std::uint32_t dwStart, std::uint32_t dwTimeout, bool bAskAfterNoise) {
  try {
    std::uint8_t bytBuff[kLongPacket];
    std::uint8_t bytBlock[kLongPacket];
    std::memset(pBuffer, 0x00, kLongPacket);
    std::memset(bytBlock, 0x00, kLongPacket);
    *pdwLen = 0;
    std::uint32_t dwCollected = 0;
    std::uint32_t dwPacketLen = kLongPacket;
    std::uint32_t dwDataLen = kLongData;

    // A sender sends its EOT after our answer and then waits for the next one, so the EOT
    // that ends the packets comes alone: with hardly anything before it since our answer (a
    // byte or two of line noise) and nothing behind it. An EOT with more before it is a
    // byte of something else (the data of a packet whose start byte was lost, which a
    // sender misled by a stray ACK may follow with its EOT), and so is one with bytes right
    // behind it (a packet's block number 4, its start byte lost): both are skipped as noise.
    CCanRun canRun;
    bool bBehind = false;                   // bytes came behind the packet in its last read
    std::uint32_t dwStray = 0;              // bytes skipped since our answer
    std::optional<CPollingWait> eotQuiet;   // an EOT that ends the packets if nothing follows
    std::uint32_t dwLastByte = platform::timeGetTime();
    bool bAsked = !bAskAfterNoise;
    CPollingWait wait(dwStart, dwTimeout);
    for (;;) {
      std::uint32_t dwRead = 0;
      Read(bytBuff, kLongPacket, &dwRead);  // whatever arrived is used, even from a failed read
      if (dwRead > 0) dwLastByte = platform::timeGetTime();

      if (dwCollected == 0) {
        if (dwRead > 0 && eotQuiet) {
          eotQuiet.reset();  // bytes behind it: the EOT was noise
          ++dwStray;
          canRun.Skipped();
        }
        std::uint32_t dwFrom = dwRead;
        for (std::uint32_t i = 0; i < dwRead && dwFrom == dwRead; ++i) {
          const std::uint8_t by = bytBuff[i];
          if (by == EOT && i + 1 == dwRead && dwStray <= kMostBytesBeforeEot) {
            eotQuiet.emplace(kQuietBehindEot);
          } else if (by == STX) {
            dwFrom = i;
          } else if (by == SOH) {
            dwFrom = i;
            dwPacketLen = kShortPacket;
            dwDataLen = kShortData;
          } else if (by == CAN) {
            if (canRun.Cancelled()) return kCancelled;
            ++dwStray;
          } else {
            ++dwStray;
            canRun.Skipped();
          }
        }
        std::memcpy(bytBlock, bytBuff + dwFrom, dwRead - dwFrom);
        dwCollected = dwRead - dwFrom;
        bBehind = dwCollected > dwPacketLen;
      } else {
        // Whatever comes beyond the packet buffer is dropped.
        const std::uint32_t dwTake = std::min(dwRead, kLongPacket - dwCollected);
        std::memcpy(bytBlock + dwCollected, bytBuff, dwTake);
        dwCollected += dwTake;
        bBehind = dwCollected > dwPacketLen || dwTake < dwRead;
      }

      if (eotQuiet) {
        // The EOT is settled by the line behind it, whatever the limit of this wait says.
        if (eotQuiet->TimeIsUp()) return kEndOfTransmission;
        continue;
      }
      if (dwCollected >= dwPacketLen) break;
      // Until the rest of the packet is in, only the clock matters to this wait: the port may
      // let the rest gather before it wakes us (the quiet check below still reads the clock
      // every pass, so bytes that stop short are seen as late as they were before).
      if (dwCollected > 0) platform::NoteBytesAwaited(dwPacketLen - dwCollected);
      // A packet that stops coming has lost bytes on the way: it is broken, and answered as
      // broken without waiting out the limit, which the sender's own limit for its answer
      // would meet at about the same time (both run 3 s from the same moment), so that its
      // next copy came just as we gave up.
      if (dwCollected > 0 && platform::timeGetTime() - dwLastByte > kQuietInPacket) return kRejected;
      if (!bAsked && dwCollected == 0 && dwStray >= 1 && dwStray <= kMostBytesBeforeEot &&
          platform::timeGetTime() - dwLastByte > kQuietAfterNoise) {
        // A byte or two and then silence, where the sender's EOT was due: perhaps that EOT,
        // damaged. A sender that sends its EOT again only when refused waits for our answer,
        // so it gets one NAK (a sender still on a packet sends that packet again).
        ClearReceive();
        WriteByte(NAK);
        bAsked = true;
        dwStray = 0;
        dwLastByte = platform::timeGetTime();
      }
      if (wait.TimeIsUp()) break;
    }

    if (dwCollected < dwPacketLen) return kTimedOut;
    // Bytes behind the packet in its read: refused (see AcceptOnQuietLine).
    if (bBehind) return kRejected;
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

bool CSerialComm::AcceptOnQuietLine(std::uint8_t byBlockNo, std::uint32_t* pdwLen) {
  // A sender writes a packet and waits for the answer, so nothing comes behind a packet
  // until we answer it. Bytes that did mean the line has added some (the packet's bounds are
  // then not to be trusted, even when its CRC happens to fit), or that the sender has not
  // waited: it took a doubled or stray ACK for the answer to this packet and has sent the
  // next one, or its EOT, which an ACK now would confirm as received. The input is purged
  // here, as before every answer; when the purge found anything, the packet is refused as if
  // it had failed its check, and the sender sends again what it is waiting on.
  std::uint32_t dwDiscarded = 0;
  ClearReceive(&dwDiscarded);
  if (dwDiscarded == 0) return true;
  m_ucBlockNo = byBlockNo;
  m_bDupBlock = 0;
  *pdwLen = 0;
  return false;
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
  // The first EOT is refused: the reception completes only on the EOT that the sender sends
  // again in answer to this NAK. A single byte on a noisy line may turn into an EOT, so any
  // other byte in this wait (a CAN run's aside) means the first EOT was noise in the middle
  // of the packets: taking the file now would hand it out cut short as complete, so the
  // reception fails instead. So does an EOT inside a CAN run (the sender is cancelling),
  // and an EOT with other bytes behind it, EOTs included: a sender waits after each EOT, and
  // a run of them is more likely the data of a packet. On a slow line the bytes of a packet
  // come one read at a time, and a packet whose start byte was lost begins with its block
  // number, which is 4 (EOT) for every 256th packet: so the repeat is taken only when the
  // line stays quiet behind it for a while, as it does behind a sender waiting for our answer.
  // The wait is longer than a sender's own answer limit (3 s for ours), so that a repeat sent
  // on that limit, after this NAK was lost, still comes within it.
  WriteByte(NAK);
  CPollingWait wait(kRepeatedEotWait);
  std::uint8_t bytRec[kEotReadSize];
  CCanRun canRun;
  bool bCanSeen = false;
  std::optional<CPollingWait> quiet;  // runs from the repeated EOT
  for (;;) {
    std::uint32_t dwRead = 0;
    if (!Read(bytRec, kEotReadSize, &dwRead)) return false;
    for (std::uint32_t i = 0; i < dwRead; ++i) {
      const std::uint8_t by = bytRec[i];
      if (by == CAN && !quiet) {
        if (canRun.Cancelled()) return false;
        bCanSeen = true;
      } else if (by == EOT && !bCanSeen && !quiet) {
        quiet.emplace(kQuietAfterEot);
      } else {
        SendCancel();
        return false;
      }
    }
    if (quiet ? quiet->TimeIsUp() : wait.TimeIsUp()) break;
    PumpIfOpen();
  }
  if (quiet && WriteByte(ACK)) return true;
  SendCancel();
  return false;
}
