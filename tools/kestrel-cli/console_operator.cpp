#include "tools/kestrel-cli/console_operator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "platform/comm.h"
#include "platform/headless/actions.h"
#include "platform/headless/inspect.h"
#include "platform/path.h"
#include "platform/stop_request_run.h"
#include "platform/text.h"
#include "tools/kestrel-cli/console_text.h"
#include "tools/kestrel-cli/open_failure_text.h"
#include "tools/kestrel-cli/verdict.h"
#include "ui/resource_ids.h"

namespace kestrel_cli {
namespace {

using namespace platform;
namespace headless = platform::headless;

// The program's words for a port that would not open or take its settings, and for a
// scanner that gave no version.
constexpr const wchar_t* kInvalidPort = L"Invalid port number.";
constexpr const wchar_t* kDeviceMissing =
    L"Device not exist or device power off.\n Please check cable connect, device!";
// The start of the version box; the rest of its text is the scanner's own reply.
constexpr std::wstring_view kVersionBoxStart = L"ZR3 Current Infomation \r\n OS Version : ";

// The text of a box as the console shows it: the program's own words exactly as it gives
// them (its line breaks included), and what the scanner sent escaped, so that a reply can
// neither move the cursor nor colour the terminal nor fake a line of ours.
std::string ShownText(const std::wstring& text) {
  if (!text.starts_with(kVersionBoxStart)) return WideToCodePage(text);
  return WideToCodePage(std::wstring(kVersionBoxStart)) + EscapedForConsole(text.substr(kVersionBoxStart.size()));
}

}  // namespace

bool IsYes(std::string answer) {
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  answer.erase(0, answer.find_first_not_of(" \t"));
  answer.erase(answer.find_last_not_of(" \t\r") + 1);
  return answer == "y" || answer == "yes";
}

ConsoleOperator::ConsoleOperator(Task task, Console console)
    : m_task(std::move(task)), m_console(std::move(console)) {}

void ConsoleOperator::Note(const std::string& text) { m_console.out << "kestrel-cli: " << text << std::endl; }

int ConsoleOperator::AnswerMessageBox(const headless::MessageBoxRequest& request) {
  if (m_console.beforeOutput) m_console.beforeOutput();
  m_boxes.push_back({request.caption, request.text});
  // The text exactly as the program gives it, its own line breaks included.
  m_console.out << WideToCodePage(request.caption) << ": " << ShownText(request.text) << std::endl;
  if (request.text == kInvalidPort) {
    m_bPortRefused = true;
    Note(ExplainOpenFailure(m_task.port, LastOpenFailure()));
  } else if (request.text == kDeviceMissing && !m_bPortRefused && BytesReceived() != m_qwReceivedAtPress) {
    // The version check got bytes back, only none that made a version: an empty reply, or
    // one too long for the program to take.
    Note("the scanner answered on " + m_task.port + ", but with nothing usable as a version");
  }
  if ((request.style & 0x0Fu) == MB_OKCANCEL) return AnswerQuestion();
  return IDOK;
}

int ConsoleOperator::AnswerQuestion() {
  if (m_task.confirmed) {
    Note("answered OK (--yes)");
    return IDOK;
  }
  if (!m_console.inputIsTerminal) {
    // Nobody can be asked: going on would rewrite the scanner without anyone's word.
    Note("no terminal to ask on: answered Cancel (--yes answers OK)");
    m_bDeclined = true;
    return IDCANCEL;
  }
  m_console.prompt << "OK to go on? [y/N] " << std::flush;
  std::string answer;
  bool bAnswered = false;
  {
    // Nothing reads the clock while the question waits for a line: a stop ends it there.
    const StopEndsAtOnce stopEndsTheQuestion({"\n", VerdictLine(m_console.subject, Outcome::Cancelled) + "\n", 0});
    bAnswered = static_cast<bool>(std::getline(m_console.in, answer));
  }
  if (bAnswered && IsYes(answer)) return IDOK;
  Note("answered Cancel");
  m_bDeclined = true;
  return IDCANCEL;
}

std::optional<std::wstring> ConsoleOperator::AnswerFileDialog(const headless::FileDialogRequest&) {
  // The file is given once; a name the dialog refused is not given again: then Cancel.
  if (m_bFileGiven || !m_task.file) return std::nullopt;
  m_bFileGiven = true;
  return FileNameToWide(*m_task.file);
}

void ConsoleOperator::FileNameRefused(const std::wstring& name, const std::wstring& reason) {
  if (m_console.beforeOutput) m_console.beforeOutput();
  std::string note = "the file dialog refused " + WideToFileName(name) + ": " + WideToCodePage(reason);
  if (!WideToPath(name).filename().has_extension()) {
    note += " (a name without extension gets .gtb added, as in the program's file dialog)";
  }
  Note(note);
}

void ConsoleOperator::PlayModal(CDialog& dialog) {
  // Only the main dialog is played, and only once; any other dialog is closed at once.
  if (dialog.TemplateId() != IDD_KESTREL_DIALOG || m_bMainDialogPlayed) return;
  m_bMainDialogPlayed = true;
  const HWND hDlg = dialog.m_hWnd;

  // The port is picked by what the list reads, as a person picks it.
  const std::vector<std::wstring> entries = headless::ComboEntries(headless::FindControl(hDlg, IDC_CMB_PORT));
  const auto entry = std::find(entries.begin(), entries.end(), CodePageToWide(m_task.port));
  if (entry == entries.end()) {
    Note(m_task.port + " is not in the port list");
  } else if (!headless::SelectComboEntry(hDlg, IDC_CMB_PORT, static_cast<int>(entry - entries.begin()))) {
    Note("could not pick " + m_task.port + " in the port list");
  } else {
    m_qwReceivedAtPress = BytesReceived();
    m_bButtonPressed = headless::ClickButton(hDlg, m_task.buttonId);
    if (!m_bButtonPressed) Note("could not press the button in the main dialog");
  }
  headless::ClickButton(hDlg, IDCANCEL);
}

bool ConsoleOperator::Showed(const std::wstring& caption, const std::optional<std::wstring>& text) const {
  return std::any_of(m_boxes.begin(), m_boxes.end(), [&](const ShownBox& box) {
    return box.caption == caption && (!text || box.text == *text);
  });
}

}  // namespace kestrel_cli
