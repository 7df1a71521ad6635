/*
 * Cuts the filter at each "|" into alternating names and patterns, cuts each pattern field again
 * at ";", and joins the rewritten pairs in their old order. Names pass through unchanged; letter
 * case follows the process's C locale.
 */
#include "platform/wx/file_filter.h"

#include <cwctype>
#include <vector>

namespace platform::wxbackend {
namespace {

// Keeps empty fields, so "a||b" gives three parts and an empty text gives one; WildcardForGtk
// pairs fields by position and relies on this.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return parts;
    start = end + 1;
  }
}

std::wstring AnyCasePattern(const std::wstring& pattern) {
  // Only the whole pattern counts: "a*.*" still needs its dot.
  if (pattern == L"*.*") return L"*";
  std::wstring result;
  for (const wchar_t c : pattern) {
    const wint_t lower = std::towlower(static_cast<wint_t>(c));
    const wint_t upper = std::towupper(static_cast<wint_t>(c));
    // Digits, dots and "*" have no second case and stay bare.
    if (lower != upper) {
      result += L'[';
      result += static_cast<wchar_t>(lower);
      result += static_cast<wchar_t>(upper);
      result += L']';
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

std::wstring WildcardForGtk(const std::wstring& filter) {
  std::wstring trimmed = filter;
  while (!trimmed.empty() && trimmed.back() == L'|') trimmed.pop_back();
  if (trimmed.empty()) return std::wstring();
  const std::vector<std::wstring> parts = Split(trimmed, L'|');
  std::wstring wildcard;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::wstring patterns;
    for (const std::wstring& pattern : Split(parts[i + 1], L';')) {
      if (pattern.empty()) continue;
      if (!patterns.empty()) patterns += L';';
      patterns += AnyCasePattern(pattern);
    }
    // A field such as ";" leaves no pattern, so its name goes too.
    if (patterns.empty()) continue;
    if (!wildcard.empty()) wildcard += L'|';
    wildcard += parts[i] + L'|' + patterns;
  }
  return wildcard;
}

}  // namespace platform::wxbackend
