// The installed operator, and the default user that stands in when there is none.
#include "platform/headless/operator.h"

namespace platform::headless {
namespace {

class DefaultUser final : public Operator {
public:
  int AnswerMessageBox(const MessageBoxRequest& request) override {
    return (request.style & 0x0Fu) == MB_OK ? IDOK : IDCANCEL;
  }
  std::optional<std::wstring> AnswerFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  void FileNameRefused(const std::wstring&, const std::wstring&) override {}
  void PlayModal(CDialog&) override {}
};

DefaultUser g_defaultUser;
Operator* g_operator = nullptr;

}  // namespace

Operator* SetOperator(Operator* pOperator) {
  Operator* previous = g_operator;
  g_operator = pOperator;
  return previous;
}

Operator& CurrentOperator() { return g_operator != nullptr ? *g_operator : g_defaultUser; }

}  // namespace platform::headless
