// The user of the headless backend. Where a real backend waits for a person, this one asks
// the installed operator: to answer a message box, to answer the file-open dialog, and to
// take its turn while a modal dialog runs (acting on the live dialog through actions.h).
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit.h"

namespace platform::headless {

struct MessageBoxRequest {
  std::wstring text;
  std::wstring caption;
  UINT style = MB_OK;
  HWND owner = nullptr;
};

struct FileDialogRequest {
  std::wstring defaultExtension;
  std::wstring filter;          // "Name|*.ext||" as the program gives it
  std::wstring initialFolder;   // empty: the current folder
  std::wstring initialName;
  DWORD flags = 0;
  HWND owner = nullptr;
};

class Operator {
public:
  virtual ~Operator() = default;

  // The button pressed. An answer the box has no button for counts as closing the box
  // (IDOK for an OK box, IDCANCEL for an OK / Cancel box).
  virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;

  // A file name, as typed, or nothing to cancel. The dialog asks again after a refusal.
  virtual std::optional<std::wstring> AnswerFileDialog(const FileDialogRequest& request) = 0;
  // The dialog refused a name (it does not exist, it is a folder, ...).
  virtual void FileNameRefused(const std::wstring& name, const std::wstring& reason) = 0;

  // The user's turn while a modal dialog runs. If the dialog is still open when this
  // returns, the backend closes it as by its close box.
  virtual void PlayModal(CDialog& dialog) = 0;
};

// Installs an operator (null: the default user). Returns the one it replaces.
Operator* SetOperator(Operator* pOperator);
// The installed operator, or the default user: it presses OK in an OK box and Cancel in any
// other, cancels file dialogs and closes modal dialogs at once.
Operator& CurrentOperator();

// Installs an operator for the life of a scope.
class ScopedOperator {
public:
  explicit ScopedOperator(Operator& op) : m_previous(SetOperator(&op)) {}
  ~ScopedOperator() { SetOperator(m_previous); }
  ScopedOperator(const ScopedOperator&) = delete;
  ScopedOperator& operator=(const ScopedOperator&) = delete;

private:
  Operator* m_previous;
};

}  // namespace platform::headless
