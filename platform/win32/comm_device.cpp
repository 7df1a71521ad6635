// A serial port on Windows: the communications functions of the layer passed on to their
// Win32 namesakes, the records converted field by field (the layer's DWORD is 32 bits on
// every system; the native one is an unsigned long).
#include <string_view>

#include "platform/win32/comm_wait.h"
#include "platform/win32/win32_api.h"

namespace platform {
namespace {

// The device-namespace prefix: "\\.\".
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// Whether the port name names a device and nothing else: "COM4", or "\\.\COM12" from COM10
// on. A name with a folder, a drive or a stream in it could reach a file anywhere: such a
// name is no port.
bool IsDeviceName(std::wstring_view name) {
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(std::wstring_view(L"\\/:\0", 4)) == std::wstring_view::npos;
}

// The system's words for an error code, in the system code page, with the code.
std::string SystemErrorText(::DWORD error) {
  wchar_t* buffer = nullptr;
  const ::DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  const std::string code = "error " + std::to_string(error);
  return text.empty() ? code : WideToCodePage(text) + " (" + code + ")";
}

void ToNative(const DCB& dcb, ::DCB& native) {
  native = ::DCB{};
  native.DCBlength = sizeof(::DCB);
  native.BaudRate = dcb.BaudRate;
  native.fBinary = dcb.fBinary;
  native.fParity = dcb.fParity;
  native.fOutxCtsFlow = dcb.fOutxCtsFlow;
  native.fOutxDsrFlow = dcb.fOutxDsrFlow;
  native.fDtrControl = dcb.fDtrControl;
  native.fDsrSensitivity = dcb.fDsrSensitivity;
  native.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
  native.fOutX = dcb.fOutX;
  native.fInX = dcb.fInX;
  native.fErrorChar = dcb.fErrorChar;
  native.fNull = dcb.fNull;
  native.fRtsControl = dcb.fRtsControl;
  native.fAbortOnError = dcb.fAbortOnError;
  native.XonLim = dcb.XonLim;
  native.XoffLim = dcb.XoffLim;
  native.ByteSize = dcb.ByteSize;
  native.Parity = dcb.Parity;
  native.StopBits = dcb.StopBits;
  native.XonChar = dcb.XonChar;
  native.XoffChar = dcb.XoffChar;
  native.ErrorChar = dcb.ErrorChar;
  native.EofChar = dcb.EofChar;
  native.EvtChar = dcb.EvtChar;
}

void FromNative(const ::DCB& native, DCB& dcb) {
  dcb = DCB{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = native.BaudRate;
  dcb.fBinary = native.fBinary;
  dcb.fParity = native.fParity;
  dcb.fOutxCtsFlow = native.fOutxCtsFlow;
  dcb.fOutxDsrFlow = native.fOutxDsrFlow;
  dcb.fDtrControl = native.fDtrControl;
  dcb.fDsrSensitivity = native.fDsrSensitivity;
  dcb.fTXContinueOnXoff = native.fTXContinueOnXoff;
  dcb.fOutX = native.fOutX;
  dcb.fInX = native.fInX;
  dcb.fErrorChar = native.fErrorChar;
  dcb.fNull = native.fNull;
  dcb.fRtsControl = native.fRtsControl;
  dcb.fAbortOnError = native.fAbortOnError;
  dcb.XonLim = native.XonLim;
  dcb.XoffLim = native.XoffLim;
  dcb.ByteSize = native.ByteSize;
  dcb.Parity = native.Parity;
  dcb.StopBits = native.StopBits;
  dcb.XonChar = native.XonChar;
  dcb.XoffChar = native.XoffChar;
  dcb.ErrorChar = native.ErrorChar;
  dcb.EofChar = native.EofChar;
  dcb.EvtChar = native.EvtChar;
}

class Win32CommDevice final : public CommDevice {
public:
  explicit Win32CommDevice(::HANDLE hComm) : m_hComm(hComm) {}
  ~Win32CommDevice() override { Close(); }
  Win32CommDevice(const Win32CommDevice&) = delete;
  Win32CommDevice& operator=(const Win32CommDevice&) = delete;

  bool GetState(DCB& dcb) override {
    ::DCB native{};
    native.DCBlength = sizeof(::DCB);
    if (!IsOpen() || !::GetCommState(m_hComm, &native)) return false;
    FromNative(native, dcb);
    return true;
  }

  bool SetState(const DCB& dcb) override {
    ::DCB native;
    ToNative(dcb, native);
    return IsOpen() && ::SetCommState(m_hComm, &native);
  }

  bool GetTimeouts(COMMTIMEOUTS& timeouts) override {
    ::COMMTIMEOUTS native{};
    if (!IsOpen() || !::GetCommTimeouts(m_hComm, &native)) return false;
    timeouts.ReadIntervalTimeout = native.ReadIntervalTimeout;
    timeouts.ReadTotalTimeoutMultiplier = native.ReadTotalTimeoutMultiplier;
    timeouts.ReadTotalTimeoutConstant = native.ReadTotalTimeoutConstant;
    timeouts.WriteTotalTimeoutMultiplier = native.WriteTotalTimeoutMultiplier;
    timeouts.WriteTotalTimeoutConstant = native.WriteTotalTimeoutConstant;
    return true;
  }

  bool SetTimeouts(const COMMTIMEOUTS& timeouts) override {
    ::COMMTIMEOUTS native{};
    native.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
    native.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    native.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    native.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    native.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return IsOpen() && ::SetCommTimeouts(m_hComm, &native);
  }

  bool ClearError(DWORD& errors, COMSTAT& stat) override {
    ::DWORD nativeErrors = 0;
    ::COMSTAT native{};
    if (!IsOpen() || !::ClearCommError(m_hComm, &nativeErrors, &native)) return false;
    errors = nativeErrors;
    stat = COMSTAT{};
    stat.fCtsHold = native.fCtsHold;
    stat.fDsrHold = native.fDsrHold;
    stat.fRlsdHold = native.fRlsdHold;
    stat.fXoffHold = native.fXoffHold;
    stat.fXoffSent = native.fXoffSent;
    stat.fEof = native.fEof;
    stat.fTxim = native.fTxim;
    stat.cbInQue = native.cbInQue;
    stat.cbOutQue = native.cbOutQue;
    return true;
  }

  bool Read(std::uint8_t* buffer, DWORD size, DWORD& read) override {
    read = 0;
    ::DWORD done = 0;
    if (!IsOpen() || !::ReadFile(m_hComm, buffer, size, &done, nullptr)) return false;
    read = done;
    return true;
  }

  bool Write(const std::uint8_t* data, DWORD size, DWORD& written) override {
    written = 0;
    ::DWORD done = 0;
    if (!IsOpen() || !::WriteFile(m_hComm, data, size, &done, nullptr)) return false;
    written = done;
    return true;
  }

  // Windows has no count of bytes to wait for below its event mask: the wait ends at the
  // first byte, as it always did.
  void WaitForInput(DWORD capMs, DWORD /*bytesAwaited*/) override {
    if (IsOpen()) win32::WaitForLineOrWindowInput(capMs);
  }

  bool Close() override {
    if (!IsOpen()) return true;
    if (!::CloseHandle(m_hComm)) return false;
    m_hComm = INVALID_HANDLE_VALUE;
    return true;
  }

private:
  bool IsOpen() const { return m_hComm != INVALID_HANDLE_VALUE; }

  ::HANDLE m_hComm;
};

}  // namespace

std::unique_ptr<CommDevice> OpenNativeDevice(const std::wstring& portName, OpenFailureInfo& failure) {
  const std::wstring path = portName;  // the caller may pass failure.path itself
  failure = OpenFailureInfo{};
  failure.path = path;
  const auto fail = [&failure](OpenFailure reason, std::string detail) {
    failure.reason = reason;
    failure.detail = std::move(detail);
    return std::unique_ptr<CommDevice>();
  };

  if (!IsDeviceName(path)) return fail(OpenFailure::NotMapped, "not a port name");

  // The name goes to the system exactly as given: "COM4" is a device of every process,
  // "\\.\COM12" one of the device namespace (plain "COM12" is not found, as everywhere on
  // Windows).
  const ::HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const ::DWORD error = ::GetLastError();
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return fail(OpenFailure::NotMapped, SystemErrorText(error));
      // Another program holding a COM port makes the system answer "access denied".
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        return fail(OpenFailure::Busy, SystemErrorText(error));
      default:
        return fail(OpenFailure::Other, SystemErrorText(error));
    }
  }

  // The device owns the handle from here on and closes it whatever happens.
  auto device = std::make_unique<Win32CommDevice>(h);
  // A handle whose line settings cannot be read is something else with a device's name
  // (a printer port, a file): not a serial port.
  DCB dcb;
  if (!device->GetState(dcb)) return fail(OpenFailure::NotSerial, SystemErrorText(::GetLastError()));
  return device;
}

}  // namespace platform
