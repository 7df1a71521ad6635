// The file-open dialog's request, and what becomes of the name the user gives: the rules the
// system's own dialog applies before it hands a name to the program.
#include <filesystem>
#include <system_error>

#include "platform/path.h"
#include "platform/toolkit_shared.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::wstring OrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

// The default extension as the program gives it ("gtb"); a leading dot is tolerated.
std::wstring BareExtension(const std::wstring& extension) {
  const std::size_t start = extension.find_first_not_of(L'.');
  return start == std::wstring::npos ? std::wstring() : extension.substr(start);
}

// The folder a relative name is taken from: the initial folder, or the current one when there
// is none (a relative initial folder is itself taken from the current one).
fs::path BaseFolder(const wchar_t* initialDir) {
  const std::wstring initial = OrEmpty(initialDir);
  if (initial.empty()) return fs::current_path();
  const fs::path base = WideToPath(initial);
  return base.is_absolute() ? base : fs::current_path() / base;
}

}  // namespace

CFileDialog::CFileDialog(bool bOpenFileDialog, const wchar_t* lpszDefExt, const wchar_t* lpszFileName,
                         DWORD dwFlags, const wchar_t* lpszFilter, CWnd* pParentWnd, DWORD,
                         bool bVistaStyle)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_sDefExt(OrEmpty(lpszDefExt)),
      m_sFileName(OrEmpty(lpszFileName)),
      m_sFilter(OrEmpty(lpszFilter)),
      m_pParentWnd(pParentWnd),
      m_bVistaStyle(bVistaStyle) {
  m_ofn.Flags = dwFlags;
}

HWND CFileDialog::OwnerWindow() const { return shared::DialogOwner(m_pParentWnd, nullptr); }

bool CFileDialog::ResolveChosenName(const std::wstring& sName, std::wstring& sFullPath,
                                    std::wstring& sWhyRefused) const {
  if (sName.empty()) {
    sWhyRefused = L"No file name was given.";
    return false;
  }
  if (sName.find(L'\0') != std::wstring::npos) {
    sWhyRefused = L"The file name is not valid.";
    return false;
  }
  try {
    fs::path chosen = WideToPath(sName);
    const fs::path lastPart = chosen.filename();
    const std::wstring extension = BareExtension(m_sDefExt);
    const bool namesFolder = lastPart.empty() || lastPart == "." || lastPart == "..";
    if (!namesFolder && !lastPart.has_extension() && !extension.empty()) {
      chosen += WideToPath(L"." + extension);
    }
    const fs::path full =
        (chosen.is_absolute() ? chosen : BaseFolder(m_ofn.lpstrInitialDir) / chosen).lexically_normal();

    std::error_code error;
    if ((m_ofn.Flags & OFN_FILEMUSTEXIST) != 0) {
      const fs::file_status status = fs::status(full, error);
      if (fs::is_directory(status)) {
        sWhyRefused = L"This is a folder, not a file.";
        return false;
      }
      if (!fs::exists(status)) {
        sWhyRefused = L"File not found. Check the file name and try again.";
        return false;
      }
      // A pipe or a device cannot be read as a file of fixed length.
      if (!fs::is_regular_file(status)) {
        sWhyRefused = L"This is not a file.";
        return false;
      }
    } else if ((m_ofn.Flags & OFN_PATHMUSTEXIST) != 0 && !fs::is_directory(full.parent_path(), error)) {
      sWhyRefused = L"The folder does not exist. Check the path and try again.";
      return false;
    }
    sFullPath = PathToWide(full);
    return true;
  } catch (const std::exception&) {
    // No current folder (it was removed), or a path too long for the system.
    sWhyRefused = L"The file name is not valid.";
    return false;
  }
}

}  // namespace platform
