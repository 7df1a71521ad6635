// Text fit of the left-aligned labels on Win32 (the rule: shared::RoomForLabel): the label's
// text measured in the label's own font, as the static control draws it.
#include "platform/toolkit_shared.h"
#include "platform/win32/window.h"

namespace platform::win32 {
namespace {

// The text's extent in the control's font: on one line, or broken at blanks to a width.
::SIZE TextExtent(::HWND control, const std::wstring& text, ::UINT format, int width) {
  ::HDC dc = ::GetDC(control);
  if (dc == nullptr) return ::SIZE{};
  const ::HGDIOBJ font = reinterpret_cast<::HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
  const ::HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  ::RECT rect{0, 0, width, 0};
  const bool noPrefix = (::GetWindowLongPtrW(control, GWL_STYLE) & SS_NOPREFIX) != 0;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              format | DT_CALCRECT | (noPrefix ? DT_NOPREFIX : 0));
  if (previous != nullptr) ::SelectObject(dc, previous);
  ::ReleaseDC(control, dc);
  return ::SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

::SIZE DialogUnitsToPixels(::HWND dialog, int cx, int cy) {
  ::RECT rect{0, 0, cx, cy};
  ::MapDialogRect(dialog, &rect);
  return ::SIZE{rect.right, rect.bottom};
}

}  // namespace

void FitLabel(::HWND control, const DialogTemplate& dialogTemplate, std::size_t index) {
  const std::optional<shared::LabelRoom> room = shared::RoomForLabel(dialogTemplate, index);
  if (!room || control == nullptr) return;
  const ::HWND dialog = ::GetParent(control);
  const ControlTemplate& label = dialogTemplate.controls[index];
  wchar_t buffer[512] = {};
  ::GetWindowTextW(control, buffer, 512);
  const std::wstring text = buffer;
  const ::SIZE templateSize = DialogUnitsToPixels(dialog, label.cx, label.cy);
  const ::SIZE roomSize = DialogUnitsToPixels(dialog, room->cx, room->cy);
  const ::SIZE oneLine = TextExtent(control, text, DT_SINGLELINE, 0);
  const shared::PixelSize size = shared::FittedLabelSize(
      {static_cast<int>(templateSize.cx), static_cast<int>(templateSize.cy)},
      {static_cast<int>(roomSize.cx), static_cast<int>(roomSize.cy)},
      {static_cast<int>(oneLine.cx), static_cast<int>(oneLine.cy)},
      [&](int width) { return static_cast<int>(TextExtent(control, text, DT_WORDBREAK, width).cy); });
  ::SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FitTemplateLabels(::HWND dialog, const DialogTemplate& dialogTemplate) {
  // The dialog manager makes the controls in the template's order, each after the last.
  std::size_t index = 0;
  for (::HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr && index < dialogTemplate.controls.size();
       child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
    FitLabel(child, dialogTemplate, index);
  }
}

void FitLabelToItsText(::HWND control) {
  const ::HWND dialog = ::GetParent(control);
  const auto* owner = dynamic_cast<const CDialog*>(ObjectOf(dialog));
  if (owner == nullptr || (::GetWindowLongPtrW(control, GWL_STYLE) & WS_CHILD) == 0) return;
  // Labels without an id of their own keep the text of their template.
  const int id = ::GetDlgCtrlID(control);
  std::size_t index = 0;
  if (id == IDC_STATIC || shared::TemplateControl(owner->TemplateId(), id, &index) == nullptr) return;
  if (const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(owner->TemplateId()))) {
    FitLabel(control, *dialogTemplate, index);
  }
}

}  // namespace platform::win32
