// The scripted operator's answers and records.
#include "platform/headless/scripted_operator.h"

namespace platform::headless {

// Answers are used up in order, and once they run out each further box is answered with IDOK.
int ScriptedOperator::AnswerMessageBox(const MessageBoxRequest& request) {
  int answer = IDOK;
  if (!m_boxAnswers.empty()) {
    answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
  }
  // This records the scripted answer, before CWnd::MessageBox fits it to the buttons: IDNO for an
  // OK / Cancel box is kept here as IDNO, though the program receives IDCANCEL.
  m_boxes.push_back({request.text, request.caption, request.style, answer});
  return answer;
}

std::optional<std::wstring> ScriptedOperator::AnswerFileDialog(const FileDialogRequest& request) {
  m_fileRequests.push_back(request);
  // Running out of names cancels the dialog. A refused name makes the dialog ask again, so each
  // retry uses up another answer and records another request.
  if (m_fileAnswers.empty()) return std::nullopt;
  std::optional<std::wstring> answer = std::move(m_fileAnswers.front());
  m_fileAnswers.pop_front();
  return answer;
}

void ScriptedOperator::FileNameRefused(const std::wstring& name, const std::wstring& reason) {
  m_refused.push_back({name, reason});
}

void ScriptedOperator::PlayModal(CDialog& dialog) {
  // Recorded before looking for a turn, so runs without one are listed too; CDialog::DoModal then
  // closes the dialog.
  m_modalRuns.push_back(dialog.TemplateId());
  auto turns = m_modalTurns.find(dialog.TemplateId());
  if (turns == m_modalTurns.end() || turns->second.empty()) return;
  // Taken off the queue before it runs: the turn may start another run of the same template.
  ModalTurn turn = std::move(turns->second.front());
  turns->second.pop_front();
  turn(dialog);
}

std::vector<std::wstring> ScriptedOperator::BoxLines() const {
  std::vector<std::wstring> lines;
  for (const ShownBox& box : m_boxes) lines.push_back(box.caption + L": " + box.text);
  return lines;
}

}  // namespace platform::headless
