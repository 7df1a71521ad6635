/*
 * Describes the program's four dialogs, its string and its icon as constant tables, and hands them
 * out through one function. The tables build on each other from the bottom up: fonts and control
 * lists go into the dialog rows, image arrays into the icon row, and all of these into one table.
 * A list therefore has to stand above the table that names it.
 */
#include "ui/Resources.h"

#include "platform/toolkit.h"
#include "ui/resource_ids.h"

using namespace platform;

namespace {

constexpr DialogFont kFont9{L"Meiryo UI", 9, 400, false, 0};
constexpr DialogFont kFont16Japanese{L"Meiryo UI", 16, 400, false, 128};

// Style of the progress dialog's edits: the program writes them and the user can only read, scroll
// or tab to them. The bytes edit adds CS_HIDDEN to it.
constexpr std::uint32_t kField = CS_READONLY | CS_BORDER | CS_HSCROLL | CS_TABSTOP;

// Main dialog: the port list and the two working buttons.
constexpr ControlTemplate kMainControls[] = {
    {ControlKind::DefPushButton, IDC_BTN_UPDATE_OS, L"Update OS", 36, 84, 50, 14, CS_TABSTOP},
    {ControlKind::PushButton, 2, L"Cancel", 96, 84, 50, 14, CS_TABSTOP},
    {ControlKind::LabelLeft, IDC_STATIC, L"Port", 60, 15, 20, 8, CS_NONE},
    {ControlKind::DropListCombo, IDC_CMB_PORT, L"", 97, 13, 108, 62, CS_VSCROLL | CS_TABSTOP},
    {ControlKind::PushButton, IDC_BTN_CHECK_VER, L"Check Ver.", 209, 84, 50, 14, CS_TABSTOP},
};

// Transfer progress: the texts here hold only until the dialog is first shown; the dialog
// then writes the texts of its mode. The template's own bar stays hidden: the bar the user
// sees is made at run time.
constexpr ControlTemplate kProgressControls[] = {
    {ControlKind::LabelLeft, IDC_STATIC, L"File Name", 10, 21, 34, 8, CS_NONE},
    {ControlKind::Edit, IDC_EDT_FILE_NAME, L"", 53, 16, 278, 14, kField},
    {ControlKind::GreyRect, IDC_STATIC, L"", 4, 39, 333, 2, CS_NONE},
    {ControlKind::LabelLeft, IDC_STC_BLOCKS, L"The number of receiving blocks", 15, 72, 99, 8, CS_NONE},
    {ControlKind::Edit, IDC_EDT_BLOCKS, L"", 133, 68, 56, 14, kField},
    {ControlKind::Progress, IDC_PRG_XMODEM, L"", 11, 46, 319, 14, CS_BORDER | CS_HIDDEN | CS_DISABLED},
    {ControlKind::LabelLeft, IDC_STC_BYTES, L"The number of receiving bytes", 14, 110, 95, 8, CS_HIDDEN},
    {ControlKind::LabelLeft, IDC_STC_RESEND, L"The number of times of resending", 15, 91, 107, 8, CS_NONE},
    {ControlKind::Edit, IDC_EDT_RESEND, L"", 133, 88, 55, 14, kField},
    {ControlKind::Edit, IDC_EDT_BYTES, L"", 133, 106, 55, 14, kField | CS_HIDDEN},
};

// No button here, and no DS_SYSMENU in its dialog row, so the notice offers the user nothing to
// close it with. The label spans 2 to 129 of the dialog's width of 131, leaving 2 on each side.
constexpr ControlTemplate kWaitControls[] = {
    {ControlKind::LabelCentre, IDC_STC_WAIT_MSG, L"Updating now ...", 2, 3, 127, 19, CS_NONE},
};

// The icon row's extra last value picks the picture by resource id, so it must match an id in
// kIcons.
constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::Icon, IDC_STATIC, L"", 14, 14, 20, 20, CS_NONE, IDR_MAINFRAME},
    {ControlKind::LabelLeft, IDC_STATIC, L"Kestrel, Version 1.0", 42, 14, 114, 8, CS_NOPREFIX},
    {ControlKind::DefPushButton, IDOK, L"OK", 113, 41, 50, 14, CS_TABSTOP | CS_GROUP},
};

// Only the main dialog carries DS_VISIBLE. A control must fit its row's width and height: the
// progress bar ends at 11 + 319 = 330, within 344.
constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, L"About Kestrel", 170, 62, kFont9, DS_CAPTION | DS_SYSMENU | DS_MODALFRAME, 1033,
     kAboutControls},
    {IDD_KESTREL_DIALOG, L"Kestrel", 295, 105, kFont9,
     DS_VISIBLE | DS_CAPTION | DS_SYSMENU | DS_SIZING | DS_CENTRE | DS_APPWINDOW, 1041, kMainControls},
    {IDD_DLG_XMODEM_PRGRS, L"Progress Dialog", 344, 128, kFont9, DS_CAPTION | DS_MODALFRAME | DS_CENTRE, 1041,
     kProgressControls},
    {IDD_DLG_WAIT_MSG, L"INFORMATION", 131, 38, kFont16Japanese, DS_CAPTION | DS_MODALFRAME | DS_CENTRE, 1041,
     kWaitControls},
};

constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, L"&About Kestrel..."},
};

// The application icon at the sizes desktops ask for (made by ui/icon/make_icon.py).
#include "ui/icon/MainIcon.inc"

// Each number is the edge length in pixels of the image beside it, so the two must change
// together.
constexpr IconImage kMainIconImages[] = {
    {16, kMainIcon16}, {24, kMainIcon24}, {32, kMainIcon32}, {48, kMainIcon48}, {256, kMainIcon256},
};

constexpr IconResource kIcons[] = {
    {IDR_MAINFRAME, kMainIconImages},
};

constexpr ResourceTable kTable{kDialogs, kStrings, kIcons};

}  // namespace

// The table is a compile-time constant, so the reference stays valid for the whole run.
const ResourceTable& KestrelResources() { return kTable; }
