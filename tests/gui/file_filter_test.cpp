// The program's file filter as GTK's chooser gets it: names match in any letter case, as
// on Windows, and the filter's closing "||" makes no empty entry.
#include "platform/wx/file_filter.h"

#include <fnmatch.h>

#include <string>

#include <gtest/gtest.h>

using platform::wxbackend::WildcardForGtk;

namespace {

// Cuts each wide character to one byte, which is enough for the plain ASCII texts used here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The pattern of entry `index` ("name|pattern|name|pattern").
std::string PatternOf(const std::wstring& wildcard, int index) {
  // Fields alternate between name and pattern, so the pattern of entry 1 stands behind three bars:
  // index * 2 + 1 fields are dropped, and the next one is kept up to its bar or the end.
  std::wstring rest = wildcard;
  for (int skip = 0; skip < index * 2 + 1; ++skip) rest = rest.substr(rest.find(L'|') + 1);
  return Narrow(rest.substr(0, rest.find(L'|')));
}

// With no flags fnmatch distinguishes letter case and lets "*" match a leading dot. Any case
// tolerance seen in these tests therefore comes from the pattern itself.
bool Matches(const std::string& pattern, const char* name) { return fnmatch(pattern.c_str(), name, 0) == 0; }

TEST(WxFileFilter, TheProgramsFilterKeepsBothEntriesAndNoEmptyOne) {
  const std::wstring wildcard = WildcardForGtk(L"Data File(*.SY3)|*.SY3|All File(*.*)|*.*||");
  EXPECT_EQ(wildcard, L"Data File(*.SY3)|*.[sS][yY]3|All File(*.*)|*");
}

// The pattern must cover the whole name: ".SY3" matches because "*" may be empty, while
// "image.SY3.bak" has text left over.
TEST(WxFileFilter, DataFilesMatchInAnyLetterCaseAndNothingElse) {
  const std::string data = PatternOf(WildcardForGtk(L"Data File(*.SY3)|*.SY3|All File(*.*)|*.*||"), 0);
  for (const char* name : {"_ZR3QUBXI.SY3", "image.sy3", "Image.Sy3", ".SY3"}) EXPECT_TRUE(Matches(data, name)) << name;
  for (const char* name : {"image.SY", "image.SY3.bak", "image.sx3", "SY3"}) EXPECT_FALSE(Matches(data, name)) << name;
}

// Taken literally, "*.*" would demand a dot and miss "README", so the expected pattern is "*".
TEST(WxFileFilter, AllFilesMatchAlsoNamesWithoutADot) {
  const std::string all = PatternOf(WildcardForGtk(L"Data File(*.SY3)|*.SY3|All File(*.*)|*.*||"), 1);
  for (const char* name : {"README", "a.b", "_ZR3QUBXI.SY3"}) EXPECT_TRUE(Matches(all, name)) << name;
}

TEST(WxFileFilter, OddFiltersGiveNoBrokenEntries) {
  struct Case {
    const wchar_t* filter;
    const wchar_t* wildcard;
  };
  // An entry whose pattern holds nothing but separators disappears without taking the following
  // entry along, and digits get no brackets.
  const Case cases[] = {
      {L"", L""},
      {L"||", L""},
      {L"Name only", L""},                                   // no pattern: left out
      {L"Images|*.SY3;*.bin||", L"Images|*.[sS][yY]3;*.[bB][iI][nN]"},
      {L"Empty|;|Any|*.*", L"Any|*"},
      {L"Digits|*.123|", L"Digits|*.123"},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardForGtk(c.filter), c.wildcard) << Narrow(c.filter);
}

}  // namespace
