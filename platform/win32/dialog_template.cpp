// The program's dialog tables as extended dialog templates (DLGTEMPLATEEX with its
// DLGITEMTEMPLATEEX entries), so that the system's dialog manager lays the dialogs out in
// dialog units of the template's own font, as it does with a compiled resource.
#include "platform/win32/dialog_template.h"

#include <cwchar>

namespace platform::win32 {
namespace {

// The predefined window classes a template may name by number.
constexpr ::WORD kButtonClass = 0x0080;
constexpr ::WORD kEditClass = 0x0081;
constexpr ::WORD kStaticClass = 0x0082;
constexpr ::WORD kComboBoxClass = 0x0085;

// Collects the template as 16-bit words, append only. The format stores no offsets, so one word
// too many or too few shifts everything the dialog manager reads after it.
class TemplateWriter {
public:
  void Word(::WORD value) { m_words.push_back(value); }
  // Low word first, the order a DWORD has in memory here: 0x00010002 goes out as 0x0002, 0x0001.
  void DoubleWord(::DWORD value) {
    Word(static_cast<::WORD>(value & 0xFFFFu));
    Word(static_cast<::WORD>(value >> 16));
  }
  // A negative value keeps its two's complement bits, so -1 becomes 0xFFFF; bits above the low 16
  // are dropped.
  void Short(int value) { Word(static_cast<::WORD>(static_cast<short>(value))); }
  // Null text is written like empty text, as the lone terminating zero, so the field is still
  // present.
  void Text(const wchar_t* text) {
    for (const wchar_t* p = text != nullptr ? text : L""; *p != L'\0'; ++p) Word(static_cast<::WORD>(*p));
    Word(0);
  }
  // The leading 0xFFFF tells the dialog manager that a number follows where a string could stand.
  void Ordinal(::WORD value) {
    Word(0xFFFF);
    Word(value);
  }
  // Each item starts on a DWORD boundary.
  void AlignToDoubleWord() {
    // Two words make a DWORD, so an odd count needs one zero word: 33 words (66 bytes) become 34
    // (68). This counts from the buffer's start, which must itself be aligned.
    if (m_words.size() % 2 != 0) Word(0);
  }
  // Leaves the writer without its words, so this is the last call on it.
  std::vector<::WORD> Take() { return std::move(m_words); }

private:
  std::vector<::WORD> m_words;
};

::DWORD CommonControlStyle(std::uint32_t style) {
  ::DWORD native = WS_CHILD;
  // The one inverted setting: a style of 0 gives a visible child.
  if ((style & CS_HIDDEN) == 0) native |= WS_VISIBLE;
  if ((style & CS_DISABLED) != 0) native |= WS_DISABLED;
  if ((style & CS_BORDER) != 0) native |= WS_BORDER;
  if ((style & CS_VSCROLL) != 0) native |= WS_VSCROLL;
  if ((style & CS_TABSTOP) != 0) native |= WS_TABSTOP;
  if ((style & CS_GROUP) != 0) native |= WS_GROUP;
  return native;
}

// The progress bar goes by name because it has no predefined number; its class must be registered
// before the dialog is created, or creation fails.
void WriteClass(TemplateWriter& writer, ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
      writer.Ordinal(kButtonClass);
      return;
    case ControlKind::Edit:
      writer.Ordinal(kEditClass);
      return;
    case ControlKind::DropListCombo:
      writer.Ordinal(kComboBoxClass);
      return;
    case ControlKind::Progress:
      writer.Text(PROGRESS_CLASSW);
      return;
    case ControlKind::LabelLeft:
    case ControlKind::LabelCentre:
    case ControlKind::GreyRect:
    case ControlKind::Icon:
      writer.Ordinal(kStaticClass);
      return;
  }
  // A kind the switch does not name still gets a class, since the text that follows must stay in
  // its place.
  writer.Ordinal(kStaticClass);
}

}  // namespace

::DWORD NativeDialogStyle(std::uint32_t style) {
  ::DWORD native = WS_POPUP | DS_SETFONT;
  if ((style & DS_VISIBLE) != 0) native |= WS_VISIBLE;
  if ((style & DS_CAPTION) != 0) native |= WS_CAPTION;
  if ((style & DS_SYSMENU) != 0) native |= WS_SYSMENU;
  if ((style & DS_SIZING) != 0) native |= WS_THICKFRAME;
  if ((style & DS_MODALFRAME) != 0) native |= DS_MODALFRAME;
  if ((style & DS_CENTRE) != 0) native |= DS_CENTER;
  if ((style & DS_MINIMIZEBOX) != 0) native |= WS_MINIMIZEBOX;
  if ((style & DS_MAXIMIZEBOX) != 0) native |= WS_MAXIMIZEBOX;
  return native;
}

::DWORD NativeDialogExStyle(std::uint32_t style) {
  return (style & DS_APPWINDOW) != 0 ? WS_EX_APPWINDOW : 0;
}

::DWORD NativeControlStyle(const ControlTemplate& control) {
  ::DWORD native = CommonControlStyle(control.style);
  // The low style bits depend on the window class: 1 is BS_DEFPUSHBUTTON on a button but SS_CENTER
  // on a static. Each kind here must therefore agree with the class WriteClass gives it.
  switch (control.kind) {
    case ControlKind::PushButton:
      return native | BS_PUSHBUTTON;
    case ControlKind::DefPushButton:
      return native | BS_DEFPUSHBUTTON;
    case ControlKind::LabelLeft:
      return native | SS_LEFT | ((control.style & CS_NOPREFIX) != 0 ? SS_NOPREFIX : 0);
    case ControlKind::LabelCentre:
      return native | SS_CENTER | ((control.style & CS_NOPREFIX) != 0 ? SS_NOPREFIX : 0);
    case ControlKind::DropListCombo:
      return native | CBS_DROPDOWNLIST | ((control.style & CS_SORTED) != 0 ? CBS_SORT : 0);
    case ControlKind::Edit:
      return native | ES_LEFT | ((control.style & CS_READONLY) != 0 ? ES_READONLY : 0) |
             ((control.style & CS_HSCROLL) != 0 ? ES_AUTOHSCROLL : 0);
    case ControlKind::GreyRect:
      return native | SS_GRAYRECT;
    case ControlKind::Progress:
      return native;
    case ControlKind::Icon:
      return native | SS_ICON;
  }
  return native;
}

std::vector<::WORD> BuildDialogTemplate(const DialogTemplate& dialogTemplate) {
  TemplateWriter writer;
  writer.Word(1);        // dlgVer
  writer.Word(0xFFFF);   // signature: the extended format
  writer.DoubleWord(0);  // helpID
  writer.DoubleWord(NativeDialogExStyle(dialogTemplate.style));
  writer.DoubleWord(NativeDialogStyle(dialogTemplate.style));
  // The dialog manager reads this many items, so it must match what the loop below writes.
  writer.Word(static_cast<::WORD>(dialogTemplate.controls.size()));
  writer.Short(0);
  writer.Short(0);
  writer.Short(dialogTemplate.cx);
  writer.Short(dialogTemplate.cy);
  writer.Word(0);  // no menu
  writer.Word(0);  // the dialog manager's own window class
  writer.Text(dialogTemplate.caption);
  // DS_SETFONT: the font the dialog units are measured in.
  writer.Word(static_cast<::WORD>(dialogTemplate.font.pointSize));
  // NativeDialogStyle sets DS_SETFONT for every dialog, which is why the font fields are written
  // unconditionally.
  writer.Word(static_cast<::WORD>(dialogTemplate.font.weight));
  // Two byte fields in one word, italic low and charset high: italic with charset 204 gives
  // 0xCC01.
  writer.Word(static_cast<::WORD>((dialogTemplate.font.italic ? 1 : 0) | ((dialogTemplate.font.charset & 0xFF) << 8)));
  writer.Text(dialogTemplate.font.face != nullptr ? dialogTemplate.font.face : L"MS Shell Dlg");

  // Table order becomes creation order, which sets the tab order and lets FitTemplateLabels pair
  // the nth child with the nth entry.
  for (const ControlTemplate& control : dialogTemplate.controls) {
    writer.AlignToDoubleWord();
    writer.DoubleWord(0);  // helpID
    writer.DoubleWord(0);  // exStyle
    writer.DoubleWord(NativeControlStyle(control));
    writer.Short(control.x);
    writer.Short(control.y);
    writer.Short(control.cx);
    writer.Short(control.cy);
    writer.DoubleWord(static_cast<::DWORD>(control.id));
    WriteClass(writer, control.kind);
    if (control.kind == ControlKind::Icon) {
      // With SS_ICON the title field names a resource, looked up in the module passed at creation,
      // so control.text is not used.
      writer.Ordinal(static_cast<::WORD>(control.iconId));  // the icon resource it shows
    } else {
      writer.Text(control.text);
    }
    writer.Word(0);  // no creation data
  }
  return writer.Take();
}

}  // namespace platform::win32
