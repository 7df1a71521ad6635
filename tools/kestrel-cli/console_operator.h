// The user of the program on the command line. It plays the main dialog as a person would
// with the mouse (picks the port in the port list, presses one button, then Cancel), prints
// every message box as "CAPTION: text", asks the confirmation on the terminal, and answers
// the file dialog with the file named on the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/operator.h"

namespace kestrel_cli {

// Whether an answer typed to "OK to go on? [y/N]" is a yes ("y" or "yes", any case).
bool IsYes(std::string answer);

class ConsoleOperator : public platform::headless::Operator {
public:
  struct Task {
    std::string port;                 // the port list entry to pick, "COM4"
    std::string named;                // the port as the user named it (a device path); empty: port
    int buttonId = 0;                 // the main dialog's button to press
    std::optional<std::string> file;  // the answer to the file dialog; none: Cancel
    bool confirmed = false;           // --yes: OK to the confirmation, without asking
  };

  struct Console {
    std::ostream& out;                   // message boxes and the tool's own notes
    std::ostream& prompt;                // the question, when one is asked
    std::istream& in;                    // the answer
    bool inputIsTerminal = false;        // whether a person can answer at all
    std::function<void()> beforeOutput;  // ends a progress line left open
    std::string subject;                 // what the final line speaks of: "update"
  };

  struct ShownBox {
    std::wstring caption;
    std::wstring text;
  };

  ConsoleOperator(Task task, Console console);

  int AnswerMessageBox(const platform::headless::MessageBoxRequest& request) override;
  std::optional<std::wstring> AnswerFileDialog(const platform::headless::FileDialogRequest& request) override;
  void FileNameRefused(const std::wstring& name, const std::wstring& reason) override;
  void PlayModal(platform::CDialog& dialog) override;

  // Whether the program showed a box with this caption (and, when given, this text).
  bool Showed(const std::wstring& caption, const std::optional<std::wstring>& text = std::nullopt) const;
  // Every box the program showed, in order.
  const std::vector<ShownBox>& Boxes() const { return m_boxes; }
  // Whether the task's button was pressed in the main dialog.
  bool ButtonPressed() const { return m_bButtonPressed; }
  // Whether the confirmation was answered with Cancel.
  bool Declined() const { return m_bDeclined; }

private:
  int AnswerQuestion();
  void Note(const std::string& text);

  Task m_task;
  Console m_console;
  std::vector<ShownBox> m_boxes;
  bool m_bMainDialogPlayed = false;
  bool m_bButtonPressed = false;
  bool m_bDeclined = false;
  bool m_bFileGiven = false;
  std::uint64_t m_qwReceivedAtPress = 0;  // the port's bytes received when the button was pressed
  bool m_bPortRefused = false;            // "Invalid port number." was shown
};

}  // namespace kestrel_cli
