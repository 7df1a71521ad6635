// The one serial port of the program: opened by name, configured from text settings,
// written, and read without ever waiting for bytes that have not arrived. Bytes fetched
// from the system beyond what a read asked for are held over and handed out first by the
// next read. The XMODEM-1K transfers are members of this class too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/comm.h"
#include "platform/lock.h"

class CSerialComm {
public:
  static constexpr std::uint32_t kRestSize = 4096;

  CSerialComm();
  ~CSerialComm();
  CSerialComm(const CSerialComm&) = delete;
  CSerialComm& operator=(const CSerialComm&) = delete;

  bool Open(std::wstring sPort);
  bool Close();
  bool SetCommSettings(std::wstring sBaud, std::wstring sDataBit, std::wstring sStopBit,
                       std::wstring sParity, std::wstring sFlowCtrl);
  bool Write(const std::uint8_t* pData, std::uint32_t dwLen, std::uint32_t* pdwWritten = nullptr);
  bool Read(std::uint8_t* pBuffer, std::uint32_t dwSize, std::uint32_t* pdwRead);
  bool ClearReceive();
  // The same, telling how many bytes it threw away (held-over ones included).
  bool ClearReceive(std::uint32_t* pdwDiscarded);
  // The next byte of input, when one has arrived, without taking it: it is held over for the
  // next read.
  bool PeekByte(std::uint8_t* pbyNext);
  bool WriteByte(std::uint8_t ucData);

  // XMODEM-1K transfers (xmodem/). The sender sends a memory image to a receiver that
  // asks with "C"; the receiver returns a buffer from malloc (the caller frees it) or null.
  bool XmodemSend(const std::uint8_t* pData, std::uint32_t dwSize, bool bShowProgress);
  std::uint8_t* XmodemReceive(std::uint32_t* pdwSize, bool bShowProgress);

  // Steps of the transfers.
  bool WaitStartRequest();
  bool SendBlock(std::uint8_t* pPacket, int nLength);
  bool SendEot();
  void SendCancel();
  void PumpIfOpen();
  bool ReceiveFirstBlock(std::uint8_t* pBuffer, std::uint8_t byBlockNo, std::uint32_t* pdwLen);
  int ReceiveNextBlock(std::uint8_t* pBuffer, std::uint8_t byBlockNo, std::uint32_t* pdwLen,
                       std::uint32_t dwStart);
  // `bAskAfterNoise`: in the wait after an ACK, a byte or two of noise and then silence get
  // one NAK (the sender's EOT may have been damaged; see there).
  int ReceivePacket(std::uint8_t* pBuffer, std::uint8_t byBlockNo, std::uint32_t* pdwLen,
                    std::uint32_t dwStart, std::uint32_t dwTimeout, bool bAskAfterNoise = false);
  bool CheckPacket(const std::uint8_t* pPacket, std::uint8_t byBlockNo, bool bLongBlock);
  // Takes a packet that ReceivePacket accepted only when nothing came behind it (see there).
  bool AcceptOnQuietLine(std::uint8_t byBlockNo, std::uint32_t* pdwLen);
  bool ReceiveEot();

  platform::CCriticalSection m_csLock;
  platform::HANDLE m_hComm;
  std::uint32_t m_dwRestLen;
  std::uint8_t m_bytRest[kRestSize];
  platform::COMMTIMEOUTS m_CommTimeouts;
  std::int32_t m_bDupBlock;
  std::uint8_t m_ucBlockNo;
  bool m_bShowProgress;
  bool m_bOpen;

private:
  // The port counts as usable only while it is marked open and has a handle.
  bool IsUsable() const { return m_bOpen && m_hComm != nullptr; }
  // Waits until nothing has come for `dwQuiet` ms (at most one answer wait), throwing away
  // what comes: late answers before the sender's EOT, the rest of a broken packet before the
  // receiver asks for it again. False when the peer cancelled meanwhile (two CANs in a row).
  bool DrainUntilQuiet(std::uint32_t dwQuiet);

  bool m_bResent = false;  // sender: a packet of this transfer went out more than once
  bool m_bAcknowledged = false;  // sender: a packet of this transfer was acknowledged
  // sender: the shortest time from a packet's write to its ACK in this transfer (ms; 0: none
  // yet), the measure of how soon a refusal can honestly come
  std::uint32_t m_dwQuickestAck = 0;
};

// Reads a decimal number from the start of 8-bit text the way the C library's atoi does:
// leading white space and a sign are accepted, reading stops at the first other
// character, and no digits give 0. Values beyond the int range are clamped, not undefined.
int ReadLeadingDecimal(const std::string& text);
