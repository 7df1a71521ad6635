// The serial-port side of the platform layer: the communications functions the port object
// is written against, with the records and constants it uses, over a small device registry.
//
// A handle names one open device. Which kind of device a path opens is decided once, by the
// opener that is installed: the native one of the build (a tty through termios, or the real
// Win32 calls), or a test's fake ports. The functions below only dispatch to the device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using DWORD = std::uint32_t;
using HANDLE = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr std::uint8_t ONESTOPBIT = 0;
constexpr std::uint8_t ONE5STOPBITS = 1;
constexpr std::uint8_t TWOSTOPBITS = 2;

constexpr std::uint8_t NOPARITY = 0;
constexpr std::uint8_t ODDPARITY = 1;
constexpr std::uint8_t EVENPARITY = 2;
constexpr std::uint8_t MARKPARITY = 3;
constexpr std::uint8_t SPACEPARITY = 4;

constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// The line settings record, with the fields and widths of the Win32 DCB.
struct DCB {
  DWORD DCBlength = 0;
  DWORD BaudRate = 0;
  DWORD fBinary : 1 = 0;
  DWORD fParity : 1 = 0;
  DWORD fOutxCtsFlow : 1 = 0;
  DWORD fOutxDsrFlow : 1 = 0;
  DWORD fDtrControl : 2 = 0;
  DWORD fDsrSensitivity : 1 = 0;
  DWORD fTXContinueOnXoff : 1 = 0;
  DWORD fOutX : 1 = 0;
  DWORD fInX : 1 = 0;
  DWORD fErrorChar : 1 = 0;
  DWORD fNull : 1 = 0;
  DWORD fRtsControl : 2 = 0;
  DWORD fAbortOnError : 1 = 0;
  DWORD fDummy2 : 17 = 0;
  std::uint16_t wReserved = 0;
  std::uint16_t XonLim = 0;
  std::uint16_t XoffLim = 0;
  std::uint8_t ByteSize = 0;
  std::uint8_t Parity = 0;
  std::uint8_t StopBits = 0;
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  std::uint16_t wReserved1 = 0;
};
static_assert(sizeof(DCB) == 28, "DCB must keep the Win32 layout: its length field says 28");

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout = 0;
  DWORD ReadTotalTimeoutMultiplier = 0;
  DWORD ReadTotalTimeoutConstant = 0;
  DWORD WriteTotalTimeoutMultiplier = 0;
  DWORD WriteTotalTimeoutConstant = 0;
};

struct COMSTAT {
  DWORD fCtsHold : 1 = 0;
  DWORD fDsrHold : 1 = 0;
  DWORD fRlsdHold : 1 = 0;
  DWORD fXoffHold : 1 = 0;
  DWORD fXoffSent : 1 = 0;
  DWORD fEof : 1 = 0;
  DWORD fTxim : 1 = 0;
  DWORD fReserved : 25 = 0;
  DWORD cbInQue = 0;
  DWORD cbOutQue = 0;
};

// The communications functions. They behave as their Win32 namesakes do for a synchronous
// serial port: reads never wait longer than the device's non-blocking read, writes are
// bounded by the write time-outs.
HANDLE CreateFileW(const wchar_t* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
bool GetCommState(HANDLE hFile, DCB* lpDCB);
bool SetCommState(HANDLE hFile, DCB* lpDCB);
bool GetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts);
bool SetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts);
bool ClearCommError(HANDLE hFile, DWORD* lpErrors, COMSTAT* lpStat);
bool ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped);
bool WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, void* lpOverlapped);
bool CloseHandle(HANDLE hObject);

// Why the last CreateFileW of this process failed. The port object itself only reports
// true/false; a front end that wants to explain a failed open reads this afterwards.
enum class OpenFailure {
  None,           // the last open succeeded (or none was tried)
  NotMapped,      // no such port: the name does not lead to a device
  Busy,           // another program holds the port
  Permission,     // the user may not open the device (detail names the group to join, or is
                  // empty when no group may open it)
  NotSerial,      // the name leads to something that is not a serial device
  Settings,       // the device refused to be prepared as a serial line
  Other,          // anything else (detail says what the system said)
};

struct OpenFailureInfo {
  OpenFailure reason = OpenFailure::None;
  std::wstring path;       // the name that was asked for
  std::string device;      // the device it led to, when known
  std::string detail;      // a short explanation from the system (errno text, group name)
};

OpenFailureInfo LastOpenFailure();

// The handles of the devices open now, oldest first: for a front end that must end a
// transfer itself when the process is asked to stop.
std::vector<HANDLE> OpenHandles();

// The bytes ReadFile has delivered in this process so far: a front end compares two readings
// to tell a line that stayed silent from one that answered.
std::uint64_t BytesReceived();

// One open device. The registry owns it from a successful open until CloseHandle succeeds.
class CommDevice {
public:
  virtual ~CommDevice() = default;
  virtual bool GetState(DCB& dcb) = 0;
  virtual bool SetState(const DCB& dcb) = 0;
  virtual bool GetTimeouts(COMMTIMEOUTS& timeouts) = 0;
  virtual bool SetTimeouts(const COMMTIMEOUTS& timeouts) = 0;
  // Clears pending line errors and tells how many received bytes are waiting.
  virtual bool ClearError(DWORD& errors, COMSTAT& stat) = 0;
  // Returns at once with at most `size` of the bytes already received.
  virtual bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) = 0;
  // Hands the bytes to the system; may stop short when the write time-out passes.
  virtual bool Write(const std::uint8_t* data, DWORD size, DWORD& written) = 0;
  // Releases the device. A device that fails to close stays registered.
  virtual bool Close() = 0;
  // Blocks until input may have arrived, a window event is pending, or `capMs` has passed,
  // whichever comes first (platform/input_wait.h says when the functions call it). A device
  // that has nothing to wait on returns at once: the fake one always does, so that the
  // program's passes run on a test's fake clock exactly as written. `bytesAwaited` (at least
  // 1): how many bytes the program needs before anything but its clock matters to it; a
  // device that can may sleep until that many have arrived, instead of waking at each piece
  // the line delivers (a device that cannot wakes at the first, as before).
  virtual void WaitForInput(DWORD capMs, DWORD bytesAwaited) {
    (void)capMs;
    (void)bytesAwaited;
  }
};

// Opens the device behind a path, or returns null and fills `failure`.
using DeviceOpener =
    std::function<std::unique_ptr<CommDevice>(const std::wstring& path, OpenFailureInfo& failure)>;

// The build's own opener (tty on POSIX, Win32 on Windows). Provided by the backend.
std::unique_ptr<CommDevice> OpenNativeDevice(const std::wstring& path, OpenFailureInfo& failure);

// Replaces the opener that CreateFileW uses; an empty function restores the native one.
// Tests install fake ports this way.
void SetDeviceOpener(DeviceOpener opener);

}  // namespace platform
