// Message boxes on the headless backend: the operator reads the box and presses a button.
#include "platform/headless/operator.h"

namespace platform {
namespace {

// The box's buttons decide what an answer can be; anything else is the box being closed.
int AnswerTheBoxAllows(UINT style, int answer) {
  switch (style & 0x0Fu) {
    case MB_OK:
      return IDOK;
    case MB_OKCANCEL:
      return answer == IDOK ? IDOK : IDCANCEL;
    default:
      return answer;
  }
}

}  // namespace

int CWnd::MessageBox(const std::wstring& text, const std::wstring& caption, UINT nType) {
  headless::MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.style = nType;
  request.owner = IsWindow(m_hWnd) ? m_hWnd : nullptr;
  return AnswerTheBoxAllows(nType, headless::CurrentOperator().AnswerMessageBox(request));
}

}  // namespace platform
