// The program's resources as data: dialog templates, the string table and the icon.
// Every GUI backend builds its windows from these tables; nothing is laid out twice.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

enum class ControlKind {
  PushButton,
  DefPushButton,
  LabelLeft,      // static text, left-aligned
  LabelCentre,    // static text, centred
  DropListCombo,  // drop-down list combo box: no typing
  Edit,
  GreyRect,       // a filled grey rectangle, used as a separator line
  Progress,       // progress bar (window class "msctls_progress32")
  Icon,           // shows an icon resource (text holds nothing; iconId names it)
};

// Control settings; any combination.
enum ControlStyle : std::uint32_t {
  CS_NONE = 0,
  CS_HIDDEN = 1u << 0,     // not visible when created
  CS_DISABLED = 1u << 1,
  CS_READONLY = 1u << 2,
  CS_BORDER = 1u << 3,
  CS_HSCROLL = 1u << 4,    // edit field scrolls horizontally (ES_AUTOHSCROLL)
  CS_VSCROLL = 1u << 5,
  CS_TABSTOP = 1u << 6,
  CS_GROUP = 1u << 7,
  CS_NOPREFIX = 1u << 8,   // ampersands shown as typed
  CS_SORTED = 1u << 9,
};

struct ControlTemplate {
  ControlKind kind;
  int id;                 // -1 for "none" (IDC_STATIC)
  const wchar_t* text;
  int x, y, cx, cy;       // dialog units
  std::uint32_t style;    // ControlStyle bits
  int iconId = 0;         // for ControlKind::Icon
};

// Dialog settings; any combination.
enum DialogStyle : std::uint32_t {
  DS_NONE = 0,
  DS_VISIBLE = 1u << 0,       // shown at creation
  DS_CAPTION = 1u << 1,
  DS_SYSMENU = 1u << 2,       // system menu, and with it the close box
  DS_SIZING = 1u << 3,        // sizing border
  DS_MODALFRAME = 1u << 4,
  DS_CENTRE = 1u << 5,
  DS_APPWINDOW = 1u << 6,     // has a taskbar button
  DS_MINIMIZEBOX = 1u << 7,
  DS_MAXIMIZEBOX = 1u << 8,
};

struct DialogFont {
  const wchar_t* face;
  int pointSize;
  int weight;
  bool italic;
  int charset;
};

struct DialogTemplate {
  int id;
  const wchar_t* caption;
  int cx, cy;                  // dialog units
  DialogFont font;
  std::uint32_t style;         // DialogStyle bits
  int locale;                  // resource language id (1033, 1041)
  std::span<const ControlTemplate> controls;  // in tab order
};

struct StringResource {
  int id;
  const wchar_t* text;
};

// An icon resource: the sizes it holds, each as a PNG image.
struct IconImage {
  int size;                            // width = height in pixels
  std::span<const std::uint8_t> png;
};

struct IconResource {
  int id;
  std::span<const IconImage> images;
};

struct ResourceTable {
  std::span<const DialogTemplate> dialogs;
  std::span<const StringResource> strings;
  std::span<const IconResource> icons;
};

// The resources of the running program. The application installs its table once, before
// any window is made (as an executable carries its resources with it).
void SetResources(const ResourceTable* table);
const ResourceTable* GetResources();

const DialogTemplate* FindDialogTemplate(int id);
const IconResource* FindIconResource(int id);
// The text of a string resource; false when there is none.
bool LoadString(int id, std::wstring& text);

}  // namespace platform
