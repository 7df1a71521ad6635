// Choosing the firmware file and deciding, by its name alone, whether it is the right one.
#include <cwchar>

#include "app/KestrelDlg.h"
#include "platform/path.h"
#include "platform/text.h"

using namespace platform;

namespace {
// The splitter's name and extension buffers hold 255 characters and the terminating zero.
constexpr std::size_t kNamePartBuffer = 256;
}  // namespace

bool CKestrelDlg::SelectFlashFile(std::wstring& sFileName) {
  sFileName.clear();

  wchar_t szFilter[43];
  std::wcsncpy(szFilter, L"Data File(*.SY3)|*.SY3|All File(*.*)|*.*||", 43);

  CFileDialog myDlg(true, L"gtb", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, szFilter, nullptr, 0, true);
  // Only an existing file in an existing folder can be confirmed.
  myDlg.m_ofn.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // An empty initial folder: the platform chooses where the dialog opens.
  myDlg.m_ofn.lpstrInitialDir = L"";

  if (myDlg.DoModal() != IDOK) return false;
  sFileName = myDlg.GetPathName();
  return true;
}

bool CKestrelDlg::CheckFlashFileName(const std::wstring& sFileName, std::wstring sExpected) {
  // Both names as the system's bytes, so that a name that is no text in the code page (a
  // Latin-1 name on a UTF-8 system) matches exactly itself and nothing else.
  const std::string sFileNameA = WideToFileName(sFileName);
  const SplitPathResult parts = SplitPath(sFileNameA);
  // A name or extension too long for the splitter's buffers is no name it can give back.
  if (parts.fname.size() >= kNamePartBuffer || parts.ext.size() >= kNamePartBuffer) return false;
  const std::string sFlashFileName = parts.fname + parts.ext;
  return sFlashFileName == WideToFileName(sExpected);
}
