// Child processes on Windows: CreateProcessW with a quoted command line, the output on a
// pipe, and every child in one job object of this process that kills it when this process
// ends, so that no child outlives the parent, however the parent ends.
//
// A child of its own process group gets a console of its own (no window): no key pressed at
// this console reaches it, and PassOn reaches it as one Ctrl-C, noted by the child itself
// when the event this side sets for it is set (HearStopRequestsFromParent).
// Why not a console event from here: under Wine only Ctrl-C can be sent to a process group
// (Ctrl-Break is refused with error 6), and a Ctrl-C typed at a console Windows delivers to
// every process on it whose group takes Ctrl-C, so a child that takes Ctrl-C would get it
// twice (from the console, and passed on); a second request ends a run at once.
#include "platform/child_process.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <thread>

#include "platform/command_line.h"
#include "platform/stop_request_backend.h"
#include "platform/win32/win32_api.h"

namespace platform {
namespace {

// The variable through which a child of its own process group learns its stop event: the
// event's handle, inherited, as a decimal number.
constexpr wchar_t kStopEventVariable[] = L"KESTREL_STOP_EVENT";

// Exit statuses as a shell reports them: a process that a Ctrl-C ended by the system's
// default handling (STATUS_CONTROL_C_EXIT) as one ended by SIGINT, and one that
// Terminate killed as one ended by SIGKILL.
constexpr ::DWORD kControlCExit = 0xC000013AUL;
constexpr int kInterruptedStatus = 128 + 2;
constexpr int kKilledStatus = 128 + 9;

std::string SystemMessage(::DWORD error) {
  wchar_t* text = nullptr;
  const ::DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"error " + std::to_wstring(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && std::iswspace(message.back())) message.pop_back();
  return WideToCodePage(message);
}

std::string ErrorText(const std::string& what, ::DWORD error) { return what + ": " + SystemMessage(error); }

// A handle closed however the scope is left, unless it is kept.
class OwnedHandle {
public:
  OwnedHandle() = default;
  explicit OwnedHandle(::HANDLE h) : m_h(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&& other) noexcept : m_h(other.Release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      m_h = other.Release();
    }
    return *this;
  }
  ::HANDLE Get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }
  ::HANDLE Release() { return std::exchange(m_h, nullptr); }
  void Reset() {
    if (m_h != nullptr) ::CloseHandle(m_h);
    m_h = nullptr;
  }

private:
  ::HANDLE m_h = nullptr;
};

// The job every child is put into. Its handle is never closed by this program: the system
// closes it when the process ends, and the job then kills whatever child is still running.
::HANDLE ChildrenJob() {
  static const ::HANDLE job = [] {
    ::HANDLE h = ::CreateJobObjectW(nullptr, nullptr);
    if (h == nullptr) return h;
    ::JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(h);
      return static_cast<::HANDLE>(nullptr);
    }
    return h;
  }();
  return job;
}

// Children are started one at a time: the handles a child inherits are inheritable only
// while it is being created, so that no other child takes them along (a child holding the
// write end of another's output would keep that output from ever ending).
std::mutex g_startMutex;

bool SameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towupper(x) == std::towupper(y);
         });
}

// This process's environment with `extra` added, as CreateProcessW takes it (each
// "name=value" ended by a null, the block by one more). A variable of `extra` replaces the
// one of the same name (Windows does not tell upper from lower case in names).
std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
  std::wstring block;
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      // Entries such as "=C:=C:\dir" (the current folder of each drive) start with "=".
      const std::wstring name = text.substr(0, text.find(L'=', 1));
      const bool replaced =
          std::any_of(extra.begin(), extra.end(), [&name](const auto& e) { return SameName(e.first, name); });
      if (!replaced) block += text + L'\0';
    }
    ::FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : extra) block += name + L'=' + value + L'\0';
  block += L'\0';
  return block;
}

// A copy of `h` that a child inherits; nothing when `h` is no handle.
OwnedHandle InheritableCopy(::HANDLE h) {
  ::HANDLE copy = nullptr;
  if (h == nullptr || h == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return OwnedHandle(copy);
}

// The attribute list that limits what a child inherits to exactly `handles`.
class InheritedHandles {
public:
  explicit InheritedHandles(std::vector<::HANDLE> handles) : m_handles(std::move(handles)) {
    ::SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    m_storage.resize(size);
    auto* list = reinterpret_cast<::LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    m_initialized = true;
    m_ok = ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                       m_handles.size() * sizeof(::HANDLE), nullptr, nullptr) != 0;
  }
  ~InheritedHandles() {
    if (m_initialized) ::DeleteProcThreadAttributeList(List());
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  bool Ok() const { return m_ok; }
  ::LPPROC_THREAD_ATTRIBUTE_LIST List() { return reinterpret_cast<::LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data()); }

private:
  std::vector<::HANDLE> m_handles;
  std::vector<unsigned char> m_storage;
  bool m_initialized = false;
  bool m_ok = false;
};

// A unique name for the pipe of one child's output.
std::wstring PipeName() {
  static std::atomic<unsigned long> counter{0};
  return L"\\\\.\\pipe\\kestrel-child-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1));
}

}  // namespace

struct ChildProcess::Native {
  OwnedHandle process;
  OwnedHandle stopEvent;  // set by PassOn; only for a child of its own process group
  // The output: this side's end of a pipe, read overlapped so that a read can wait with a
  // limit. A read that is under way stays so from one ReadMore to the next, into `buffer`.
  OwnedHandle output;
  OwnedHandle readDone;
  ::OVERLAPPED overlapped{};
  bool readPending = false;
  char buffer[4096];

  // Waits for a read under way to finish (after cancelling it), so that the buffer and the
  // OVERLAPPED record are no longer the system's.
  void EndRead() {
    if (!readPending) return;
    ::CancelIoEx(output.Get(), &overlapped);
    ::DWORD ignored = 0;
    ::GetOverlappedResult(output.Get(), &overlapped, &ignored, TRUE);
    readPending = false;
  }
};

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Terminate();
  CloseOutput();
}

void ChildProcess::CloseOutput() {
  if (!native_ || !native_->output) return;
  native_->EndRead();
  native_->output.Reset();
  native_->readDone.Reset();
}

bool ChildProcess::StartWith(const std::vector<std::string>& argv, const StartOptions& options) {
  error_.clear();
  if (pid_ > 0) {
    error_ = "a child is already running";
    return false;
  }
  std::vector<std::wstring> wideArgv;
  for (const std::string& arg : argv) wideArgv.push_back(CodePageToWide(arg));
  std::optional<std::wstring> commandLine = CommandLine(wideArgv);
  if (!commandLine) {
    error_ = argv.empty() || argv.front().empty() ? "no program to start" : "not a program file name: " + argv.front();
    return false;
  }
  std::vector<std::pair<std::wstring, std::wstring>> extra;
  for (const auto& [name, value] : options.extraEnvironment) {
    if (name.empty() || name.find('=') != std::string::npos) {
      error_ = "not an environment variable name: " + name;
      return false;
    }
    extra.emplace_back(CodePageToWide(name), CodePageToWide(value));
  }
  const ::HANDLE job = ChildrenJob();
  if (job == nullptr) {
    error_ = ErrorText("job object", ::GetLastError());
    return false;
  }

  std::lock_guard<std::mutex> starting(g_startMutex);
  ::SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};

  // The output: a named pipe, so that this side's end can be read overlapped; the child's end
  // is a plain handle it writes as its standard output.
  const std::wstring pipeName = PipeName();
  OwnedHandle output(::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED |
                                                              FILE_FLAG_FIRST_PIPE_INSTANCE,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                        1, 0, 64 * 1024, 0, nullptr));
  if (!output) {
    error_ = ErrorText("pipe", ::GetLastError());
    return false;
  }
  OwnedHandle childOutput(::CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
  OwnedHandle readDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OwnedHandle childInput(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, 0, nullptr));
  if (!childOutput || !readDone || !childInput) {
    error_ = ErrorText("pipe", ::GetLastError());
    return false;
  }
  OwnedHandle childError;
  if (options.stderrToOutput) {
    childError = InheritableCopy(childOutput.Get());
  } else if (!options.stderrFile.empty()) {
    childError = OwnedHandle(::CreateFileW(CodePageToWide(options.stderrFile).c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!childError) {
      error_ = ErrorText(options.stderrFile, ::GetLastError());
      return false;
    }
  } else {
    childError = InheritableCopy(::GetStdHandle(STD_ERROR_HANDLE));
  }

  std::vector<::HANDLE> inherited = {childInput.Get(), childOutput.Get()};
  if (childError) inherited.push_back(childError.Get());
  OwnedHandle stopEvent;
  ::DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  if (options.ownProcessGroup) {
    // Reset as the child takes it: each request passed on is one Ctrl-C there.
    stopEvent = OwnedHandle(::CreateEventW(&inheritable, FALSE, FALSE, nullptr));
    if (!stopEvent) {
      error_ = ErrorText("event", ::GetLastError());
      return false;
    }
    inherited.push_back(stopEvent.Get());
    extra.emplace_back(kStopEventVariable,
                       std::to_wstring(reinterpret_cast<std::uintptr_t>(stopEvent.Get())));
    // A console of its own keeps the keys pressed at this one from it; a group of its own
    // keeps the Ctrl-C that Wine makes of a terminal's SIGINT from it.
    flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
  }
  InheritedHandles inheritedHandles(inherited);
  if (!inheritedHandles.Ok()) {
    error_ = ErrorText("handle list", ::GetLastError());
    return false;
  }

  ::STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childInput.Get();
  startup.StartupInfo.hStdOutput = childOutput.Get();
  startup.StartupInfo.hStdError = childError.Get();
  startup.lpAttributeList = inheritedHandles.List();
  std::wstring environment = EnvironmentBlock(extra);
  ::PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine->data(), nullptr, nullptr, TRUE, flags, environment.data(), nullptr,
                        &startup.StartupInfo, &process)) {
    error_ = ErrorText(argv.front(), ::GetLastError());
    return false;
  }
  OwnedHandle processHandle(process.hProcess);
  OwnedHandle thread(process.hThread);
  // In the job before it runs a single instruction: whatever it starts is in the job too.
  if (!::AssignProcessToJobObject(job, processHandle.Get())) {
    const ::DWORD error = ::GetLastError();
    ::TerminateProcess(processHandle.Get(), kKilledStatus);
    error_ = ErrorText("job object", error);
    return false;
  }
  ::ResumeThread(thread.Get());

  CloseOutput();
  if (!native_) native_ = std::make_unique<Native>();
  native_->process = std::move(processHandle);
  native_->stopEvent = std::move(stopEvent);
  native_->output = std::move(output);
  native_->readDone = std::move(readDone);
  native_->readPending = false;
  outputEnded_ = false;
  pending_.clear();
  status_.reset();
  pid_ = static_cast<int>(process.dwProcessId);
  // The child's ends (closed when this returns) are now the child's alone: its output ends
  // when it and whatever it started have closed them.
  return true;
}

bool ChildProcess::ReadMore(int timeoutMs) {
  if (outputEnded_ || !native_ || !native_->output) {
    outputEnded_ = true;
    return false;
  }
  Native& n = *native_;
  ::DWORD count = 0;
  if (!n.readPending) {
    n.overlapped = ::OVERLAPPED{};
    n.overlapped.hEvent = n.readDone.Get();
    if (::ReadFile(n.output.Get(), n.buffer, sizeof n.buffer, &count, &n.overlapped)) {
      // Finished at once; the event is set all the same, and taken below.
      n.readPending = true;
    } else if (::GetLastError() == ERROR_IO_PENDING) {
      n.readPending = true;
    } else {
      outputEnded_ = true;  // the child's end is closed (ERROR_BROKEN_PIPE), or the pipe failed
      CloseOutput();
      return false;
    }
  }
  const ::DWORD wait = ::WaitForSingleObject(n.readDone.Get(), static_cast<::DWORD>(std::max(timeoutMs, 0)));
  if (wait != WAIT_OBJECT_0) return true;  // nothing yet; the read stays under way
  n.readPending = false;
  if (!::GetOverlappedResult(n.output.Get(), &n.overlapped, &count, FALSE)) {
    outputEnded_ = true;
    CloseOutput();
    return false;
  }
  pending_.append(n.buffer, count);
  return true;
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
  if (status_ || pid_ <= 0 || !native_ || !native_->process) return status_;
  if (::WaitForSingleObject(native_->process.Get(), static_cast<::DWORD>(std::max(timeoutMs, 0))) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  ::DWORD code = 0;
  ::GetExitCodeProcess(native_->process.Get(), &code);
  status_ = code == kControlCExit ? kInterruptedStatus : static_cast<int>(code);
  native_->process.Reset();
  pid_ = -1;
  return status_;
}

bool ChildProcess::PassOn(StopKind /*kind*/) {
  if (status_ || pid_ <= 0 || !native_ || !native_->stopEvent) return false;
  return ::SetEvent(native_->stopEvent.Get()) != 0;
}

bool ChildProcess::Signal(int /*signalNumber*/) { return PassOn(StopKind::Interrupt); }

std::optional<int> ChildProcess::Terminate(int graceMs) {
  if (status_ || pid_ <= 0 || !native_ || !native_->process) return status_;
  if (PassOn(StopKind::Interrupt)) {
    if (auto status = Wait(graceMs)) return status;
  }
  ::TerminateProcess(native_->process.Get(), kKilledStatus);
  return Wait(INFINITE);
}

std::string ThisProgramFile() {
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const ::DWORD length = ::GetModuleFileNameW(nullptr, file.data(), static_cast<::DWORD>(file.size()));
    if (length == 0) return {};
    if (length < file.size()) {
      file.resize(length);
      return WideToCodePage(file);
    }
    file.resize(file.size() * 2);
  }
}

void HearStopRequestsFromParent() {
  wchar_t text[32];
  const ::DWORD length = ::GetEnvironmentVariableW(kStopEventVariable, text, 32);
  if (length == 0 || length >= 32) return;
  // Not handed on to whatever this process starts.
  ::SetEnvironmentVariableW(kStopEventVariable, nullptr);
  wchar_t* end = nullptr;
  const unsigned long long value = std::wcstoull(text, &end, 10);
  if (end == text || *end != L'\0' || value == 0) return;
  const auto event = reinterpret_cast<::HANDLE>(static_cast<std::uintptr_t>(value));
  // A number that is no handle of this process is no parent's event.
  if (::WaitForSingleObject(event, 0) == WAIT_FAILED) return;
  // Each request passed on is noted as a Ctrl-C of this process, from this thread, as the
  // console's handler notes one from a thread of the system's: no console event is needed,
  // so it does not matter that Ctrl-C is switched off in this process's group.
  std::thread([event] {
    while (::WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) HandleStopRequest(StopKind::Interrupt);
  }).detach();
}

}  // namespace platform
