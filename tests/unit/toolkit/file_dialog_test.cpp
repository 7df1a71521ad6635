// The file-open dialog as the program uses it: the rules applied to the operator's answers.
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

#include "platform/path.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;

// Decides what a relative answer is resolved against. The first two are passed to the dialog as
// its initial folder; the third leaves that empty and changes the process's current folder
// instead.
enum class Start { TempFolder, InnerFolder, CurrentFolder };

struct FileCase {
  const char* name;
  Start start;
  // An entry without a value is a press on Cancel; an empty string is an answer, and one that gets
  // refused.
  std::vector<std::optional<std::wstring>> answers;   // "@" stands for the temporary folder
  INT_PTR expected;
  // Empty when no file is expected, in which case GetPathName has to be empty too.
  std::wstring expectedFile;                          // inside the temporary folder
  std::vector<std::wstring> refused;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileDialogTest : public ToolkitTest, public ::testing::WithParamInterface<FileCase> {
protected:
  // The process id keeps test runs at the same time out of each other's files. The temporary path
  // is made canonical so that symbolic links in it cannot make an expected path differ from the
  // one the dialog gives.
  FileDialogTest()
      : folder(fs::canonical(fs::temp_directory_path()) /
               ("kestrel-file-dialog-" + std::to_string(::getpid()))),
        previousCurrent(fs::current_path()) {
    fs::create_directories(folder / "inner");
    // A folder with the right extension, to tell being there from being a file. The file noext
    // below is its counterpart: it is there, but not under the name the dialog ends up looking
    // for.
    fs::create_directories(folder / "sub.gtb");
    std::ofstream(folder / "image.gtb") << "image";
    std::ofstream(folder / "noext") << "no extension";
  }
  ~FileDialogTest() override {
    // Leaves the folder before it is deleted, since a test may have made it the current one. The
    // error code keeps remove_all from throwing out of the destructor.
    fs::current_path(previousCurrent);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::wstring Expand(const std::wstring& answer) const {
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the answer begins with @. "@/image.gtb" becomes the folder's path followed by "/image.gtb".
    return answer.rfind(L"@", 0) == 0 ? folder.wstring() + answer.substr(1) : answer;
  }

  fs::path folder;
  fs::path previousCurrent;
};

TEST_P(FileDialogTest, AnswersBecomeAConfirmedFullPathOrAreRefused) {
  const FileCase& c = GetParam();
  for (const auto& answer : c.answers) {
    if (answer) {
      user.QueueFileName(Expand(*answer));
    } else {
      user.QueueFileCancel();
    }
  }
  // Has to live until DoModal has returned, because lpstrInitialDir only points at its characters.
  std::wstring initial;
  if (c.start == Start::TempFolder) initial = folder.wstring();
  if (c.start == Start::InnerFolder) initial = (folder / "inner").wstring();
  if (c.start == Start::CurrentFolder) fs::current_path(folder);

  CFileDialog dialog(true, L"gtb", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"OS image (*.gtb)|*.gtb||",
                     nullptr, 0, true);
  // Added to the flags given to the constructor, not put in their place, and before DoModal, which
  // acts on them.
  dialog.m_ofn.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  dialog.m_ofn.lpstrInitialDir = initial.c_str();

  EXPECT_EQ(dialog.DoModal(), c.expected);
  EXPECT_EQ(dialog.GetPathName(), c.expectedFile.empty() ? L"" : (folder / c.expectedFile).wstring());
  std::vector<std::wstring> refused;
  // The names are recorded as they were typed: noext is listed without the extension that was
  // added for the check.
  for (const auto& entry : user.RefusedNames()) refused.push_back(entry.name);
  EXPECT_EQ(refused, c.refused);

  // Calling front needs at least one entry, so this has to stop the test when it fails.
  ASSERT_FALSE(user.FileRequests().empty());
  const headless::FileDialogRequest& request = user.FileRequests().front();
  EXPECT_EQ(request.defaultExtension, L"gtb");
  EXPECT_EQ(request.filter, L"OS image (*.gtb)|*.gtb||");
  EXPECT_EQ(request.initialFolder, initial);
  EXPECT_EQ(request.flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST), OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
}

// From the inner folder, "../inner/../image" goes up, down, up again and then to image, which gets
// its extension and is found as image.gtb. An answer of noext is looked for as noext.gtb, which
// does not exist. After a refusal the next answer is taken, and when none is left the dialog ends
// as cancelled.
INSTANTIATE_TEST_SUITE_P(
    Names, FileDialogTest,
    ::testing::Values(
        FileCase{"DefaultExtensionIsAdded", Start::TempFolder, {L"image"}, IDOK, L"image.gtb", {}},
        FileCase{"AbsoluteName", Start::InnerFolder, {L"@/image.gtb"}, IDOK, L"image.gtb", {}},
        FileCase{"RelativeToTheCurrentFolderWithoutInitialFolder", Start::CurrentFolder, {L"image"}, IDOK,
                 L"image.gtb", {}},
        FileCase{"RelativeNameIsNormalised", Start::InnerFolder, {L"../inner/../image"}, IDOK, L"image.gtb", {}},
        FileCase{"MissingFileIsRefusedThenNothingMoreIsCancel", Start::TempFolder, {L"missing.gtb"}, IDCANCEL, L"",
                 {L"missing.gtb"}},
        FileCase{"FolderIsRefused", Start::TempFolder, {L"sub.gtb"}, IDCANCEL, L"", {L"sub.gtb"}},
        FileCase{"ExtensionIsAddedBeforeTheExistenceCheck", Start::TempFolder, {L"noext"}, IDCANCEL, L"",
                 {L"noext"}},
        FileCase{"AskedAgainAfterARefusal", Start::TempFolder, {L"missing", L"image"}, IDOK, L"image.gtb",
                 {L"missing"}},
        FileCase{"Cancel", Start::TempFolder, {std::nullopt}, IDCANCEL, L"", {}},
        FileCase{"EmptyNameIsRefused", Start::TempFolder, {L""}, IDCANCEL, L"", {L""}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Names are bytes on POSIX, mostly UTF-8 but not always: a name of any bytes is found, whether
// given whole or relative to a current folder of such a name, whatever the C library's
// locale (the tests run in the "C" locale, which knows no character beyond ASCII).
TEST_F(ToolkitTest, FileNamesOfAnyBytesAreFoundWholeAndFromTheCurrentFolder) {
  const fs::path top = fs::canonical(fs::temp_directory_path()) / ("kestrel-names-" + std::to_string(::getpid()));
  const fs::path previousCurrent = fs::current_path();
  // A hex escape takes in every hex digit that follows it. These are followed by a space, a t or
  // the end of the string; a letter from a to f there would become part of the byte.
  const std::string folders[] = {"d\xc3\xa9 j\xc3\xa0 vu",  // UTF-8
                                 "\xe9t\xe9",                // Latin-1: no UTF-8 at all
                                 "\xe3\x81"};                // UTF-8 cut short
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path dir = top / folder;
    fs::create_directories(dir);
    const std::string file = (dir / "_ZR3QUBXI.SY3").native();
    std::ofstream(file) << "image";

    // Two answers for the two dialogs below, used in order: first the whole path, then the bare
    // name, which is found only through the current folder.
    user.QueueFileName(FileNameToWide(file));
    fs::current_path(dir);
    user.QueueFileName(L"_ZR3QUBXI.SY3");
    for (int answer = 0; answer < 2; ++answer) {
      CFileDialog dialog(true, L"gtb", L"", OFN_HIDEREADONLY, L"Data File(*.SY3)|*.SY3||", nullptr, 0, true);
      dialog.m_ofn.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
      dialog.m_ofn.lpstrInitialDir = L"";
      ASSERT_EQ(dialog.DoModal(), IDOK) << (user.RefusedNames().empty() ? std::string()
                                                                        : WideToFileName(user.RefusedNames()[0].reason));
      // Compared as bytes after the way back from wide text, so a name that is not valid UTF-8 has
      // to survive both conversions unchanged.
      EXPECT_EQ(WideToFileName(dialog.GetPathName()), file);
    }
    fs::current_path(previousCurrent);
  }
  std::error_code ignored;
  fs::remove_all(top, ignored);
}
#endif

}  // namespace
}  // namespace toolkit_test
