// Dialogs on wx: a wxDialog per template, its controls placed by the template's dialog units
// converted with the dialog's own font, and the native events turned into the toolkit's
// messages (a click is WM_COMMAND / BN_CLICKED, Enter and Escape are WM_KEYDOWN, the close
// box is WM_SYSCOMMAND / SC_CLOSE), each routed as the loop that took it routes input
// (RouteTaken).
//
// GTK gives applications no window menu: the items the program adds to it appear in the
// dialog's context menu instead, and F1 chooses the first item the program added.
#include "platform/wx/dialog_window.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/fontenum.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/wx/icons.h"
#include "platform/wx/message_queue.h"
#include "platform/toolkit_shared.h"

namespace platform::wxbackend {
namespace {

// The height, in dialog units, that a closed drop-down list, a button or an edit field has in
// the templates; GTK's own controls are taller, and are centred on this height instead.
constexpr int kNominalControlHeight = 14;

// The face the templates ask for where the system has it, else the system's UI face; the
// size, weight and slant always as the template says.
wxFont DialogFontFor(const DialogFont& font) {
  wxFont result = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  if (font.face != nullptr && wxFontEnumerator::IsValidFacename(font.face)) result.SetFaceName(font.face);
  if (font.pointSize > 0) result.SetPointSize(font.pointSize);
  result.SetWeight(font.weight >= 700 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  result.SetStyle(font.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
  return result;
}

long NativeDialogStyle(std::uint32_t style, bool owned) {
  long native = 0;
  if ((style & DS_CAPTION) != 0) native |= wxCAPTION;
  // Without a window menu there is no close box either: only the program closes the dialog.
  if ((style & DS_SYSMENU) != 0) native |= wxSYSTEM_MENU | wxCLOSE_BOX;
  if ((style & DS_SIZING) != 0) native |= wxRESIZE_BORDER;
  if ((style & DS_MINIMIZEBOX) != 0) native |= wxMINIMIZE_BOX;
  if ((style & DS_MAXIMIZEBOX) != 0) native |= wxMAXIMIZE_BOX;
  if (!owned) native |= wxDIALOG_NO_PARENT;
  return native;
}

LRESULT Deliver(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RouteTaken(MSG{hWnd, message, wParam, lParam});
}

// The window of ours that has the keyboard focus inside a dialog, else the dialog.
HWND KeyTarget(HWND dialog) {
  for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent()) {
    if (HWND hWnd = HandleOf(focus)) return GetParent(hWnd) == dialog || hWnd == dialog ? hWnd : dialog;
    if (focus->IsTopLevel()) break;
  }
  return dialog;
}

// The command of the first item the program added to the window's menu (the window's own
// items are system commands, 0xF000 and up); 0 when it added none.
UINT_PTR FirstProgramCommand(const BackendWindow& window) {
  for (const MenuItem& item : window.systemMenu) {
    if ((item.flags & MF_SEPARATOR) == 0 && item.id < 0xF000) return item.id;
  }
  return 0;
}

class TemplateDialog : public wxDialog {
public:
  TemplateDialog(wxWindow* owner, const DialogTemplate& dialogTemplate)
      : wxDialog(owner, wxID_ANY, wxString(dialogTemplate.caption != nullptr ? dialogTemplate.caption : L""),
                 wxDefaultPosition, wxDefaultSize, NativeDialogStyle(dialogTemplate.style, owner != nullptr)) {
    // The toolkit's routing decides what Enter and Escape do, not wx's dialog.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
    // With no sizer this keeps wx from stretching a lone control over the whole dialog.
    SetAutoLayout(true);
    Bind(wxEVT_CHAR_HOOK, &TemplateDialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &TemplateDialog::OnCloseWindow, this);
    Bind(wxEVT_CONTEXT_MENU, &TemplateDialog::OnContextMenu, this);
  }

  HWND m_handle = nullptr;

private:
  void OnCharHook(wxKeyEvent& event) {
    BackendWindow* self = LiveWindow(m_handle);
    if (self == nullptr) return;
    const int key = event.GetKeyCode();
    const bool plain = !event.HasAnyModifiers();
    if (plain && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
      Deliver(KeyTarget(m_handle), WM_KEYDOWN, VK_RETURN, 0);
      return;  // used up, whatever the dialog did with it
    }
    if (plain && key == WXK_ESCAPE) {
      Deliver(KeyTarget(m_handle), WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    }
    const UINT_PTR programCommand = FirstProgramCommand(*self);
    if (plain && key == WXK_F1 && programCommand != 0) {
      if (self->native->IsEnabled()) Deliver(m_handle, WM_SYSCOMMAND, programCommand, 0);
      return;
    }
    event.Skip();
  }

  void OnCloseWindow(wxCloseEvent& event) {
    // The program decides: the close box (or Alt+F4) is a system command, as on Windows, and
    // the toolkit's routing leaves a dialog without a system menu as it is.
    if (event.CanVeto()) event.Veto();
    BackendWindow* self = LiveWindow(m_handle);
    if (self != nullptr && self->native->IsEnabled()) Deliver(m_handle, WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  void OnContextMenu(wxContextMenuEvent&) {
    BackendWindow* self = LiveWindow(m_handle);
    if (self == nullptr || !self->hasSystemMenu || !self->native->IsEnabled()) return;
    wxMenu menu;
    bool separatorDue = false;
    for (const MenuItem& item : self->systemMenu) {
      if ((item.flags & MF_SEPARATOR) != 0) {
        separatorDue = menu.GetMenuItemCount() > 0;
        continue;
      }
      if (separatorDue) menu.AppendSeparator();
      separatorDue = false;
      menu.Append(static_cast<int>(item.id), wxString(item.text));
    }
    if (menu.GetMenuItemCount() == 0) return;
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen != wxID_NONE && LiveWindow(m_handle) != nullptr) {
      Deliver(m_handle, WM_SYSCOMMAND, static_cast<WPARAM>(chosen), 0);
    }
  }
};

wxWindow* MakeNativeControl(wxWindow* parent, const ControlTemplate& control) {
  const wxString text(control.text != nullptr ? control.text : L"");
  switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = new wxButton(parent, wxID_ANY, text);
      if (control.kind == ControlKind::DefPushButton) button->SetDefault();
      return button;
    }
    case ControlKind::LabelLeft:
    case ControlKind::LabelCentre: {
      const long align = control.kind == ControlKind::LabelCentre ? wxALIGN_CENTRE_HORIZONTAL : wxALIGN_LEFT;
      auto* label = new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                     align | wxST_NO_AUTORESIZE);
      if ((control.style & CS_NOPREFIX) != 0) {
        label->SetLabelText(text);
      } else {
        label->SetLabel(text);
      }
      return label;
    }
    case ControlKind::DropListCombo:
      return new wxChoice(parent, wxID_ANY);
    case ControlKind::Edit: {
      const long style = (control.style & CS_READONLY) != 0 ? wxTE_READONLY : 0;
      return new wxTextCtrl(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    }
    case ControlKind::GreyRect: {
      auto* rect = new wxWindow(parent, wxID_ANY);
      rect->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
      return rect;
    }
    case ControlKind::Progress:
      return new wxGauge(parent, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    case ControlKind::Icon: {
      wxBitmap bitmap;
      if (const IconObject* icon = LoadIconResource(control.iconId)) bitmap = icon->bundle.GetIcon(wxSize(32, 32));
      return new wxStaticBitmap(parent, wxID_ANY, bitmap);
    }
  }
  return nullptr;
}

bool TakesNaturalHeight(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton || kind == ControlKind::Edit ||
         kind == ControlKind::DropListCombo;
}

// The control's place in pixels: the template's, except that a control GTK makes taller
// than the template allows keeps its natural height, centred on the template's.
wxRect PlaceOf(wxWindow* dialog, wxWindow* native, const ControlTemplate& control) {
  const wxPoint origin = dialog->ConvertDialogToPixels(wxPoint(control.x, control.y));
  const int templateHeight = control.kind == ControlKind::DropListCombo ? kNominalControlHeight : control.cy;
  const wxSize size = dialog->ConvertDialogToPixels(wxSize(control.cx, templateHeight));
  wxRect place(origin, size);
  if (TakesNaturalHeight(control.kind)) {
    const int natural = native->GetBestSize().GetHeight();
    if (natural > place.height) {
      place.y -= (natural - place.height) / 2;
      place.height = natural;
    }
  }
  return place;
}

void BindControlEvents(HWND dialog, HWND control, wxWindow* native, ControlKind kind, int id) {
  const WPARAM clicked = MakeWParam(static_cast<unsigned>(id), BN_CLICKED);
  const WPARAM changed = MakeWParam(static_cast<unsigned>(id), CBN_SELCHANGE);
  const LPARAM from = reinterpret_cast<LPARAM>(control);
  if (kind == ControlKind::PushButton || kind == ControlKind::DefPushButton) {
    native->Bind(wxEVT_BUTTON, [dialog, control, clicked, from](wxCommandEvent&) {
      if (LiveWindow(control) != nullptr) Deliver(dialog, WM_COMMAND, clicked, from);
    });
  } else if (kind == ControlKind::DropListCombo) {
    native->Bind(wxEVT_CHOICE, [dialog, control, changed, from](wxCommandEvent&) {
      if (LiveWindow(control) != nullptr) Deliver(dialog, WM_COMMAND, changed, from);
    });
  }
}

HWND AddControl(HWND dialog, wxWindow* native, ControlKind kind, int id, std::uint32_t style) {
  HWND hControl = RegisterWindow(BackendWindow::Kind::Control, native, dialog);
  BackendWindow& control = *LiveWindow(hControl);
  control.control = kind;
  control.id = id;
  control.style = style;
  BindControlEvents(dialog, hControl, native, kind, id);
  if (kind == ControlKind::Progress) ShowProgress(control);
  return hControl;
}

}  // namespace

HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner) {
  BackendWindow* ownerWindow = LiveWindow(owner);
  auto* dialog = new TemplateDialog(ownerWindow != nullptr ? ownerWindow->native : nullptr, dialogTemplate);
  // The font first: dialog units are measured in it.
  dialog->SetFont(DialogFontFor(dialogTemplate.font));
  dialog->SetClientSize(dialog->ConvertDialogToPixels(wxSize(dialogTemplate.cx, dialogTemplate.cy)));

  HWND hDialog = RegisterWindow(BackendWindow::Kind::Dialog, dialog, ownerWindow != nullptr ? owner : nullptr);
  BackendWindow& dialogWindow = *LiveWindow(hDialog);
  dialogWindow.id = dialogTemplate.id;
  dialogWindow.style = dialogTemplate.style;
  dialogWindow.hasSystemMenu = (dialogTemplate.style & DS_SYSMENU) != 0;
  dialog->m_handle = hDialog;

  for (std::size_t index = 0; index < dialogTemplate.controls.size(); ++index) {
    const ControlTemplate& control = dialogTemplate.controls[index];
    wxWindow* native = MakeNativeControl(dialog, control);
    if (native == nullptr) continue;
    native->SetSize(PlaceOf(dialog, native, control));
    if ((control.style & CS_HIDDEN) != 0) native->Hide();
    if ((control.style & CS_DISABLED) != 0) native->Disable();
    HWND hControl = AddControl(hDialog, native, control.kind, control.id, control.style);
    FitLabel(*LiveWindow(hControl), dialogTemplate, index);
  }

  // Where the system's dialog manager puts it; the toolkit may centre it after its
  // initialisation (records::InitialiseAndPlace).
  RECT ownerClient{};
  if (ownerWindow != nullptr) {
    const wxPoint origin = ownerWindow->native->ClientToScreen(wxPoint(0, 0));
    ownerClient = RECT{origin.x, origin.y, 0, 0};
  }
  const wxSize size = dialog->GetSize();
  const CRect place = shared::PlaceAtCreation(dialogTemplate.style, size.GetWidth(), size.GetHeight(), ownerClient,
                                              ownerWindow != nullptr, records::WorkArea(ownerWindow != nullptr ? owner : hDialog));
  dialog->Move(static_cast<int>(place.left), static_cast<int>(place.top));
  return hDialog;
}

HWND CreateControlWindow(HWND dialog, ControlKind kind, int id, const wxRect& pixels, bool visible) {
  BackendWindow* dialogWindow = LiveWindow(dialog);
  if (dialogWindow == nullptr) return nullptr;
  const ControlTemplate control{kind, id, L"", 0, 0, 0, 0, CS_NONE};
  wxWindow* native = MakeNativeControl(dialogWindow->native, control);
  if (native == nullptr) return nullptr;
  native->SetSize(pixels);
  if (!visible) native->Hide();
  return AddControl(dialog, native, kind, id, CS_NONE);
}

void FitLabel(const BackendWindow& label, const DialogTemplate& dialogTemplate, std::size_t index) {
  auto* text = dynamic_cast<wxStaticText*>(label.native);
  const std::optional<shared::LabelRoom> room = shared::RoomForLabel(dialogTemplate, index);
  if (text == nullptr || !room || text->GetParent() == nullptr) return;
  wxWindow* dialog = text->GetParent();
  const ControlTemplate& control = dialogTemplate.controls[index];
  // Measured as shown: without the mnemonic marks, in the label's own font.
  const wxString shown = text->GetLabelText();
  const wxSize templateSize = dialog->ConvertDialogToPixels(wxSize(control.cx, control.cy));
  const wxSize roomSize = dialog->ConvertDialogToPixels(wxSize(room->cx, room->cy));
  const wxSize oneLine = text->GetTextExtent(shown);
  const shared::PixelSize size = shared::FittedLabelSize(
      {templateSize.x, templateSize.y}, {roomSize.x, roomSize.y}, {oneLine.x, oneLine.y}, [&](int width) {
        // Broken at blanks to that width, as the label then shows it.
        text->Wrap(width);
        wxClientDC dc(text);
        dc.SetFont(text->GetFont());
        return dc.GetMultiLineTextExtent(text->GetLabelText()).y;
      });
  text->SetSize(size.cx, size.cy);
}

void FitLabelToItsText(const BackendWindow& label) {
  const BackendWindow* dialog = LiveWindow(label.parent);
  if (dialog == nullptr || label.kind != BackendWindow::Kind::Control || label.id == IDC_STATIC) return;
  std::size_t index = 0;
  if (shared::TemplateControl(static_cast<UINT>(dialog->id), label.id, &index) == nullptr) return;
  if (const DialogTemplate* dialogTemplate = FindDialogTemplate(dialog->id)) FitLabel(label, *dialogTemplate, index);
}

void ShowProgress(const BackendWindow& bar) {
  auto* gauge = dynamic_cast<wxGauge*>(bar.native);
  if (gauge == nullptr) return;
  // wx's gauge counts from zero: the bar shows the position's share of the range.
  const int span = bar.rangeUpper - bar.rangeLower;
  gauge->SetRange(std::max(span, 1));
  gauge->SetValue(span > 0 ? std::clamp(bar.position - bar.rangeLower, 0, span) : 0);
}

}  // namespace platform::wxbackend
