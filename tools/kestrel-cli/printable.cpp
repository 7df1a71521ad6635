#include "tools/kestrel-cli/printable.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/text.h"

namespace kestrel_cli {
namespace {

// A byte of a file name that was no UTF-8 travels in wide text as U+DC00 + byte.
constexpr char32_t kEscapedByteBase = 0xDC00;

std::string Hex(unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

std::string CodePointEscape(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(c));
  return text;
}

// The length of the UTF-8 sequence at the start of `text` and its code point, or 0 when the
// bytes there are no (shortest-form) UTF-8.
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

// C1 controls (a terminal may take U+009B for the start of a command), the line and
// paragraph separators, and the marks that reorder text for display.
bool IsHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200E && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
}

// The escape of an ASCII character, or nothing when it prints as itself.
std::optional<std::string> AsciiEscape(char32_t c, bool quote) {
  switch (c) {
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '"': return quote ? std::optional<std::string>("\\\"") : std::nullopt;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return Hex(static_cast<unsigned char>(c));
  return std::nullopt;
}

std::string Escape(std::string_view text, bool quote) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text.substr(i), c);
    if (length == 0) {
      out += Hex(static_cast<unsigned char>(text[i++]));
      continue;
    }
    if (c < 0x80) {
      if (const auto escape = AsciiEscape(c, quote)) {
        out += *escape;
      } else {
        out += static_cast<char>(c);
      }
    } else if (IsHiddenControl(c)) {
      out += CodePointEscape(c);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

struct Range {
  char32_t first, last;
};

// Characters that take no column of their own: combining marks (the common blocks), the
// zero-width space and joiners, variation selectors, the byte order mark.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters a terminal shows two columns wide: Hangul Jamo, the CJK blocks, Hangul
// syllables, full-width forms, and the emoji blocks.
constexpr Range kDoubleWidth[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x303E}, {0x3041, 0x3247}, {0x3250, 0x4DBF}, {0x4E00, 0xA4CF}, {0xA960, 0xA97F},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B16F}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
  for (const Range& range : ranges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

std::size_t Columns(char32_t c) {
  if (InRanges(kZeroWidth, c)) return 0;
  return InRanges(kDoubleWidth, c) ? 2 : 1;
}

}  // namespace

std::string Printable(std::string_view text) { return Escape(text, false); }

std::string Printable(const std::wstring& text) {
  // Each character is judged by the rule above; the runs of those that print as themselves
  // go out in the system's 8-bit form (UTF-8, or the code page on Windows).
  std::string out;
  std::wstring plain;
  const auto flush = [&] {
    out += platform::WideToCodePage(plain);
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<char32_t>(text[i]);
    const bool highSurrogate = c >= 0xD800 && c <= 0xDBFF;
    const bool pairs = highSurrogate && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pairs) {  // UTF-16 (a 16-bit wchar_t): the pair is one character, and no control
      plain += text[i];
      plain += text[++i];
      continue;
    }
    std::optional<std::string> escape;
    if (c < 0x80) {
      escape = AsciiEscape(c, false);
    } else if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
      escape = Hex(static_cast<unsigned char>(c - kEscapedByteBase));
    } else if (IsHiddenControl(c) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      escape = CodePointEscape(c);
    }
    if (!escape) {
      plain += text[i];
      continue;
    }
    flush();
    out += *escape;
  }
  flush();
  return out;
}

std::string Quoted(std::string_view text) { return "\"" + Escape(text, true) + "\""; }

std::size_t TerminalWidth(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text.substr(i), c);
    columns += length == 0 ? 1 : Columns(c);
    i += length == 0 ? 1 : length;
  }
  return columns;
}

std::string FitColumns(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t decoded = DecodeUtf8(text.substr(i), c);
    const std::size_t length = decoded == 0 ? 1 : decoded;
    const std::size_t width = decoded == 0 ? 1 : Columns(c);
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return std::string(text.substr(0, i));
}

}  // namespace kestrel_cli
