// The file-open dialog on Win32: the system's common dialog, which applies the default
// extension and the must-exist rules itself before it hands a name to the program.
#include <algorithm>
#include <vector>

#include "platform/win32/window.h"

namespace platform {
namespace {

// The program's filter ("name|pattern|...|") in the system's form: the same entries
// separated by NULs and ended by two.
std::wstring SystemFilter(const std::wstring& filter) {
  std::wstring converted = filter;
  std::replace(converted.begin(), converted.end(), L'|', L'\0');
  converted.push_back(L'\0');
  converted.push_back(L'\0');
  return converted;
}

// Room for the longest path the system can hand back.
constexpr std::size_t kPathRoom = 32768;

}  // namespace

INT_PTR CFileDialog::DoModal() {
  std::vector<wchar_t> path(kPathRoom, L'\0');
  std::copy_n(m_sFileName.begin(), std::min(m_sFileName.size(), kPathRoom - 1), path.begin());
  const std::wstring filter = SystemFilter(m_sFilter);

  ::OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  // Owned (and so disabled while it runs) by the given window, else the main window, as every
  // dialog the program opens without an owner.
  request.hwndOwner = win32::Native(OwnerWindow());
  request.hInstance = win32::Instance();
  request.lpstrFilter = m_sFilter.empty() ? nullptr : filter.c_str();
  request.nFilterIndex = 1;
  request.lpstrFile = path.data();
  request.nMaxFile = static_cast<::DWORD>(path.size());
  request.lpstrInitialDir =
      m_ofn.lpstrInitialDir != nullptr && *m_ofn.lpstrInitialDir != L'\0' ? m_ofn.lpstrInitialDir : nullptr;
  request.lpstrDefExt = m_sDefExt.empty() ? nullptr : m_sDefExt.c_str();
  request.Flags = m_ofn.Flags | OFN_EXPLORER | OFN_ENABLESIZING;

  const ::BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameW(&request) : ::GetSaveFileNameW(&request);
  if (!chosen) return IDCANCEL;  // cancelled, or the dialog could not be shown
  m_sPathName = path.data();
  return IDOK;
}

}  // namespace platform
