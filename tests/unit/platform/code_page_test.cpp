// 8-bit text on Windows: the system's ANSI code page, which Wine takes from the locale it
// starts in. Each suite is written for one code page and is run under it (CMakeLists.txt
// registers each with its locale): 1252 (Western European, one byte a character) and 932
// (Japanese, one or two bytes a character, where the second byte may be that of '\').
#include <gtest/gtest.h>

#include <string>

#include "platform/path.h"
#include "platform/text.h"
#include "tests/unit/platform/split_case.h"

using namespace platform;

namespace {

struct TextCase {
  std::wstring wide;
  std::string narrow;
};

template <std::size_t N>
void ExpectWideToCodePage(const TextCase (&cases)[N]) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.wide));
    EXPECT_EQ(WideToCodePage(c.wide), c.narrow);
  }
}

template <std::size_t N>
void ExpectCodePageToWide(const TextCase (&cases)[N]) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.narrow));
    EXPECT_EQ(CodePageToWide(c.narrow), c.wide);
  }
}

class CodePage1252 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(CodePageToWide("\x80"), L"\u20AC") << "the system code page is not 1252 (the euro sign is 0x80 there)";
  }
};

TEST_F(CodePage1252, CharactersOfTheCodePageTakeTheirByte) {
  const TextCase cases[] = {
      {L"\u00e9t\u00e9_fw.SY3", "\xe9t\xe9_fw.SY3"},
      {L"\u20ac", "\x80"},
      {L"\u00ff", "\xff"},
  };
  ExpectWideToCodePage(cases);
  ExpectCodePageToWide(cases);
}

TEST_F(CodePage1252, ACharacterTheCodePageLacksIsAQuestionMarkNotALookAlike) {
  const TextCase cases[] = {
      {L"\u0100", "?"},                // A with macron: best fit would say "A"
      {L"\u221e", "?"},                // infinity: best fit would say "8"
      {L"\u30d5\u30a1\u30a4\u30eb.SY3", "????.SY3"},
      {L"a\xd800z", "a?z"},            // half of a pair stands for no character
      {L"\xdc00", "?"},
  };
  ExpectWideToCodePage(cases);
}

TEST_F(CodePage1252, ANameOfTheCodePageSurvivesARoundTrip) {
  const std::wstring name = L"C:\\Firmware \u00c5r\u00e9\\_ZR3QUBXI.SY3";
  EXPECT_EQ(CodePageToWide(WideToCodePage(name)), name);
}

class CodePage932 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(WideToCodePage(L"\u3042"), "\x82\xa0") << "the system code page is not 932";
  }
};

TEST_F(CodePage932, CharactersOfTheCodePageTakeTheirBytes) {
  const TextCase cases[] = {
      {L"\u30d5\u30a1\u30a4\u30eb.SY3", "\x83\x74\x83\x40\x83\x43\x83\x8b.SY3"},
      {L"\u8868", "\x95\x5c"},  // the second byte is that of '\'
      {L"A\uff71", "A\xb1"},    // a half-width katakana takes one byte
  };
  ExpectWideToCodePage(cases);
  ExpectCodePageToWide(cases);
}

TEST_F(CodePage932, ACharacterTheCodePageLacksIsAQuestionMarkNotALookAlike) {
  const TextCase cases[] = {
      {L"\u00e9t\u00e9", "?t?"},  // best fit would say "ete"
      {L"\u20ac", "?"},
  };
  ExpectWideToCodePage(cases);
}

TEST_F(CodePage932, BytesThatStartNoCharacterBecomeReplacementCharacters) {
  const TextCase cases[] = {
      {L"A\uFFFD", "A\x82"},          // a first byte cut off at the end
      {L"\uFFFD B", "\x82\x20" "B"},  // a first byte whose second byte cannot follow it
      {L"\u3042\uFFFD", "\x82\xa0\x82"},
  };
  ExpectCodePageToWide(cases);
}

TEST_F(CodePage932, TheSecondByteOfACharacterIsNeverASeparator) {
  // 表 is 0x95 0x5C: its second byte must not split the path.
  const std::string table = "\x95\x5c";
  const SplitCase cases[] = {
      {"C:\\fw\\" + table + ".SY3", "C:", "\\fw\\", table, ".SY3"},
      {"C:\\" + table + "\\a.b", "C:", "\\" + table + "\\", "a", ".b"},
      {table + table, "", "", table + table, ""},
  };
  ExpectSplits(cases);
}

}  // namespace
