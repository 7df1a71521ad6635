// Text conversion, the path splitter and whole-file reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/unit/platform/split_case.h"

using namespace platform;

namespace {

TEST(Text, AsciiPassesUnchangedBothWays) {
  EXPECT_EQ(WideToCodePage(L"VERSION\r"), "VERSION\r");
  EXPECT_EQ(CodePageToWide("GET_OSFILENAME"), L"GET_OSFILENAME");
  EXPECT_EQ(CodePageToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

// 8-bit text is UTF-8 on POSIX systems. On Windows it is the system's ANSI code page, which
// depends on the system's language: code_page_test.cpp has those cases, run under a chosen
// code page.
#ifndef _WIN32
TEST(Text, OtherCharactersSurviveARoundTrip) {
  const std::wstring name = L"\u00e9t\u00e9_\u30d5\u30a1\u30a4\u30eb.SY3";
  EXPECT_EQ(CodePageToWide(WideToCodePage(name)), name);
  EXPECT_NE(WideToCodePage(name), "ete_.SY3");
}

TEST(Text, BytesThatAreNoTextBecomeReplacementCharacters) {
  EXPECT_EQ(CodePageToWide("A\xff" "B"), L"A\uFFFDB");
  EXPECT_EQ(CodePageToWide("\xe3\x81"), L"\uFFFD\uFFFD");  // cut short at the end
  EXPECT_EQ(CodePageToWide("\xc0\xaf"), L"\uFFFD\uFFFD");  // overlong form of '/'
}

// A file name may hold any byte but '/' and NUL: every one comes back as it was, and what is
// UTF-8 reads as its characters.
TEST(FileName, EveryNameTheSystemAllowsSurvivesTheRoundTrip) {
  const struct {
    std::string name;
    std::wstring wide;
  } cases[] = {
      {"d\xc3\xa9 j\xc3\xa0 vu", L"d\u00e9 j\u00e0 vu"},
      {"\xe9t\xe9", L"\xdce9t\xdce9"},                      // Latin-1
      {"A\xe3\x81", L"A\xdce3\xdc81"},                      // UTF-8 cut short
      {"\xc0\xaf", L"\xdcc0\xdcaf"},                        // overlong form of '/'
      {"\xed\xb0\x80", L"\xdced\xdcb0\xdc80"},             // a surrogate written as UTF-8
      {"\x80\xbf\xff", L"\xdc80\xdcbf\xdcff"},             // continuation bytes alone, 0xFF
      {"\xf0\x9f\x93\x81.SY3", L"\U0001F4C1.SY3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameToWide(c.name), c.wide) << c.name;
    EXPECT_EQ(WideToFileName(c.wide), c.name) << c.name;
    EXPECT_EQ(WideToPath(FileNameToWide(c.name)).native(), c.name);
    EXPECT_EQ(PathToWide(std::filesystem::path(c.name)), c.wide);
  }
  // Text keeps its own rule: such bytes are no characters there.
  EXPECT_EQ(CodePageToWide("\xe9"), L"\uFFFD");
  EXPECT_EQ(WideToCodePage(L"\xdce9"), "?");
}
#endif

TEST(SplitPath, TakesTheLastPartApartAtItsLastDot) {
#ifdef _WIN32
  const SplitCase cases[] = {
      {"C:\\fw\\_ZR3QUBXI.SY3", "C:", "\\fw\\", "_ZR3QUBXI", ".SY3"},
      {"C:/fw/_ZR3QUBXI.SY3", "C:", "/fw/", "_ZR3QUBXI", ".SY3"},
      {"d:\\x/mixed\\name.SY3", "d:", "\\x/mixed\\", "name", ".SY3"},
      {"_ZR3QUBXI.SY3", "", "", "_ZR3QUBXI", ".SY3"},
      {"C:_ZR3QUBXI.SY3", "C:", "", "_ZR3QUBXI", ".SY3"},  // relative to the drive's current folder
      {"\\\\server\\share\\fw\\a.b", "", "\\\\server\\share\\fw\\", "a", ".b"},  // a share is no drive
      {"C:\\a.b\\name", "C:", "\\a.b\\", "name", ""},
      {"C:\\x\\archive.tar.gz", "C:", "\\x\\", "archive.tar", ".gz"},
      {"C:\\x\\.hidden", "C:", "\\x\\", "", ".hidden"},
      {"C:\\x\\dir\\", "C:", "\\x\\dir\\", "", ""},
      {"/home/tech/fw/_ZR3QUBXI.SY3", "", "/home/tech/fw/", "_ZR3QUBXI", ".SY3"},
  };
#else
  const SplitCase cases[] = {
      {"/home/tech/fw/_ZR3QUBXI.SY3", "", "/home/tech/fw/", "_ZR3QUBXI", ".SY3"},
      {"_ZR3QUBXI.SY3", "", "", "_ZR3QUBXI", ".SY3"},
      {"/a.b/name", "", "/a.b/", "name", ""},
      {"/x/archive.tar.gz", "", "/x/", "archive.tar", ".gz"},
      {"/x/.hidden", "", "/x/", "", ".hidden"},
      {"/x/dir/", "", "/x/dir/", "", ""},
      {"C:\\fw\\_ZR3QUBXI.SY3", "", "", "C:\\fw\\_ZR3QUBXI", ".SY3"},  // a backslash is a name character here
  };
#endif
  ExpectSplits(cases);
}

class FileTest : public ::testing::Test {
protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kestrel-file-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(FileTest, ReadsAWholeFileInBinary) {
  const std::string content("\x00\x1a\r\n\xff" "data", 9);
  std::ofstream(dir / "image.SY3", std::ios::binary) << content;
  CFile file;
  ASSERT_TRUE(file.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::typeBinary | CFile::shareExclusive));
  ASSERT_EQ(file.GetLength(), content.size());
  std::string got(content.size(), '?');
  EXPECT_EQ(file.Read(got.data(), static_cast<std::uint32_t>(got.size())), content.size());
  EXPECT_EQ(got, content);
  EXPECT_EQ(file.Read(got.data(), 1), 0u);  // at the end
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, OpenFailsForWhatIsNoReadableFile) {
  CFile file;
  EXPECT_FALSE(file.Open((dir / "missing.SY3").wstring(), CFile::modeRead | CFile::typeBinary));
  EXPECT_FALSE(file.Open(dir.wstring(), CFile::modeRead | CFile::typeBinary));
  EXPECT_FALSE(file.Open(L"", CFile::modeRead | CFile::typeBinary));
  // A device opens like a file but has no length to read.
#ifdef _WIN32
  EXPECT_FALSE(file.Open(L"NUL", CFile::modeRead | CFile::typeBinary));
#else
  EXPECT_FALSE(file.Open(L"/dev/null", CFile::modeRead | CFile::typeBinary));
#endif
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, ErrorsAfterOpenRaise) {
  CFile file;
  EXPECT_THROW(file.GetLength(), CFileException);
  char c;
  EXPECT_THROW(file.Read(&c, 1), CFileException);
}

TEST_F(FileTest, AFileHeldExclusivelyCannotBeOpenedExclusivelyAgain) {
  std::ofstream(dir / "image.SY3") << "x";
  CFile first, second;
  ASSERT_TRUE(first.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::shareExclusive));
  EXPECT_FALSE(second.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::shareExclusive));
  first.Close();
  EXPECT_TRUE(second.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::shareExclusive));
}

#ifndef _WIN32
// A clock whose sleeps take no time and can act: another reader lets go of the file at the
// chosen sleep.
class SleepCounter : public ClockSource {
public:
  std::uint32_t Now() override { return m_now; }
  void Sleep(std::uint32_t milliseconds) override {
    m_now += milliseconds;
    if (++sleeps == releaseAt && holder) holder->Close();
  }
  int sleeps = 0;
  int releaseAt = 0;
  CFile* holder = nullptr;

private:
  std::uint32_t m_now = 0;
};

// Updates from one file on several ports at once: each holds it while it reads it, and the
// others wait their turn for a moment rather than fail.
TEST_F(FileTest, AnExclusiveOpenWaitsAMomentForAnotherReaderToLetGo) {
  std::ofstream(dir / "image.SY3") << "x";
  SleepCounter clock;
  ClockSource* const previous = SetClockSource(&clock);
  CFile first, second;
  ASSERT_TRUE(first.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::shareExclusive));
  clock.holder = &first;
  clock.releaseAt = 3;
  EXPECT_TRUE(second.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::shareExclusive));
  EXPECT_EQ(clock.sleeps, 3);
  second.Close();

  // One that never lets go: the wait ends after two seconds.
  ASSERT_TRUE(first.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::shareExclusive));
  clock.holder = nullptr;
  clock.sleeps = 0;
  const std::uint32_t start = clock.Now();
  EXPECT_FALSE(second.Open((dir / "image.SY3").wstring(), CFile::modeRead | CFile::shareExclusive));
  EXPECT_EQ(clock.Now() - start, 2000u);
  SetClockSource(previous);
}
#endif

}  // namespace
