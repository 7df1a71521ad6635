// The program's progress dialog and wait notice, drawn on the console (stderr) as the
// program shows them on the headless toolkit.
//
// On a terminal: one line that rewrites itself (file, bar, blocks n/total, resends, bytes/s,
// time left; then the seconds the scanner has been writing). Elsewhere (a log file, a pipe):
// a plain line at every tenth of the transfer or every few seconds, so that a log shows that
// the transfer moves without filling up.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/headless/observer.h"

namespace kestrel_cli {

// Printable `text` as one line of a terminal `columns` wide (0: unknown) shows it without
// wrapping: at most columns - 1 columns (a wide character takes two), not cut inside one.
std::string TerminalLine(std::string text, int columns);

class ConsoleProgress : public platform::headless::Observer {
public:
  // `columns`: the terminal's width, 0 when unknown.
  ConsoleProgress(std::ostream& out, bool terminal, int columns);

  void OnRepaint(platform::HWND hWnd) override;
  void OnShowWindow(platform::HWND hWnd, bool shown) override;
  void OnIdle() override;

  // Ends a line left open on the terminal, so that other output starts on a line of its own.
  void FinishLine();

  // The resends counted in the last transfer shown; nothing when no transfer was shown.
  std::optional<std::int32_t> Resends() const;

private:
  enum class Phase { Quiet, Transfer, Writing };

  void ReadTransferFields();
  void ReportTransfer(bool final);
  // `force`: now, whether or not a second (a few seconds off a terminal) has passed.
  void ReportWriting(bool force);
  std::string TransferText(bool final) const;
  // On a terminal: the one line, rewritten. Elsewhere: a line of its own.
  void Put(const std::string& text);

  std::ostream& m_out;
  bool m_bTerminal;
  int m_nColumns;

  Phase m_phase = Phase::Quiet;
  platform::HWND m_hWnd = nullptr;  // the progress dialog or wait notice being shown
  std::uint32_t m_dwStart = 0;      // when it was shown
  std::uint32_t m_dwLastPut = 0;    // when a line was last drawn or printed
  std::uint32_t m_dwLastSecond = 0; // the writing seconds last shown

  std::string m_sFile;
  std::int32_t m_nBlocks = 0;
  std::int32_t m_nTotal = 0;        // 0: not known (receiving)
  std::int32_t m_nResendField = 0;  // the dialog's count for the current block
  std::int32_t m_nResends = 0;      // all resends of the transfer
  int m_nTenthsPrinted = 0;
  bool m_bTransferShown = false;

  bool m_bLineOpen = false;
  std::size_t m_nLineLength = 0;  // in columns
};

}  // namespace kestrel_cli
