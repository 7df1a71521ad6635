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
#include "tools/kestrel-cli/verdict.h"
#include "ui/DlgXmodemPrgrs.h"
#include "ui/resource_ids.h"

namespace kestrel_cli {
namespace {

using platform::StandardStream;

// The port open and set up as the update sets it up, or a note why not.
bool OpenLine(CSerialComm& port, const std::string& portName) {
  if (!port.Open(platform::CodePageToWide(portName))) {
    Note("cannot open " + portName + ": " + ExplainOpenFailure(portName, platform::LastOpenFailure()));
    return false;
  }
  if (!port.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE")) {
    Note(ExplainOpenFailure(portName, platform::OpenFailureInfo{}));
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
    Note("cannot send " + path + ": " + (std::filesystem::exists(path, error) ? "not a file" : "no such file"));
    return std::nullopt;
  }
  // A transfer counts its bytes in 32 bits: a longer file is refused before it is read.
  if (std::filesystem::file_size(path, error) > std::numeric_limits<std::uint32_t>::max() && !error) {
    Note("cannot send " + path + ": 4 GiB or more");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Note("cannot read " + path + ": " + SystemError(errno));
    return std::nullopt;
  }
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    Note("cannot read " + path);
    return std::nullopt;
  }
  // The file may have grown since its length was taken.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    Note("cannot send " + path + ": 4 GiB or more");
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
  if (!OpenLine(port, options.ports.front())) return Verdict(Subject(Command::Send), Outcome::Failed);

  Note("sending " + options.file + " (" + std::to_string(data->size()) + " bytes) on " + options.ports.front() +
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
    Note("cannot receive into " + path + ": it exists already (receive writes a new file only)");
    return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  // Made before the transfer, so that a folder that cannot be written fails at once; it is
  // removed on every way out that does not give it its name.
  platform::NewFile out;
  std::string why;
  if (!out.Create(path, why)) {
    Note("cannot create a file beside " + path + ": " + why);
    return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  const StopCleanUp removeTheUnfinishedFile([&out] { out.Discard(); });
  // And when a second stop ends the process at once, before any clean-up of the program's.
  platform::LeftoverOnAbruptEnd unfinished(platform::WideToPath(platform::FileNameToWide(out.TemporaryPath())));

  CSerialComm port;
  if (!OpenLine(port, options.ports.front())) return Verdict(Subject(Command::Receive), Outcome::Failed);
  Note("receiving into " + path + " on " + options.ports.front() + "; asking the sender to start");
  std::uint32_t dwSize = 0;
  std::unique_ptr<std::uint8_t, MallocFree> received;
  {
    ShownProgress progress(false, path);
    received.reset(port.XmodemReceive(&dwSize, true));
  }
  port.Close();
  if (!received) return Verdict(Subject(Command::Receive), Outcome::Failed);

  if (!out.Write(received.get(), dwSize, why)) {
    Note("cannot write " + out.TemporaryPath() + ": " + why);
    return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  const std::string kept = "received " + std::to_string(dwSize) + " bytes, kept in " + out.TemporaryPath();
  // From here on the file is whole: named, or kept under its temporary name.
  unfinished.Release();
  switch (out.Name(why)) {
    case platform::NewFile::Naming::Done:
      break;
    case platform::NewFile::Naming::NameTaken:
      // Someone made a file of that name while the transfer ran: it stays, and so do the
      // bytes received.
      out.Keep();
      Note(kept + ": a file named " + path + " appeared meanwhile and is left as it is");
      return Verdict(Subject(Command::Receive), Outcome::Failed);
    case platform::NewFile::Naming::Failed:
      out.Keep();
      Note(kept + ": cannot name it " + path + ": " + why);
      return Verdict(Subject(Command::Receive), Outcome::Failed);
  }
  Note(std::to_string(dwSize) + " bytes written to " + path + " (padding included)");
  return Verdict(Subject(Command::Receive), Outcome::Completed);
}

}  // namespace kestrel_cli
