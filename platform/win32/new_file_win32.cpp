// New files on Windows: a file created new (CREATE_NEW) under a name of its own beside the
// final name, then MoveFileExW without MOVEFILE_REPLACE_EXISTING, which fails rather than
// replace.
#include <string>

#include "platform/new_file.h"
#include "platform/win32/win32_api.h"

namespace platform {
namespace {

std::string SystemErrorText(::DWORD error) {
  wchar_t* text = nullptr;
  const ::DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system allocates the text, so it is copied into message before LocalFree; a code it has no
  // text for comes out as its number, as in "error 1234".
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : L"error " + std::to_wstring(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  return WideToCodePage(message);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1 == path.size() ? slash + 1 : slash);
}

::HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<::HANDLE>(h); }

}  // namespace

NewFile::~NewFile() { Discard(); }

bool NewFile::Create(const std::string& path, std::string& why) {
  Discard();
  m_sPath = path;
  // The temporary file shares the final name's folder because Name moves it without
  // MOVEFILE_COPY_ALLOWED, which cannot cross volumes.
  const std::string folder = FolderOf(path);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // Adding attempt gives a new name even when the tick has not moved: at tick 5000 the first two
    // tries end in 5000 and 5001.
    const std::string name = folder + "\\.kestrel-new-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount() + attempt);
    const ::HANDLE h = ::CreateFileW(FileNameToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      m_handle = reinterpret_cast<std::intptr_t>(h);
      m_sTemporary = name;
      m_bPresent = true;
      return true;
    }
    const ::DWORD error = ::GetLastError();
    // Only a taken name is worth another try; other errors end the loop at once.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      why = SystemErrorText(error);
      return false;
    }
  }
  why = "no free temporary name";
  return false;
}

bool NewFile::Write(const void* data, std::size_t size, std::string& why) {
  if (m_handle == -1) {
    why = "the file is not open";
    return false;
  }
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so a larger size goes in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    const ::DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<::DWORD>(size);
    ::DWORD written = 0;
    // A call that succeeds but writes nothing counts as a failure, since size would never shrink
    // and the loop would not end.
    if (!::WriteFile(AsHandle(m_handle), p, chunk, &written, nullptr) || written == 0) {
      why = SystemErrorText(::GetLastError());
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

// The handle is closed whatever the outcome, so neither Write nor Name works afterwards. Unless
// the result is Done, m_bPresent stays set and Discard still deletes the temporary file.
NewFile::Naming NewFile::Name(std::string& why) {
  if (m_handle == -1) {
    why = "the file is not open";
    return Naming::Failed;
  }
  const ::HANDLE h = AsHandle(m_handle);
  m_handle = -1;
  const bool through = ::FlushFileBuffers(h) != 0;
  // Read before CloseHandle, which may overwrite the last error.
  const ::DWORD flushError = ::GetLastError();
  ::CloseHandle(h);
  if (!through) {
    why = SystemErrorText(flushError);
    return Naming::Failed;
  }
  if (!::MoveFileExW(FileNameToWide(m_sTemporary).c_str(), FileNameToWide(m_sPath).c_str(),
                     MOVEFILE_WRITE_THROUGH)) {
    const ::DWORD error = ::GetLastError();
    // A taken name is reported by the result alone; why is left as it was.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Naming::NameTaken;
    why = SystemErrorText(error);
    return Naming::Failed;
  }
  m_bPresent = false;
  return Naming::Done;
}

// Leaves the file on disk under its current name: with m_bPresent cleared, the destructor deletes
// nothing.
void NewFile::Keep() {
  if (m_handle != -1) ::CloseHandle(AsHandle(m_handle));
  m_handle = -1;
  m_bPresent = false;
}

// The handle goes first, because the file was opened without sharing and DeleteFileW would fail
// while it is open. Repeated calls do nothing.
void NewFile::Discard() {
  if (m_handle != -1) ::CloseHandle(AsHandle(m_handle));
  m_handle = -1;
  if (m_bPresent) ::DeleteFileW(FileNameToWide(m_sTemporary).c_str());
  m_bPresent = false;
}

}  // namespace platform
