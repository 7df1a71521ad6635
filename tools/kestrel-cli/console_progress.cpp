#include "tools/kestrel-cli/console_progress.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/clock.h"
#include "platform/headless/inspect.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tools/kestrel-cli/printable.h"
#include "ui/resource_ids.h"

namespace kestrel_cli {
namespace {

using platform::HWND;
namespace headless = platform::headless;

// A block carries 1024 bytes (a sender may end with 128-byte ones): near enough for a rate.
constexpr std::uint64_t kBlockBytes = 1024;

// How often a terminal line is redrawn at most, and at least while nothing changes (so that
// the rate and the time left stay true during a stall).
constexpr std::uint32_t kTerminalRedrawMs = 100;
constexpr std::uint32_t kTerminalRefreshMs = 1000;
// Off a terminal: a line at every tenth of a transfer, and one at least this often.
constexpr std::uint32_t kLogLineMs = 5000;
// The rate is shown once this much time has passed; before that it says little.
constexpr std::uint32_t kRateSettleMs = 500;
constexpr int kBarWidth = 20;

bool IsDialogFrom(HWND hWnd, int templateId) {
  const std::vector<HWND> dialogs = headless::FindDialogs(templateId);
  return std::find(dialogs.begin(), dialogs.end(), hWnd) != dialogs.end();
}

std::string FieldText(HWND hDlg, int id) {
  return platform::WideToCodePage(headless::WindowText(headless::FindControl(hDlg, id)));
}

std::int32_t LeadingNumber(const std::string& text, std::size_t from = 0) {
  std::int64_t value = 0;
  for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  }
  return static_cast<std::int32_t>(value);
}

std::string Duration(std::uint64_t ms) {
  const std::uint64_t s = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                static_cast<unsigned long long>(s % 60));
  return text;
}

std::string Rate(std::uint64_t bytes, std::uint32_t ms, bool settled) {
  if (ms == 0 || (!settled && ms < kRateSettleMs)) return "- B/s";
  const double perSecond = static_cast<double>(bytes) * 1000.0 / ms;
  char text[32];
  if (perSecond < 1024.0) {
    std::snprintf(text, sizeof text, "%.0f B/s", perSecond);
  } else {
    std::snprintf(text, sizeof text, "%.1f KiB/s", perSecond / 1024.0);
  }
  return text;
}

std::string Bar(std::int32_t done, std::int32_t total) {
  const int filled = total > 0 ? static_cast<int>(std::int64_t{std::min(done, total)} * kBarWidth / total) : 0;
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
}

}  // namespace

std::string TerminalLine(std::string text, int columns) {
  // Never as wide as the terminal: a line that reaches the last column wraps on some
  // terminals, and the carriage return then no longer goes back to its start.
  if (columns <= 1 || TerminalWidth(text) < static_cast<std::size_t>(columns)) return text;
  return FitColumns(text, static_cast<std::size_t>(columns - 1));
}

ConsoleProgress::ConsoleProgress(std::ostream& out, bool terminal, int columns)
    : m_out(out), m_bTerminal(terminal), m_nColumns(columns) {}

void ConsoleProgress::OnShowWindow(HWND hWnd, bool shown) {
  if (!shown) {
    if (hWnd != m_hWnd) return;
    if (m_phase == Phase::Transfer) ReportTransfer(true);
    // Off a terminal the program's own message follows at once and says how it ended.
    if (m_phase == Phase::Writing && m_bTerminal) ReportWriting(true);
    FinishLine();
    m_phase = Phase::Quiet;
    m_hWnd = nullptr;
    return;
  }
  const bool progress = IsDialogFrom(hWnd, IDD_DLG_XMODEM_PRGRS);
  if (!progress && !IsDialogFrom(hWnd, IDD_DLG_WAIT_MSG)) return;
  FinishLine();
  m_hWnd = hWnd;
  m_dwStart = platform::timeGetTime();
  m_dwLastPut = m_dwStart;
  if (progress) {
    m_phase = Phase::Transfer;
    m_bTransferShown = true;
    m_sFile.clear();
    m_nBlocks = m_nTotal = m_nResendField = m_nResends = 0;
    m_nTenthsPrinted = 0;
  } else {
    m_phase = Phase::Writing;
    ReportWriting(true);
  }
}

void ConsoleProgress::OnRepaint(HWND hWnd) {
  if (m_phase != Phase::Transfer || hWnd != m_hWnd) return;
  ReadTransferFields();
  ReportTransfer(false);
}

void ConsoleProgress::OnIdle() {
  if (m_phase == Phase::Quiet) return;
  if (!headless::IsShown(m_hWnd)) return;  // gone without a word (its owner closed)
  if (m_phase == Phase::Writing) {
    ReportWriting(false);
    return;
  }
  // The next line is due once the interval has passed since the last one: said with the
  // reading, so that a port that waits meanwhile may sleep until then.
  const std::uint32_t interval = m_bTerminal ? kTerminalRefreshMs : kLogLineMs;
  const std::uint32_t since = platform::timeGetTimeForWait(m_dwLastPut, interval - 1) - m_dwLastPut;
  if (since < interval) return;
  ReadTransferFields();
  ReportTransfer(false);
}

void ConsoleProgress::ReadTransferFields() {
  // "17/342" while sending with a known total, a bare "17" otherwise.
  const std::string blocks = FieldText(m_hWnd, IDC_EDT_BLOCKS);
  const std::int32_t nBlock = LeadingNumber(blocks);
  const std::size_t slash = blocks.find('/');
  m_nTotal = slash != std::string::npos ? LeadingNumber(blocks, slash + 1) : 0;
  // The dialog counts the resends of the current block and starts each block at 0.
  if (nBlock != m_nBlocks) m_nResendField = 0;
  m_nBlocks = nBlock;
  const std::int32_t nResend = LeadingNumber(FieldText(m_hWnd, IDC_EDT_RESEND));
  if (nResend > m_nResendField) m_nResends += nResend - m_nResendField;
  m_nResendField = nResend;
  // The file's name as the system has it (any bytes), shown by the rule for outside text: a
  // tab or an escape in it must not break the line or speak to the terminal.
  const std::wstring path = headless::WindowText(headless::FindControl(m_hWnd, IDC_EDT_FILE_NAME));
  m_sFile = path.empty() ? std::string("transfer") : Printable(platform::WideToPath(path).filename().string());
}

std::string ConsoleProgress::TransferText(bool final) const {
  const std::uint32_t elapsed = platform::timeGetTime() - m_dwStart;
  const std::uint64_t bytes = kBlockBytes * static_cast<std::uint64_t>(std::max(m_nBlocks, 0));
  std::string text = std::to_string(m_nBlocks);
  if (m_nTotal > 0) text += "/" + std::to_string(m_nTotal);
  text += " blocks";
  if (m_nTotal > 0 && !m_bTerminal && !final) {
    text += " (" + std::to_string(std::int64_t{m_nBlocks} * 100 / m_nTotal) + " %)";
  }
  text += ", " + std::to_string(m_nResends) + (m_nResends == 1 ? " resend, " : " resends, ");
  if (final) {
    text += "in " + Duration(elapsed) + " (" + Rate(bytes, elapsed, true) + ")";
  } else {
    text += Rate(bytes, elapsed, false);
    if (m_nTotal > 0 && m_nBlocks > 0 && elapsed >= kRateSettleMs) {
      const auto blocksLeft = static_cast<std::uint64_t>(std::max(m_nTotal - m_nBlocks, 0));
      const std::uint64_t left = std::uint64_t{elapsed} * blocksLeft / static_cast<std::uint64_t>(m_nBlocks);
      text += ", " + Duration(left) + " left";
    }
  }
  if (m_bTerminal) return m_sFile + " " + (m_nTotal > 0 ? Bar(m_nBlocks, m_nTotal) + " " : "") + text;
  return m_sFile + ": " + text;
}

void ConsoleProgress::ReportTransfer(bool final) {
  const std::uint32_t now = platform::timeGetTime();
  if (!final) {
    if (m_bTerminal) {
      if (now - m_dwLastPut < kTerminalRedrawMs && m_bLineOpen) return;
    } else {
      // Each tenth once; and a line every few seconds so that a stall shows as one.
      const int tenths = m_nTotal > 0 ? static_cast<int>(std::int64_t{m_nBlocks} * 10 / m_nTotal) : 0;
      const bool newTenth = tenths > m_nTenthsPrinted && tenths < 10;
      if (!newTenth && now - m_dwLastPut < kLogLineMs) return;
      m_nTenthsPrinted = std::max(m_nTenthsPrinted, tenths);
    }
  }
  m_dwLastPut = now;
  Put(TransferText(final));
}

void ConsoleProgress::ReportWriting(bool force) {
  const std::uint32_t now = platform::timeGetTime();
  const std::uint32_t seconds = (now - m_dwStart) / 1000;
  if (!force) {
    if (m_bTerminal ? seconds == m_dwLastSecond : now - m_dwLastPut < kLogLineMs) return;
  }
  m_dwLastSecond = seconds;
  m_dwLastPut = now;
  Put("scanner writing ... " + std::to_string(seconds) + " s");
}

void ConsoleProgress::Put(const std::string& text) {
  if (!m_bTerminal) {
    m_out << text << '\n' << std::flush;
    return;
  }
  const std::string line = TerminalLine(text, m_nColumns);
  const std::size_t width = TerminalWidth(line);
  m_out << '\r' << line;
  if (width < m_nLineLength) m_out << std::string(m_nLineLength - width, ' ') << '\r' << line;
  m_out << std::flush;
  m_nLineLength = width;
  m_bLineOpen = true;
}

std::optional<std::int32_t> ConsoleProgress::Resends() const {
  if (!m_bTransferShown) return std::nullopt;
  return m_nResends;
}

void ConsoleProgress::FinishLine() {
  if (!m_bLineOpen) return;
  m_out << '\n' << std::flush;
  m_bLineOpen = false;
  m_nLineLength = 0;
}

}  // namespace kestrel_cli
