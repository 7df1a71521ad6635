// The XMODEM-1K sender: sends a whole image held in memory to a receiver that asks with "C",
// and the parts of the protocol the receiver shares with it (the cancel sequence and the
// message pump of the waits).
#include <cstring>
#include <memory>
#include <new>

#include "platform/clock.h"
#include "serial/SerialComm.h"
#include "ui/DlgXmodemPrgrs.h"
#include "xmodem/Crc.h"
#include "xmodem/MessagePump.h"
#include "xmodem/Protocol.h"
#include "xmodem/Waits.h"

using namespace xmodem;

namespace {

constexpr std::uint32_t kReadSize = 4096;

bool IsRefusal(std::uint8_t byRec, bool bAcknowledged) {
  // A "C" after the first packet went out, before any ACK, means that the receiver has
  // nothing and has opened a new wait for the first packet: the copy goes out at once, into
  // that wait. Left to the answer limit, the copy comes as late in each of the receiver's
  // waits as in the one before (both run about 3 s), and may straddle them all.
  return byRec == NAK || (byRec == CRC_REQUEST && !bAcknowledged);
}

// An attempt that got no answer most often means that the line lost a byte or two of the
// copy, and that the receiver sits on a packet that short, waiting for the rest. A whole copy
// would fill it up with its first bytes and be refused, and a receiver that answers at once
// and reads what follows as a new packet would then start in the middle of the copy: it
// finds a false start byte, or takes a data byte 0x04 for the EOT. So the packet's first
// three bytes go out one at a time, each with a short wait for a refusal; after a refusal the
// copy goes out whole onto a quiet line. Without one, the rest follows: to a receiver that
// was waiting for a packet, the bytes are the packet, with short gaps.
// Returns how many of the packet's bytes are on the line (0 after a refusal), or -1 when the
// transfer ends here: a write or a read failed, or the peer cancelled.
int SendHeaderAlone(CSerialComm& port, const std::uint8_t* pPacket, bool bAcknowledged, std::uint8_t* pbytRec,
                    CCanRun* pCanRun) {
  for (std::uint32_t dwSent = 0; dwSent < kHeaderLength; ++dwSent) {
    std::uint32_t dwSendLen = 0;
    if (!port.Write(pPacket + dwSent, 1, &dwSendLen) || dwSendLen != 1) return -1;
    CPollingWait wait(kHeaderByteWait);
    do {
      port.PumpIfOpen();
      std::uint32_t dwRead = 0;
      if (!port.Read(pbytRec, kReadSize, &dwRead)) return -1;
      for (std::uint32_t i = 0; i < dwRead; ++i) {
        if (IsRefusal(pbytRec[i], bAcknowledged)) return 0;
        if (pbytRec[i] == CAN) {
          if (pCanRun->Cancelled()) return -1;
        } else {
          pCanRun->Skipped();  // an ACK too: the copy being finished gets an answer of its own
        }
      }
    } while (!wait.TimeIsUp());
  }
  return static_cast<int>(kHeaderLength);
}

}  // namespace

bool CSerialComm::XmodemSend(const std::uint8_t* pData, std::uint32_t dwSize, bool bShowProgress) {
  m_bShowProgress = bShowProgress;
  if (!IsUsable()) return false;
  if (pData == nullptr && dwSize != 0) return false;

  // An image within a few hundred bytes of 4 GiB cannot be padded in a 32-bit count; it is
  // refused before anything is allocated or sent.
  ImageLayout layout;
  if (!LayOutImage(dwSize, &layout)) return false;

  // The packets come from a copy padded with 0x00, never from the caller's bytes.
  std::unique_ptr<std::uint8_t[]> pImage(new (std::nothrow) std::uint8_t[layout.dwPaddedSize]);
  if (!pImage) return false;
  std::memset(pImage.get(), 0x00, layout.dwPaddedSize);
  if (dwSize != 0) std::memcpy(pImage.get(), pData, dwSize);

  if (m_bShowProgress) {
    if (CDlgXmodemPrgrs* pDlg = ProgressDialogWithWindow()) {
      pDlg->SetTotal(static_cast<std::int32_t>(layout.dwBlocks), static_cast<std::int32_t>(layout.dwPaddedSize));
    }
  }

  m_bResent = false;
  m_bAcknowledged = false;
  m_dwQuickestAck = 0;
  if (!WaitStartRequest()) return false;

  std::uint8_t BlockData[kLongPacket];
  std::uint8_t byBlockNo = 1;
  std::uint32_t dwPos = 0;
  for (std::uint32_t dwBlock = 1; dwBlock <= layout.dwBlocks; ++dwBlock) {
    PumpIfOpen();

    const bool bLong = layout.dwPaddedSize - dwPos > kShortData;
    const std::uint32_t dwDataLen = bLong ? kLongData : kShortData;
    BlockData[0] = bLong ? STX : SOH;
    BlockData[1] = byBlockNo;
    BlockData[2] = static_cast<std::uint8_t>(255 - byBlockNo);
    std::memcpy(BlockData + kHeaderLength, pImage.get() + dwPos, dwDataLen);
    BlockData[kHeaderLength + dwDataLen] = 0x00;
    BlockData[kHeaderLength + dwDataLen + 1] = 0x00;
    dwPos += dwDataLen;

    if (!SendBlock(BlockData, static_cast<int>(kHeaderLength + dwDataLen + 2))) return false;

    if (m_bShowProgress) {
      if (CDlgXmodemPrgrs* pDlg = ProgressDialogWithWindow()) {
        pDlg->UpdateBlockCount(static_cast<std::int32_t>(dwBlock));
      }
    }
    byBlockNo = byBlockNo == 255 ? 0 : static_cast<std::uint8_t>(byBlockNo + 1);
  }

  // After a resend, the receiver may still answer a copy it got late: let such answers come
  // and go before the EOT, whose own answer decides the transfer.
  if (m_bResent && !DrainUntilQuiet(kQuietBeforeEot)) return false;
  return SendEot();
}

bool CSerialComm::DrainUntilQuiet(std::uint32_t dwQuiet) {
  // What comes is thrown away, but a peer that cancels is heard: a line that never goes
  // quiet may be a sender's run of CANs.
  std::uint8_t bytRec[kReadSize];
  CCanRun canRun;
  std::uint32_t dwQuietSince = platform::timeGetTime();
  CPollingWait wait(kAnswerWait);
  do {
    std::uint32_t dwRead = 0;
    Read(bytRec, kReadSize, &dwRead);
    for (std::uint32_t i = 0; i < dwRead; ++i) {
      if (bytRec[i] != CAN) {
        canRun.Skipped();
      } else if (canRun.Cancelled()) {
        return false;
      }
    }
    if (dwRead > 0) dwQuietSince = platform::timeGetTime();
    PumpIfOpen();
  } while (platform::timeGetTime() - dwQuietSince <= dwQuiet && !wait.TimeIsUp());
  return true;
}

bool CSerialComm::WaitStartRequest() {
  std::uint8_t bytRec[kReadSize];
  CCanRun canRun;
  CPollingWait wait(kStartRequestWait);
  do {
    std::uint32_t dwRead = 0;
    Read(bytRec, kReadSize, &dwRead);  // whatever arrived is looked at, even from a failed read
    for (std::uint32_t i = 0; i < dwRead; ++i) {
      if (bytRec[i] == CRC_REQUEST) return true;
      if (bytRec[i] == CAN) {
        if (canRun.Cancelled()) return false;
      } else {
        canRun.Skipped();  // a NAK too: there is no checksum mode to start
      }
    }
    PumpIfOpen();
  } while (!wait.TimeIsUp());

  SendCancel();
  return false;
}

bool CSerialComm::SendBlock(std::uint8_t* pPacket, int nLength) {
  const std::uint32_t dwLength = static_cast<std::uint32_t>(nLength);
  std::int32_t lCrc = 0;
  for (std::uint32_t i = kHeaderLength; i < dwLength; ++i) UpdateCrc(pPacket[i], &lCrc);
  pPacket[dwLength - 2] = static_cast<std::uint8_t>((lCrc >> 8) & 0xFF);
  pPacket[dwLength - 1] = static_cast<std::uint8_t>(lCrc & 0xFF);

  // Answers to an earlier packet must not be taken for answers to this one. Resends keep
  // the input: an answer to the packet itself may already be on its way.
  ClearReceive();

  // A refusal sooner than this after the write came while the packet was still on its way
  // (see kEarlyRefusalSilence): seven eighths of the quickest ACK of this transfer, for a
  // packet of this length. Before any ACK, no refusal counts as early.
  const std::uint32_t dwEarlyBefore =
      static_cast<std::uint32_t>(std::uint64_t{m_dwQuickestAck} * 7 / 8 * dwLength / kLongPacket);

  std::uint8_t bytRec[kReadSize];
  CCanRun canRun;
  bool bUnanswered = false;  // the attempt before got no answer at all
  for (int nAttempt = 1; nAttempt <= kSendAttempts; ++nAttempt) {
    PumpIfOpen();

    std::uint32_t dwFrom = 0;  // the packet's bytes already on the line
    if (bUnanswered) {
      const int nSent = SendHeaderAlone(*this, pPacket, m_bAcknowledged, bytRec, &canRun);
      if (nSent < 0) return false;
      dwFrom = static_cast<std::uint32_t>(nSent);
    }

    const std::uint32_t dwSentAt = platform::timeGetTime();
    std::uint32_t dwSendLen = 0;
    if (!Write(pPacket + dwFrom, dwLength - dwFrom, &dwSendLen) || dwSendLen != dwLength - dwFrom) return false;

    // The wait runs 3 s from the write, or longer when a refusal came early (see there).
    CPollingWait wait(kAnswerWait);
    bool bNak = false;
    do {
      PumpIfOpen();
      std::uint32_t dwRead = 0;
      if (!Read(bytRec, kReadSize, &dwRead)) return false;
      for (std::uint32_t i = 0; i < dwRead && !bNak; ++i) {
        if (bytRec[i] == ACK) {
          m_bAcknowledged = true;
          if (nAttempt == 1 && dwLength == kLongPacket) {
            const std::uint32_t dwTook = platform::timeGetTime() - dwSentAt;
            if (m_dwQuickestAck == 0 || dwTook < m_dwQuickestAck) m_dwQuickestAck = dwTook;
          }
          return true;
        }
        if (bytRec[i] == NAK && platform::timeGetTime() - dwSentAt < dwEarlyBefore) {
          // Refused before the copy can have arrived: the receiver took our first bytes to
          // fill up a packet the line had cut short, refused that, and is now reading the
          // rest of our copy as a packet of its own. A copy sent now would run into that
          // one; stay silent until the receiver gives it up and asks again (the refusal
          // that follows is a late one), or until it would have.
          wait = CPollingWait(kEarlyRefusalSilence);
          canRun.Skipped();
        } else if (IsRefusal(bytRec[i], m_bAcknowledged)) {
          bNak = true;
        } else if (bytRec[i] == CAN) {
          if (canRun.Cancelled()) return false;
        } else {
          canRun.Skipped();
        }
      }
    } while (!bNak && !wait.TimeIsUp());
    bUnanswered = !bNak;

    m_bResent = true;
    if (m_bShowProgress) {
      if (CDlgXmodemPrgrs* pDlg = ProgressDialogWithWindow()) pDlg->UpdateResendCount(nAttempt);
    }
  }

  SendCancel();
  return false;
}

bool CSerialComm::SendEot() {
  // The answer to the EOT decides the whole transfer, and it is one byte, which the line can
  // make. So, as before each packet, an answer to an earlier packet (an ACK the line doubled
  // or held back) is thrown away first; resends keep the input. And an ACK with a NAK or a
  // CAN right behind it is not taken: the receiver said no, and the ACK came from the line
  // (taking it would report a transfer as completed that the receiver never completed).
  // Bytes are taken one at a time, so that what follows the ACK (a scanner's first write
  // report, say) stays for whoever reads next.
  ClearReceive();
  CCanRun canRun;
  for (int nAttempt = 1; nAttempt <= kSendAttempts; ++nAttempt) {
    PumpIfOpen();
    WriteByte(EOT);

    CPollingWait wait(kAnswerWait);
    bool bNak = false;
    do {
      PumpIfOpen();
      std::uint8_t byRec = 0;
      std::uint32_t dwRead = 0;
      Read(&byRec, 1, &dwRead);
      if (dwRead == 1) {
        std::uint8_t byNext = 0;
        const bool bRefusalBehind = PeekByte(&byNext) && (byNext == NAK || byNext == CAN);
        if (byRec == ACK && !bRefusalBehind) return true;
        if (byRec == NAK) {
          bNak = true;
        } else if (byRec == CAN) {
          if (canRun.Cancelled()) return false;
        } else {
          canRun.Skipped();
        }
      }
    } while (!bNak && !wait.TimeIsUp());
  }

  SendCancel();
  return false;
}

void CSerialComm::SendCancel() {
  for (int i = 0; i < 5; ++i) WriteByte(CAN);
  platform::Sleep(kCancelPause);
}

void CSerialComm::PumpIfOpen() {
  if (IsUsable()) PumpOneMessage();
}
