// 8-bit text on POSIX systems is UTF-8: file names and terminals use it, and it keeps every
// character, so a name converted there and back is the same name.
#include "platform/path.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte of a file name that is not part of UTF-8, carried as the lone low surrogate
// U+DC00 + byte (only bytes 0x80 to 0xFF can be such a byte).
constexpr char32_t kEscapedByteBase = 0xDC00;

enum class NotText { Replace, Escape };

bool IsEscapedByte(char32_t c) { return c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF; }

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c, NotText notText) {
  if (notText == NotText::Escape && IsEscapedByte(c)) {
    out += static_cast<char>(c - kEscapedByteBase);
  } else if (c > 0x10FFFF || IsSurrogate(c)) {
    out += '?';
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Encode(const std::wstring& text, NotText notText) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    // A 16-bit wchar_t carries UTF-16: join surrogate pairs.
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const char32_t low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    AppendUtf8(out, c, notText);
  }
  return out;
}

std::wstring Decode(const std::string& text, NotText notText) {
  std::wstring out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    char32_t c = kReplacement;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if (notText == NotText::Escape && (b & 0xC0) == 0x80) {
      c = kEscapedByteBase + b;  // a continuation byte with nothing to continue
    } else {
      std::size_t need = 0;
      char32_t min = 0;
      if ((b & 0xE0) == 0xC0) { need = 1; c = b & 0x1F; min = 0x80; }
      else if ((b & 0xF0) == 0xE0) { need = 2; c = b & 0x0F; min = 0x800; }
      else if ((b & 0xF8) == 0xF0) { need = 3; c = b & 0x07; min = 0x10000; }
      bool ok = need > 0;
      for (std::size_t k = 1; ok && k <= need; ++k) {
        if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
          ok = false;
        } else {
          c = (c << 6) | (p[i + k] & 0x3F);
        }
      }
      if (ok && (c < min || c > 0x10FFFF || IsSurrogate(c))) ok = false;
      if (ok) {
        len = need + 1;
      } else {
        c = notText == NotText::Escape ? kEscapedByteBase + b : kReplacement;
        len = 1;
      }
    }
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        i += len;
        continue;
      }
    }
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return out;
}

}  // namespace

std::string WideToCodePage(const std::wstring& text) { return Encode(text, NotText::Replace); }
std::wstring CodePageToWide(const std::string& text) { return Decode(text, NotText::Replace); }

std::wstring FileNameToWide(const std::string& name) { return Decode(name, NotText::Escape); }
std::string WideToFileName(const std::wstring& name) { return Encode(name, NotText::Escape); }

}  // namespace platform
