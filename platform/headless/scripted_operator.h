// An operator that plays a script, for tests: queued answers for message boxes and file
// dialogs, a queue of turns per dialog template for modal runs, and a record of what the
// user was shown.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/operator.h"

namespace platform::headless {

class ScriptedOperator : public Operator {
public:
  using ModalTurn = std::function<void(CDialog&)>;

  struct ShownBox {
    std::wstring text;
    std::wstring caption;
    UINT style;
    int answer;    // what the operator pressed
  };

  struct RefusedName {
    std::wstring name;
    std::wstring reason;
  };

  // Message boxes are answered in order; with nothing queued, OK.
  void QueueBoxAnswer(int answer) { m_boxAnswers.push_back(answer); }
  // File dialogs are answered in order; with nothing queued, Cancel.
  void QueueFileName(std::wstring name) { m_fileAnswers.emplace_back(std::move(name)); }
  void QueueFileCancel() { m_fileAnswers.emplace_back(std::nullopt); }
  // One turn is used per modal run of the template; with none queued the dialog is left to
  // close at once.
  void QueueModalTurn(UINT templateId, ModalTurn turn) { m_modalTurns[templateId].push_back(std::move(turn)); }

  const std::vector<ShownBox>& Boxes() const { return m_boxes; }
  // The boxes shown, as "CAPTION: text" lines.
  std::vector<std::wstring> BoxLines() const;
  const std::vector<FileDialogRequest>& FileRequests() const { return m_fileRequests; }
  const std::vector<RefusedName>& RefusedNames() const { return m_refused; }
  // The templates of the modal runs played, in order.
  const std::vector<UINT>& ModalRuns() const { return m_modalRuns; }

  int AnswerMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::wstring> AnswerFileDialog(const FileDialogRequest& request) override;
  void FileNameRefused(const std::wstring& name, const std::wstring& reason) override;
  void PlayModal(CDialog& dialog) override;

private:
  std::deque<int> m_boxAnswers;
  std::deque<std::optional<std::wstring>> m_fileAnswers;
  std::map<UINT, std::deque<ModalTurn>> m_modalTurns;
  std::vector<ShownBox> m_boxes;
  std::vector<FileDialogRequest> m_fileRequests;
  std::vector<RefusedName> m_refused;
  std::vector<UINT> m_modalRuns;
};

}  // namespace platform::headless
