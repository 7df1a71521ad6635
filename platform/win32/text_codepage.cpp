// 8-bit text on Windows is the system's ANSI code page (CP_ACP): the code page of file names
// handed to the C run-time and of the text the scanner's line carries.
#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/win32/win32_api.h"

namespace platform {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool SystemCodePageIsUtf8() { return ::GetACP() == CP_UTF8; }

// The text with every surrogate that is not half of a pair replaced by '?': it stands for
// no character at all, so no code page can hold it.
std::wstring WithoutLoneSurrogates(const std::wstring& text) {
  std::wstring out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsHighSurrogate(out[i]) && i + 1 < out.size() && IsLowSurrogate(out[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(out[i]) || IsLowSurrogate(out[i])) {
      out[i] = L'?';
    }
  }
  return out;
}

// Appends one piece (at most INT_MAX characters) converted to the code page.
void AppendNarrow(std::string& out, std::wstring_view piece, bool utf8) {
  if (piece.empty()) return;
  // Best fit would turn a character the code page lacks into a look-alike ("A" for an A with
  // a macron, "8" for infinity): a different name, not a missing character. '?' says so.
  // UTF-8 holds every character and takes neither the flag nor a default character.
  const ::DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = utf8 ? nullptr : "?";
  const int length = static_cast<int>(piece.size());
  const int size = ::WideCharToMultiByte(CP_ACP, flags, piece.data(), length, nullptr, 0, defaultChar, nullptr);
  if (size <= 0) {
    out.append(piece.size(), '?');
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(size));
  ::WideCharToMultiByte(CP_ACP, flags, piece.data(), length, out.data() + start, size, defaultChar, nullptr);
}

// Converts one piece of the code page's text that must be valid as a whole; false when it
// is not (or the system cannot say).
bool AppendWide(std::wstring& out, std::string_view piece, ::DWORD flags) {
  if (piece.empty()) return true;
  if (piece.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int length = static_cast<int>(piece.size());
  const int size = ::MultiByteToWideChar(CP_ACP, flags, piece.data(), length, nullptr, 0);
  if (size <= 0) return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(size));
  if (::MultiByteToWideChar(CP_ACP, flags, piece.data(), length, out.data() + start, size) != size) {
    out.resize(start);
    return false;
  }
  return true;
}

}  // namespace

std::string WideToCodePage(const std::wstring& text) {
  const std::wstring clean = WithoutLoneSurrogates(text);
  const bool utf8 = SystemCodePageIsUtf8();
  std::string out;
  out.reserve(clean.size());
  // The system converts at most INT_MAX characters at a time; a piece never ends between the
  // two halves of a pair.
  constexpr std::size_t kPiece = 1u << 24;
  std::wstring_view rest = clean;
  while (!rest.empty()) {
    std::size_t n = std::min(rest.size(), kPiece);
    if (n < rest.size() && IsHighSurrogate(rest[n - 1])) --n;
    AppendNarrow(out, rest.substr(0, n), utf8);
    rest.remove_prefix(n);
  }
  return out;
}

std::wstring CodePageToWide(const std::string& text) {
  std::wstring out;
  // UTF-8: the system itself puts U+FFFD for each byte that is no text.
  if (SystemCodePageIsUtf8()) {
    if (!AppendWide(out, text, 0)) out.assign(text.size(), kReplacement);
    return out;
  }
  out.reserve(text.size());
  if (AppendWide(out, text, MB_ERR_INVALID_CHARS)) return out;

  // Somewhere the text is not valid in the code page (a lead byte without its second byte,
  // a byte that stands for nothing): one character at a time, and U+FFFD for a byte that
  // starts no character. The byte after a bad lead byte is looked at again on its own.
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<::BYTE>(text[i]);
    const std::size_t length = ::IsDBCSLeadByteEx(CP_ACP, lead) && i + 1 < text.size() ? 2 : 1;
    if (AppendWide(out, std::string_view(text).substr(i, length), MB_ERR_INVALID_CHARS)) {
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

}  // namespace platform

namespace platform {

// A file name's 8-bit form on Windows is that of the system code page, as for text.
std::wstring FileNameToWide(const std::string& name) { return CodePageToWide(name); }
std::string WideToFileName(const std::wstring& name) { return WideToCodePage(name); }

}  // namespace platform
