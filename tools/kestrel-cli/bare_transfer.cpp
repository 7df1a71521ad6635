#include "tools/kestrel-cli/bare_transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/comm.h"
#include "platform/console.h"
#include "platform/new_file.h"
#include "platform/path.h"
#include "platform/stop_request.h"
#include "platform/text.h"
#include "serial/SerialComm.h"
#include "tools/kestrel-cli/cancel_on_stop.h"
#include "tools/kestrel-cli/console_progress.h"
#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/printable.h"
#include "tools/kestrel-cli/verdict.h"
#include "ui/DlgXmodemPrgrs.h"
#include "ui/resource_ids.h"

namespace kestrel_cli {
namespace {

using platform::StandardStream;

// The port as the user named it: a device path stays a path in the notes.
std::string NamedPort(const CliOptions& options) {
  return Printable(options.portNamed.empty() ? options.ports.front() : options.portNamed);
}

// The port open and set up as the update sets it up, or a note why not.
bool OpenLine(CSerialComm& port, const CliOptions& options) {
  const std::string& portName = options.ports.front();
  if (!port.Open(platform::CodePageToWide(portName))) {
    Note("cannot open " + NamedPort(options) + ": " +
         ExplainOpenFailure(portName, platform::LastOpenFailure(), options.portNamed));
    return false;
  }
  if (!port.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE")) {
    Note(ExplainOpenFailure(portName, platform::OpenFailureInfo{}, options.portNamed));
    return false;
  }
  return true;
}

// The program's progress dialog, made modeless and shown for one transfer, with the
// console drawing it; the transfer procedures find it through g_pDlgXmodemPrgrs.
class ShownProgress {
public:
  ShownProgress(bool bSend, const std::string& file)
      : m_console(std::cerr, platform::IsTerminal(StandardStream::Error),
                  platform::TerminalColumns(StandardStream::Error)),
        m_watching(m_console),
        m_endTheLine([this] { m_console.FinishLine(); }) {
    if (!m_dialog.Create(IDD_DLG_XMODEM_PRGRS, nullptr)) return;
    g_pDlgXmodemPrgrs = &m_dialog;
    m_dialog.ShowWindow(platform::SW_SHOW);
    m_dialog.BeginTransfer(bSend, platform::FileNameToWide(file));
  }
  ~ShownProgress() { Close(); }
  ShownProgress(const ShownProgress&) = delete;
  ShownProgress& operator=(const ShownProgress&) = delete;

  void Close() {
    if (m_dialog.m_bShown) m_dialog.ShowWindow(platform::SW_HIDE);
    if (g_pDlgXmodemPrgrs == &m_dialog) g_pDlgXmodemPrgrs = nullptr;
    m_console.FinishLine();
  }

private:
  ConsoleProgress m_console;
  platform::headless::ScopedObserver m_watching;
  StopCleanUp m_endTheLine;
  CDlgXmodemPrgrs m_dialog;
};

std::string SystemError(int error) { return std::strerror(error); }

// The whole file, or nothing with a note why.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    Note("cannot send " + Printable(path) + ": " + (std::filesystem::exists(path, error) ? "not a file" : "no such file"));
    return std::nullopt;
  }
  // A transfer counts its bytes in 32 bits: a longer file is refused before it is read.
  if (std::filesystem::file_size(path, error) > std::numeric_limits<std::uint32_t>::max() && !error) {
    Note("cannot send " + Printable(path) + ": 4 GiB or more");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Note("cannot read " + Printable(path) + ": " + SystemError(errno));
    return std::nullopt;
  }
  // Read in large pieces into room taken once for the length the file had (a byte at a time,
  // into a vector that grows as it goes, cost as much processor time as a fifth of the
  // transfer); it may have changed since, so the read goes on to the end whatever it is.
  constexpr std::size_t kPiece = 1 << 16;
  std::vector<std::uint8_t> data;
  if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error) data.reserve(size + kPiece);
  std::size_t filled = 0;
  for (;;) {
    data.resize(filled + kPiece);
    in.read(reinterpret_cast<char*>(data.data() + filled), kPiece);
    filled += static_cast<std::size_t>(in.gcount());
    // The file may have grown since its length was taken.
    if (filled > std::numeric_limits<std::uint32_t>::max()) {
      Note("cannot send " + Printable(path) + ": 4 GiB or more");
      return std::nullopt;
    }
    if (!in) break;
  }
  data.resize(filled);
  if (in.bad()) {
    Note("cannot read " + Printable(path));
    return std::nullopt;
  }
  return data;
}

struct MallocFree {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

int RunSend(const CliOptions& options) {
  const std::optional<std::vector<std::uint8_t>> data = ReadWholeFile(options.file);
  if (!data) return Verdict(Subject(Command::Send), Outcome::Failed);
  CSerialComm port;
  if (!OpenLine(port, options)) return Verdict(Subject(Command::Send), Outcome::Failed);

  Note("sending " + Printable(options.file) + " (" + std::to_string(data->size()) + " bytes) on " + NamedPort(options) +
       "; waiting up to 60 s for the receiver to start");
  bool sent = false;
  {
    ShownProgress progress(true, options.file);
    sent = port.XmodemSend(data->data(), static_cast<std::uint32_t>(data->size()), true);
  }
  port.Close();
  return Verdict(Subject(Command::Send), sent ? Outcome::Completed : Outcome::Failed);
}

int RunReceive(const CliOptions& options) {
  const std::string& path = options.file;
  std::error_code error;
  // A file already there is never replaced: receiving into it by mistake would lose it.
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
    Note("cannot receive into " + Printable(path) + ": it exists already (receive writes a new file only)");
    return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  // Made before the transfer, so that a folder that cannot be written fails at once; it is
  // removed on every way out that does not give it its name.
  platform::NewFile out;
  std::string why;
  if (!out.Create(path, why)) {
    Note("cannot create a file beside " + Printable(path) + ": " + Printable(why));
    return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  const StopCleanUp removeTheUnfinishedFile([&out] { out.Discard(); });
  // And when a second stop ends the process at once, before any clean-up of the program's.
  platform::LeftoverOnAbruptEnd unfinished(platform::WideToPath(platform::FileNameToWide(out.TemporaryPath())));

  CSerialComm port;
  if (!OpenLine(port, options)) return Verdict(Subject(Command::Receive), Outcome::Failed);
  Note("receiving into " + Printable(path) + " on " + NamedPort(options) + "; asking the sender to start");
  std::uint32_t dwSize = 0;
  std::unique_ptr<std::uint8_t, MallocFree> received;
  {
    ShownProgress progress(false, path);
    received.reset(port.XmodemReceive(&dwSize, true));
  }
  port.Close();
  if (!received) return Verdict(Subject(Command::Receive), Outcome::Failed);

  if (!out.Write(received.get(), dwSize, why)) {
    Note("cannot write " + Printable(out.TemporaryPath()) + ": " + Printable(why));
    return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  const std::string kept = "received " + std::to_string(dwSize) + " bytes, kept in " + Printable(out.TemporaryPath());
  // From here on the file is whole: named, or kept under its temporary name.
  unfinished.Release();
  switch (out.Name(why)) {
    case platform::NewFile::Naming::Done:
      break;
    case platform::NewFile::Naming::NameTaken:
      // Someone made a file of that name while the transfer ran: it stays, and so do the
      // bytes received.
      out.Keep();
      Note(kept + ": a file named " + Printable(path) + " appeared meanwhile and is left as it is");
      return Verdict(Subject(Command::Receive), Outcome::Failed);
    case platform::NewFile::Naming::Failed:
      out.Keep();
      Note(kept + ": cannot name it " + Printable(path) + ": " + Printable(why));
      return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  Note(std::to_string(dwSize) + " bytes written to " + Printable(path) + " (padding included)");
  return Verdict(Subject(Command::Receive), Outcome::Completed);
}

}  // namespace kestrel_cli
