/*
 * Wraps a Win32 communication handle behind text settings and true/false results. Open sets the
 * handle and the open flag together, and until it has succeeded the configuring and writing calls
 * return false. Input passes through two stores in a fixed order: the held-over bytes in
 * m_bytRest, which are older, and then the system's receive queue. Reading, peeking and clearing
 * all respect that order, and each asks ClearCommError for the queued count first, so that
 * ReadFile is never asked for more than has arrived and does not sit out its time-out.
 */
#include "serial/SerialComm.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/text.h"

using namespace platform;

int ReadLeadingDecimal(const std::string& text) {
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping inside the loop keeps the next multiplication by ten far from overflow, however many
    // digits follow. The cap is one above INT_MAX so that "-2147483648" still comes out exactly as
    // INT_MIN, while the same digits without the sign are clamped to INT_MAX at the end.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

CSerialComm::CSerialComm()
    : m_hComm(nullptr),
      m_dwRestLen(0),
      m_bytRest{},
      m_CommTimeouts{},
      m_bDupBlock(0),
      m_ucBlockNo(0),
      m_bShowProgress(false),
      m_bOpen(false) {}

CSerialComm::~CSerialComm() {
  if (m_bOpen && m_hComm != nullptr) Close();
}

// Accepts names that start with an upper-case "COM" followed by a number other than zero; "COM",
// "COMX" and "COM0" are refused before the system is asked. "COM4" is opened as it stands, "COM12"
// as \\.\COM12, because Windows finds ports from 10 upwards only through the device namespace.
bool CSerialComm::Open(std::wstring sPort) {
  CSingleLock lock(&m_csLock);
  try {
    if (sPort.size() < 3 || sPort.compare(0, 3, L"COM") != 0) return false;

    const std::wstring sTemp = sPort.substr(3);
    const std::string sTempA = WideToCodePage(sTemp);
    const int nPort = ReadLeadingDecimal(sTempA);
    if (nPort == 0) return false;

    // The number only decides whether the device-namespace prefix is needed; the path is
    // always the name as given.
    const std::wstring sPortNo = nPort >= 10 ? L"\\\\.\\" + sPort : sPort;

    bool bResult;
    // Share mode 0 makes the port exclusive to this handle, and without the overlapped flag
    // ReadFile and WriteFile return only when finished or timed out.
    HANDLE hComm = CreateFileW(sPortNo.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hComm == INVALID_HANDLE_VALUE) {
      m_bOpen = false;
      m_hComm = nullptr;
      bResult = false;
    } else {
      m_hComm = hComm;
      m_bOpen = true;
      bResult = true;
    }

    // Runs after a failed open too, where it finds no port and changes nothing.
    if (GetCommTimeouts(m_hComm, &m_CommTimeouts)) {
      // The total limit of a call is the multiplier times the bytes asked for plus the constant,
      // in milliseconds: a write of 100 bytes may take 50 * 100 + 5000 = 10000 ms. The interval
      // time-out keeps the value the driver reported.
      m_CommTimeouts.ReadTotalTimeoutMultiplier = 50;
      m_CommTimeouts.ReadTotalTimeoutConstant = 5000;
      m_CommTimeouts.WriteTotalTimeoutMultiplier = 50;
      m_CommTimeouts.WriteTotalTimeoutConstant = 5000;
      SetCommTimeouts(m_hComm, &m_CommTimeouts);
    }
    return bResult;
  } catch (...) {
    // Leave the object closed, and do not leave a device open behind it.
    if (m_hComm != nullptr) CloseHandle(m_hComm);
    m_bOpen = false;
    m_hComm = nullptr;
    return false;
  }
}

// Closing a port that is not open succeeds. When CloseHandle fails, the handle and the flag stay
// as they were, so the object still counts as open.
bool CSerialComm::Close() {
  CSingleLock lock(&m_csLock);
  try {
    if (IsUsable()) {
      if (!CloseHandle(m_hComm)) return false;
    }
    m_bOpen = false;
    m_hComm = nullptr;
    return true;
  } catch (...) {
    return false;
  }
}

// Changes the driver's current settings rather than building new ones: the DCB is read, the fields
// named here are replaced and the whole is written back. Stop bit, parity or flow control text
// that matches none of the known spellings leaves those fields as the driver had them. The
// comparison is exact, so "even" is not "EVEN".
bool CSerialComm::SetCommSettings(std::wstring sBaud, std::wstring sDataBit, std::wstring sStopBit,
                                  std::wstring sParity, std::wstring sFlowCtrl) {
  CSingleLock lock(&m_csLock);
  try {
    if (!IsUsable()) return false;

    DCB dcb;
    if (!GetCommState(m_hComm, &dcb)) return false;

    dcb.BaudRate = static_cast<DWORD>(ReadLeadingDecimal(WideToCodePage(sBaud)));
    dcb.ByteSize = static_cast<std::uint8_t>(ReadLeadingDecimal(WideToCodePage(sDataBit)) & 0xFF);

    if (sStopBit == L"1") {
      dcb.StopBits = ONESTOPBIT;
    } else if (sStopBit == L"1.5") {
      dcb.StopBits = ONE5STOPBITS;
    } else if (sStopBit == L"2") {
      dcb.StopBits = TWOSTOPBITS;
    }

    if (sParity == L"EVEN") {
      dcb.Parity = EVENPARITY;
    } else if (sParity == L"MARK") {
      dcb.Parity = MARKPARITY;
    } else if (sParity == L"NONE") {
      dcb.Parity = NOPARITY;
    } else if (sParity == L"ODD") {
      dcb.Parity = ODDPARITY;
    } else if (sParity == L"SPACE") {
      dcb.Parity = SPACEPARITY;
    }

    if (sFlowCtrl == L"NONE") {
      dcb.fOutxCtsFlow = 0;
      dcb.fOutxDsrFlow = 0;
      dcb.fOutX = 0;
      dcb.fInX = 0;
      dcb.fTXContinueOnXoff = 1;
    } else if (sFlowCtrl == L"XOn/XOff") {
      dcb.fOutxCtsFlow = 0;
      dcb.fOutxDsrFlow = 0;
      dcb.fOutX = 1;
      dcb.fInX = 1;
      dcb.fTXContinueOnXoff = 0;
    } else if (sFlowCtrl == L"RTS/CTS") {
      dcb.fOutxCtsFlow = 1;
      dcb.fOutxDsrFlow = 1;
      dcb.fOutX = 0;
      dcb.fInX = 0;
      dcb.fTXContinueOnXoff = 1;
    } else if (sFlowCtrl == L"XONOff/RTSCTS") {
      dcb.fOutxCtsFlow = 1;
      dcb.fOutxDsrFlow = 1;
      dcb.fOutX = 1;
      dcb.fInX = 1;
      dcb.fTXContinueOnXoff = 0;
    }

    // DTR and RTS are held on in every mode, also with RTS/CTS: RTS is not used as a
    // handshake line.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fParity = 1;
    dcb.DCBlength = sizeof(DCB);
    dcb.fBinary = 1;
    dcb.fDsrSensitivity = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    // With this off, a line error does not block later reads and writes until it is cleared.
    dcb.fAbortOnError = 0;

    return SetCommState(m_hComm, &dcb);
  } catch (...) {
    return false;
  }
}

// A true result alone does not prove that everything went out; a caller that needs to know passes
// pdwWritten and compares it with dwLen. The count is zeroed first, so it is also valid after a
// failure.
bool CSerialComm::Write(const std::uint8_t* pData, std::uint32_t dwLen, std::uint32_t* pdwWritten) {
  CSingleLock lock(&m_csLock);
  try {
    if (pdwWritten) *pdwWritten = 0;
    if (!IsUsable()) return false;
    DWORD dwBuff = 0;
    if (!WriteFile(m_hComm, pData, dwLen, &dwBuff, nullptr)) return false;
    // A write cut short by the write time-out still succeeds, with the smaller count.
    if (pdwWritten) *pdwWritten = dwBuff;
    return true;
  } catch (...) {
    return false;
  }
}

bool CSerialComm::WriteByte(std::uint8_t ucData) {
  CSingleLock lock(&m_csLock);
  if (!IsUsable()) return false;
  const std::uint8_t ucSend[2] = {ucData, 0};
  DWORD dwBuff = 0;
  return WriteFile(m_hComm, ucSend, 1, &dwBuff, nullptr);
}

// Fills the caller's buffer from the held-over bytes, then from the system's queue, and holds over
// what does not fit. True with a count of 0 means that nothing has arrived. Held-over bytes are
// delivered before the port is checked, so even a false result can come with bytes, and pdwRead
// tells how many are valid.
bool CSerialComm::Read(std::uint8_t* pBuffer, std::uint32_t dwSize, std::uint32_t* pdwRead) {
  CSingleLock lock(&m_csLock);
  try {
    *pdwRead = 0;

    // Held-over bytes first, oldest first.
    if (m_dwRestLen >= dwSize) {
      std::memcpy(pBuffer, m_bytRest, dwSize);
      // The remaining bytes move to the front, so the oldest is always at index 0; source and
      // target can overlap, hence memmove. With 5 held over and 3 asked for, 2 stay, and anything
      // fetched below is appended behind them.
      std::memmove(m_bytRest, m_bytRest + dwSize, m_dwRestLen - dwSize);
      *pdwRead = dwSize;
      m_dwRestLen -= dwSize;
    } else {
      std::memcpy(pBuffer, m_bytRest, m_dwRestLen);
      *pdwRead = m_dwRestLen;
      m_dwRestLen = 0;
    }

    if (!IsUsable()) return false;

    DWORD dwErrors = 0;
    COMSTAT ComStat;
    if (!ClearCommError(m_hComm, &dwErrors, &ComStat)) return false;
    if (ComStat.cbInQue == 0) return true;

    // Take from the system only what the caller's room and the free held-over space can
    // hold; the rest stays in the system's queue for the next read, so nothing is lost to
    // the bound of the held-over buffer.
    const std::uint32_t dwRoom = dwSize - *pdwRead;
    // Cannot wrap, since m_dwRestLen never exceeds kRestSize. The sum below is taken in 64 bits
    // because a very large dwSize plus the free space could pass 32 bits.
    const std::uint32_t dwFree = kRestSize - m_dwRestLen;
    const std::uint32_t dwWant =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(ComStat.cbInQue, std::uint64_t{dwRoom} + dwFree));
    if (dwWant == 0) return true;

    std::unique_ptr<std::uint8_t[]> pTemp(new std::uint8_t[std::size_t{dwWant} + 1]);
    DWORD dwRead = 0;
    if (!ReadFile(m_hComm, pTemp.get(), dwWant, &dwRead, nullptr)) return false;
    dwRead = std::min(dwRead, dwWant);

    // With nothing held over, dwSize 3 and 10 bytes queued, the caller gets the first 3 and the
    // other 7 are held over. Appending at m_dwRestLen keeps the order of arrival when older bytes
    // are still there.
    if (dwRoom < dwRead) {
      std::memcpy(pBuffer + *pdwRead, pTemp.get(), dwRoom);
      *pdwRead += dwRoom;
      std::memcpy(m_bytRest + m_dwRestLen, pTemp.get() + dwRoom, dwRead - dwRoom);
      m_dwRestLen += dwRead - dwRoom;
    } else {
      std::memcpy(pBuffer + *pdwRead, pTemp.get(), dwRead);
      *pdwRead += dwRead;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// A held-over byte is answered without touching the port. Otherwise one byte is fetched into the
// empty held-over buffer, where the next Read finds it first. False means no byte is available or
// the port failed, and pbyNext is then left alone.
bool CSerialComm::PeekByte(std::uint8_t* pbyNext) {
  CSingleLock lock(&m_csLock);
  try {
    if (m_dwRestLen == 0) {
      if (!IsUsable()) return false;
      DWORD dwErrors = 0;
      COMSTAT ComStat;
      if (!ClearCommError(m_hComm, &dwErrors, &ComStat) || ComStat.cbInQue == 0) return false;
      DWORD dwRead = 0;
      if (!ReadFile(m_hComm, m_bytRest, 1, &dwRead, nullptr) || dwRead != 1) return false;
      m_dwRestLen = 1;
    }
    *pbyNext = m_bytRest[0];
    return true;
  } catch (...) {
    return false;
  }
}

bool CSerialComm::ClearReceive() { return ClearReceive(nullptr); }

// Held-over bytes are dropped and counted even when the port is not usable and the result is
// false. From the system only the bytes queued at the moment of the query are taken; later
// arrivals stay for the next read.
bool CSerialComm::ClearReceive(std::uint32_t* pdwDiscarded) {
  CSingleLock lock(&m_csLock);
  try {
    if (pdwDiscarded != nullptr) *pdwDiscarded = m_dwRestLen;
    m_dwRestLen = 0;
    if (!IsUsable()) return false;

    DWORD dwErrors = 0;
    COMSTAT ComStat;
    if (!ClearCommError(m_hComm, &dwErrors, &ComStat)) return false;
    if (ComStat.cbInQue != 0) {
      std::unique_ptr<std::uint8_t[]> pTemp(new std::uint8_t[std::size_t{ComStat.cbInQue} + 1]);
      DWORD dwRead = 0;
      if (!ReadFile(m_hComm, pTemp.get(), ComStat.cbInQue, &dwRead, nullptr)) return false;
      if (pdwDiscarded != nullptr) *pdwDiscarded += dwRead;
    }
    return true;
  } catch (...) {
    return false;
  }
}
