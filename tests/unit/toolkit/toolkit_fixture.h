// A small resource table shaped like the program's (a main dialog with a port list and
// buttons, a modeless dialog with edit fields and a hidden progress bar, a visible modeless
// notice, an About box) and the test fixture that installs it with a scripted operator.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/actions.h"
#include "platform/headless/inspect.h"
#include "platform/headless/scripted_operator.h"
#include "platform/toolkit.h"

namespace toolkit_test {

using namespace platform;

// Supplies the resource table, fixture and recording dialog that the toolkit tests share. Control
// arrays are gathered into dialog templates, and these with the string and icon into one table,
// which the fixture installs before a test and removes afterwards. RecordingDialog notes in one
// ordered list what reaches it, so tests can check both what ran and in what order. Tests depend
// on details of the templates, such as which has a default button or a system menu.
constexpr UINT kAboutDialog = 100;
constexpr int kAboutString = 101;
constexpr UINT kMainDialog = 102;
constexpr UINT kProgressDialog = 103;
constexpr UINT kNoticeDialog = 104;
// Has no entry in kDialogs, for tests that need a template lookup to fail.
constexpr UINT kMissingDialog = 999;
constexpr UINT kIcon = 128;
constexpr UINT kAboutCommand = 16;

constexpr int kPortList = 1000;
constexpr int kStartButton = 1001;
constexpr int kStatusText = 1002;
constexpr int kFileField = 1005;
constexpr int kSizeField = 1006;
constexpr int kSortedList = 1008;
constexpr int kProgressBar = 1010;

inline const DialogFont kFont{L"Segoe UI", 9, 400, false, 1};

inline const std::array kAboutControls{
    ControlTemplate{ControlKind::Icon, IDC_STATIC, nullptr, 14, 14, 21, 20, CS_NONE, static_cast<int>(kIcon)},
    ControlTemplate{ControlKind::LabelLeft, IDC_STATIC, L"Version 1.0", 42, 14, 114, 8, CS_NOPREFIX},
    ControlTemplate{ControlKind::DefPushButton, IDOK, L"OK", 113, 41, 50, 14, CS_GROUP},
};
// Start is the default button, so Enter presses it; Cancel is a plain push button with the
// standard id.
inline const std::array kMainControls{
    ControlTemplate{ControlKind::DropListCombo, kPortList, nullptr, 7, 7, 80, 100, CS_VSCROLL | CS_TABSTOP},
    ControlTemplate{ControlKind::DefPushButton, kStartButton, L"Start", 95, 7, 50, 14, CS_TABSTOP},
    ControlTemplate{ControlKind::PushButton, IDCANCEL, L"Cancel", 150, 7, 50, 14, CS_TABSTOP},
    ControlTemplate{ControlKind::LabelLeft, kStatusText, L"Ready", 7, 30, 190, 8, CS_NONE},
};
// Has neither a default button nor an IDOK control, which the Enter tests rely on. The bar starts
// hidden.
inline const std::array kProgressControls{
    ControlTemplate{ControlKind::Edit, kFileField, L"", 7, 7, 150, 12, CS_READONLY | CS_HSCROLL},
    ControlTemplate{ControlKind::Edit, kSizeField, L"", 7, 22, 150, 12, CS_READONLY},
    ControlTemplate{ControlKind::DropListCombo, kSortedList, nullptr, 7, 37, 80, 60, CS_SORTED},
    ControlTemplate{ControlKind::Progress, kProgressBar, nullptr, 7, 52, 150, 10, CS_HIDDEN},
    ControlTemplate{ControlKind::PushButton, IDCANCEL, L"Stop", 60, 67, 50, 14, CS_NONE},
};
inline const std::array kNoticeControls{
    ControlTemplate{ControlKind::LabelCentre, IDC_STATIC, L"Please wait", 7, 7, 100, 8, CS_NONE},
};

// Styles matter to the tests: the progress dialog lacks DS_SYSMENU and so ignores close requests,
// and the notice alone is created visible.
inline const std::array kDialogs{
    DialogTemplate{static_cast<int>(kAboutDialog), L"About", 170, 62, kFont,
                   DS_CAPTION | DS_SYSMENU | DS_MODALFRAME, 1033, kAboutControls},
    DialogTemplate{static_cast<int>(kMainDialog), L"Main", 206, 46, kFont,
                   DS_CAPTION | DS_SYSMENU | DS_MINIMIZEBOX | DS_APPWINDOW, 1033, kMainControls},
    DialogTemplate{static_cast<int>(kProgressDialog), L"Sending", 164, 88, kFont, DS_CAPTION, 1033,
                   kProgressControls},
    DialogTemplate{static_cast<int>(kNoticeDialog), L"", 114, 22, kFont, DS_VISIBLE, 1033, kNoticeControls},
};
inline const std::array kStrings{StringResource{kAboutString, L"&About..."}};
inline const std::array<std::uint8_t, 8> kPng{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
inline const std::array kIconImages{IconImage{32, kPng}};
inline const std::array kIcons{IconResource{static_cast<int>(kIcon), kIconImages}};
inline const ResourceTable kResources{kDialogs, kStrings, kIcons};

// Installs the table and a scripted operator for each test.
class ToolkitTest : public ::testing::Test {
protected:
  ToolkitTest() { SetResources(&kResources); }
  // Runs before the members are destroyed, so the table is withdrawn while the scripted operator
  // is still installed.
  ~ToolkitTest() override { SetResources(nullptr); }

  headless::ScriptedOperator user;
  // Must stay declared after user: it is built from it, and reverse destruction takes it down
  // first.
  headless::ScopedOperator installed{user};
};

// A dialog that writes down what reaches it.
class RecordingDialog : public CDialogEx {
public:
  explicit RecordingDialog(UINT templateId, CWnd* parent = nullptr) : CDialogEx(templateId, parent) {}

  std::vector<std::string> events;

  bool OnInitDialog() override {
    CDialogEx::OnInitDialog();
    events.push_back("init");
    return true;
  }
  void DoDataExchange(CDataExchange* pDX) override {
    // Saving means from the controls to the members, loading the other way. Nothing is transferred
    // here; only the direction is noted.
    events.push_back(pDX->m_bSaveAndValidate ? "save" : "load");
  }
  void OnStart() {
    events.push_back("start");
    // The button's own id is the end code, so DoModal returns 1001 and a test can tell this ending
    // from OK or Cancel.
    EndDialog(kStartButton);
  }
  void OnSysCommand(UINT nID, LPARAM lParam) {
    events.push_back("syscommand " + std::to_string(nID));
    // Passing the command on keeps the default behaviour; without it SC_CLOSE would be recorded
    // but would not close the dialog.
    CDialogEx::OnSysCommand(nID, lParam);
  }
  const MessageMap& GetMessageMap() const override {
    // The last entry is written out by hand as message, notification code, control id and
    // function. Its cast holds because this map is handed out by RecordingDialog itself, so the
    // window is one.
    static const MessageMap map = {
        MapButtonClicked<RecordingDialog>(kStartButton, &RecordingDialog::OnStart),
        MapSysCommand<RecordingDialog>(&RecordingDialog::OnSysCommand),
        {WM_COMMAND, CBN_SELCHANGE, kPortList,
         [](CWnd& w, WPARAM, LPARAM) -> LRESULT {
           static_cast<RecordingDialog&>(w).events.push_back("port picked");
           return 0;
         }},
    };
    return map;
  }
};

// Enables or disables a control the dialog has no member object for, as the program's own
// code would through an object bound for the moment.
inline void EnableControl(CWnd& dialog, int id, bool enable) {
  CWnd control;
  control.Attach(GetDlgItem(dialog.m_hWnd, id));
  control.EnableWindow(enable);
  // Gives the handle up before the temporary object dies, so its destructor has no window to act
  // on and the control stays with the dialog.
  control.Detach();
}

}  // namespace toolkit_test
