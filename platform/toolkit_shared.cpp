/*
 * Answers the questions a dialog raises as it is made, placed and closed: its owner, its template,
 * where it stands, and how far a label may grow. The template functions look an id up through
 * FindDialogTemplate and turn an unknown id into null, false or 0, so callers need no check of
 * their own first. The placement and label functions are plain arithmetic on the values passed in:
 * they move no window and measure no text. PlaceAtCreation gives the first position and
 * CentredAfterInit may replace it once initialisation is over. RoomForLabel works in dialog units
 * but FittedLabelSize in pixels, so the room has to be converted between the two.
 */
#include "platform/toolkit_shared.h"

#include <algorithm>
#include <string>

namespace platform {

namespace shared {

HWND DialogOwner(CWnd* pParentWnd, const CWnd* self) {
  // A parent object whose window is not open counts as no parent, and the main window is tried
  // next.
  if (pParentWnd != nullptr && IsWindow(pParentWnd->m_hWnd)) return pParentWnd->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main != self && IsWindow(main->m_hWnd)) return main->m_hWnd;
  return nullptr;
}

const DialogTemplate* TemplateNamed(const char* what, UINT id) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(id));
  if (dialogTemplate == nullptr) {
    TraceAppMsg((std::string(what) + ": no dialog template " + std::to_string(id) + "\n").c_str());
  }
  return dialogTemplate;
}

const DialogTemplate* TemplateForModalRun(const CDialog& dialog) {
  // The template is looked up first, so a missing one is traced even when the window is open, and
  // a single call traces at most one line.
  const DialogTemplate* dialogTemplate = TemplateNamed("CDialog::DoModal", dialog.TemplateId());
  if (dialogTemplate != nullptr && IsWindow(dialog.m_hWnd)) {
    TraceAppMsg("CDialog::DoModal: the dialog is open already\n");
    return nullptr;
  }
  return dialogTemplate;
}

bool MessagePassesFilter(const MSG& msg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  // GetParent goes up one level only: a direct child of hWnd passes, a grandchild does not. A null
  // hWnd lets messages of every window through.
  if (hWnd != nullptr && msg.hwnd != hWnd && GetParent(msg.hwnd) != hWnd) return false;
  if (wMsgFilterMin == 0 && wMsgFilterMax == 0) return true;
  return msg.message >= wMsgFilterMin && msg.message <= wMsgFilterMax;
}

namespace {

CRect MovedTo(const RECT& rect, long left, long top) {
  return CRect(left, top, left + (rect.right - rect.left), top + (rect.bottom - rect.top));
}

}  // namespace

CRect PlaceAtCreation(std::uint32_t templateStyle, int width, int height, const RECT& ownerClient, bool owned,
                      const RECT& workArea) {
  const CRect window(0, 0, width, height);
  // Centring wins over the owner: with a work area from 0 to 1920 and a width of 400, left is (0 +
  // 1920 - 400) / 2 = 760.
  if ((templateStyle & DS_CENTRE) != 0) {
    return MovedTo(window, (workArea.left + workArea.right - width) / 2, (workArea.top + workArea.bottom - height) / 2);
  }
  return owned ? MovedTo(window, ownerClient.left, ownerClient.top) : MovedTo(window, workArea.left, workArea.top);
}

std::optional<CRect> CentredAfterInit(const DialogPlacement& placement) {
  if (placement.shownBeforeInit || placement.shownAfterInit || placement.movedByInit) return std::nullopt;
  if (placement.owned && placement.ownerEnabled) return std::nullopt;  // a modeless dialog
  const RECT& area = placement.workArea;
  const RECT& centre = placement.owned && placement.ownerShown ? placement.owner : area;
  const long width = placement.window.right - placement.window.left;
  const long height = placement.window.bottom - placement.window.top;
  long left = (centre.left + centre.right) / 2 - width / 2;
  long top = (centre.top + centre.bottom) / 2 - height / 2;
  // Inside the work area; its top left corner wins when the dialog is larger than the area.
  if (left + width > area.right) left = area.right - width;
  // Checked after the right edge, so that left has the last word: a width of 2000 in an area from
  // 0 to 1920 first gives -80, then 0.
  if (left < area.left) left = area.left;
  if (top + height > area.bottom) top = area.bottom - height;
  if (top < area.top) top = area.top;
  return MovedTo(placement.window, left, top);
}

namespace {

// The gap a widened label keeps to the next control, in dialog units: the spacing between a
// label and the control it names.
constexpr int kLabelGap = 4;

// The ends are exclusive: 10 to 18 and 18 to 26 only touch and do not overlap.
bool Overlaps(int from1, int to1, int from2, int to2) { return from1 < to2 && from2 < to1; }

}  // namespace

std::optional<LabelRoom> RoomForLabel(const DialogTemplate& dialogTemplate, std::size_t index) {
  if (index >= dialogTemplate.controls.size()) return std::nullopt;
  const ControlTemplate& label = dialogTemplate.controls[index];
  if (label.kind != ControlKind::LabelLeft) return std::nullopt;
  // Rightwards along its own line, then downwards under the width that gives.
  int right = dialogTemplate.cx - kLabelGap;
  for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i) {
    const ControlTemplate& other = dialogTemplate.controls[i];
    if (i == index || (other.style & CS_HIDDEN) != 0) continue;
    // With the label at x 7, 50 wide, and a neighbour at x 100 on its line, right becomes 96 and
    // the room 89 wide.
    if (other.x >= label.x + label.cx && Overlaps(label.y, label.y + label.cy, other.y, other.y + other.cy)) {
      right = std::min(right, other.x - kLabelGap);
    }
  }
  int bottom = dialogTemplate.cy - kLabelGap / 2;
  for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i) {
    const ControlTemplate& other = dialogTemplate.controls[i];
    if (i == index || (other.style & CS_HIDDEN) != 0) continue;
    // Tested against the widened right edge, not the template's, so this pass must follow the
    // first: a control below the added width limits the height too.
    if (other.y >= label.y + label.cy && Overlaps(label.x, right, other.x, other.x + other.cx)) {
      bottom = std::min(bottom, other.y - kLabelGap / 2);
    }
  }
  // A neighbour closer than the gap would give less than the template size; the maximum prevents
  // that.
  return LabelRoom{std::max(label.cx, right - label.x), std::max(label.cy, bottom - label.y)};
}

const ControlTemplate* TemplateControl(UINT templateId, int id, std::size_t* index) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(templateId));
  if (dialogTemplate == nullptr) return nullptr;
  for (std::size_t i = 0; i < dialogTemplate->controls.size(); ++i) {
    if (dialogTemplate->controls[i].id != id) continue;
    // Written only on a match; otherwise the caller's index keeps its old value.
    if (index != nullptr) *index = i;
    return &dialogTemplate->controls[i];
  }
  return nullptr;
}

PixelSize FittedLabelSize(PixelSize templateSize, PixelSize room, PixelSize oneLine,
                          const std::function<int(int width)>& wrappedHeight) {
  // A font taller than the template's gets the height of its line, as far as there is room.
  const auto heightFor = [&](int textHeight) { return std::max(templateSize.cy, std::min(textHeight, room.cy)); };
  if (oneLine.cx <= templateSize.cx) return PixelSize{templateSize.cx, heightFor(oneLine.cy)};
  if (oneLine.cx <= room.cx) return PixelSize{oneLine.cx, heightFor(oneLine.cy)};
  return PixelSize{room.cx, heightFor(wrappedHeight(room.cx))};
}

bool TemplateHasSystemMenu(UINT templateId) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(templateId));
  return dialogTemplate != nullptr && (dialogTemplate->style & DS_SYSMENU) != 0;
}

int TemplateDefaultButtonId(UINT templateId) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(templateId));
  if (dialogTemplate == nullptr) return 0;
  for (const ControlTemplate& control : dialogTemplate->controls) {
    if (control.kind == ControlKind::DefPushButton) return control.id;
  }
  return 0;
}

}  // namespace shared
}  // namespace platform
