/*
 * Gathers ordinary characters in a wide buffer, converts them run by run, and writes ASCII escapes
 * between the runs.
 */
#include "tools/kestrel-cli/console_text.h"

#include <cstdio>

#include "platform/text.h"

namespace kestrel_cli {
namespace {

bool ActsOnTerminal(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) ||  // C0, DEL, C1 (CSI 0x9B among them)
         u == 0x2028 || u == 0x2029 ||              // line and paragraph separators
         (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);  // direction controls
}

}  // namespace

std::string EscapedForConsole(const std::wstring& text) {
  std::string out;
  std::wstring plain;
  const auto flush = [&] {
    out += platform::WideToCodePage(plain);
    plain.clear();
  };
  for (const wchar_t c : text) {
    if (c == L'\\') {
      plain += L"\\\\";
    } else if (ActsOnTerminal(c)) {
      // The pending run goes out first, or the escape would land ahead of the text before it.
      flush();
      char escape[16];
      const auto u = static_cast<unsigned>(c);
      std::snprintf(escape, sizeof escape, u < 0x80 ? "\\x%02x" : "\\u%04x", u);
      out += escape;
    } else {
      plain += c;
    }
  }
  // Text after the last escape is still pending here.
  flush();
  return out;
}

}  // namespace kestrel_cli
