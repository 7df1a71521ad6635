#include "tools/kestrel-cli/console_operator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/comm.h"
#include "platform/headless/actions.h"
#include "platform/headless/inspect.h"
#include "platform/text.h"
#include "tools/kestrel-cli/open_failure_text.h"
#include "ui/resource_ids.h"

namespace kestrel_cli {
namespace {

using namespace platform;
namespace headless = platform::headless;

// The program's words for a port that would not open or take its settings.
constexpr const wchar_t* kInvalidPort = L"Invalid port number.";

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
  m_console.out << WideToCodePage(request.caption) << ": " << WideToCodePage(request.text) << std::endl;
  if (request.text == kInvalidPort) Note(ExplainOpenFailure(m_task.port, LastOpenFailure()));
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
  if (std::getline(m_console.in, answer) && IsYes(answer)) return IDOK;
  Note("answered Cancel");
  m_bDeclined = true;
  return IDCANCEL;
}

std::optional<std::wstring> ConsoleOperator::AnswerFileDialog(const headless::FileDialogRequest&) {
  // The file is given once; a name the dialog refused is not given again: then Cancel.
  if (m_bFileGiven || !m_task.file) return std::nullopt;
  m_bFileGiven = true;
  return CodePageToWide(*m_task.file);
}

void ConsoleOperator::FileNameRefused(const std::wstring& name, const std::wstring& reason) {
  if (m_console.beforeOutput) m_console.beforeOutput();
  std::string note = "the file dialog refused " + WideToCodePage(name) + ": " + WideToCodePage(reason);
  if (!std::filesystem::path(name).filename().has_extension()) {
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
