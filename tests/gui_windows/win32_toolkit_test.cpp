// The program's dialogs on the win32 toolkit, run by the system's own dialog manager. A
// thread timer plays the user while a modal loop runs: it finds the windows by their titles,
// reads them with the system's calls and posts keys and commands to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/Kestrel.h"
#include "app/KestrelDlg.h"
#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"
#include "platform/win32/win32_api.h"
#include "tests/support/fake_scanner.h"
#include "ui/AboutDlg.h"
#include "ui/resource_ids.h"

namespace {

using platform::CWnd;

std::wstring TextOf(::HWND hWnd) {
  wchar_t text[512] = {};
  ::GetWindowTextW(hWnd, text, 512);
  return text;
}

std::wstring ClassOf(::HWND hWnd) {
  wchar_t name[128] = {};
  ::GetClassNameW(hWnd, name, 128);
  return name;
}

// The visible top-level window of this thread with the given title, or null.
::HWND FindOwnWindow(const std::wstring& title) {
  struct Search {
    std::wstring title;
    ::HWND found = nullptr;
  } search{title};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](::HWND hWnd, ::LPARAM lParam) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lParam);
        if (::IsWindowVisible(hWnd) && TextOf(hWnd) == s->title) {
          s->found = hWnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<::LPARAM>(&search));
  return search.found;
}

// A click on a dialog's button, as the button reports it.
void PostClick(::HWND dialog, int id) {
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<::LPARAM>(::GetDlgItem(dialog, id)));
}

// The text of a message box (its one label with text).
std::wstring MessageBoxText(::HWND box) {
  std::wstring text;
  for (::HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Static" && !TextOf(child).empty()) text = TextOf(child);
  }
  return text;
}

// Types a name into the common file dialog's name field: cmb13 on Windows, edt1 in Wine's.
void TypeFileName(::HWND chooser, const std::wstring& name) {
  for (int field : {0x047C, 0x0480}) {
    if (::HWND edit = ::GetDlgItem(chooser, field)) ::SetWindowTextW(edit, name.c_str());
  }
}

// A folder of this test run's own for files the dialogs are to find.
std::filesystem::path ScratchFolder(const wchar_t* name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       (std::wstring(name) + L"-" + std::to_wstring(::GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Removes a scratch folder. The shell's view in the file dialog lets go of the folder it
// showed a moment after the dialog has gone, so a removal refused at first is tried again.
void RemoveScratchFolder(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!error) return;
    ::Sleep(100);
  }
}

// Plays the user from a thread timer: each step runs when the timer fires and returns
// whether it is done; the next step follows on a later tick. After `limit` ticks every window
// of the thread still open is closed, so that a modal loop cannot hang the test.
class TimerUser {
public:
  using Step = std::function<bool()>;

  explicit TimerUser(std::vector<Step> steps, int limit = 500) : m_steps(std::move(steps)), m_limit(limit) {
    s_current = this;
    m_timer = ::SetTimer(nullptr, 0, 10, &TimerUser::OnTick);
  }
  ~TimerUser() {
    ::KillTimer(nullptr, m_timer);
    s_current = nullptr;
  }

  bool Finished() const { return m_next == m_steps.size(); }
  std::size_t StepsDone() const { return m_next; }

private:
  static void CALLBACK OnTick(::HWND, ::UINT, ::UINT_PTR, ::DWORD) {
    TimerUser* self = s_current;
    if (self == nullptr || self->m_busy) return;  // a step that opened a modal loop is still running
    self->m_busy = true;
    if (self->m_next < self->m_steps.size()) {
      if (self->m_steps[self->m_next]()) ++self->m_next;
    }
    // A watchdog past the last step too: whatever is still open after the limit is closed.
    if (--self->m_limit <= 0) {
      ::EnumThreadWindows(::GetCurrentThreadId(), [](::HWND hWnd, ::LPARAM) -> BOOL {
        ::PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
      }, 0);
    }
    self->m_busy = false;
  }

  static inline TimerUser* s_current = nullptr;
  std::vector<Step> m_steps;
  int m_limit;
  std::size_t m_next = 0;
  bool m_busy = false;
  ::UINT_PTR m_timer = 0;
};

class Win32ToolkitTest : public ::testing::Test {
protected:
  CKestrelApp app;  // carries the resources and the icon
};

TEST_F(Win32ToolkitTest, MainDialogRunsWithItsTitlePortListAndSystemMenuAboutItem) {
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  ::HWND main = nullptr;
  std::wstring aboutText;
  ::UINT aboutState = 0;
  bool separatorBefore = false;
  int ports = 0;
  std::wstring chosenPort;
  bool mainDisabledUnderAbout = false;
  ::HWND aboutOwner = nullptr;
  ::RECT aboutRect{}, mainRect{};

  TimerUser user({
      [&] {
        main = FindOwnWindow(L"Kestrel");
        if (main == nullptr) return false;
        // The About item, found by its command id wherever it is in the menu.
        ::HMENU menu = ::GetSystemMenu(main, FALSE);
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, IDM_ABOUTBOX, text, 128, MF_BYCOMMAND);
        aboutText = text;
        aboutState = ::GetMenuState(menu, IDM_ABOUTBOX, MF_BYCOMMAND);
        const int count = ::GetMenuItemCount(menu);
        for (int i = 1; i < count; ++i) {
          if (::GetMenuItemID(menu, i) == IDM_ABOUTBOX) {
            separatorBefore = (::GetMenuState(menu, static_cast<::UINT>(i - 1), MF_BYPOSITION) & MF_SEPARATOR) != 0;
          }
        }
        ::HWND combo = ::GetDlgItem(main, IDC_CMB_PORT);
        ports = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
        chosenPort = TextOf(combo);
        // The item's command, as choosing it from the menu sends it.
        ::PostMessageW(main, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        return true;
      },
      [&] {
        ::HWND about = FindOwnWindow(L"About Kestrel");
        if (about == nullptr) return false;
        aboutOwner = ::GetWindow(about, GW_OWNER);
        mainDisabledUnderAbout = !::IsWindowEnabled(main);
        ::GetWindowRect(about, &aboutRect);
        ::GetWindowRect(main, &mainRect);
        // Enter goes to the dialog's default button (OK).
        ::PostMessageW(::GetDlgItem(about, IDOK), WM_KEYDOWN, VK_RETURN, 0);
        return true;
      },
      [&] {
        if (FindOwnWindow(L"About Kestrel") != nullptr || !::IsWindowEnabled(main)) return false;
        // Escape in the port list is Cancel: the program ends.
        ::PostMessageW(::GetDlgItem(main, IDC_CMB_PORT), WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
      },
  });
  const platform::INT_PTR result = dlg.DoModal();

  EXPECT_TRUE(user.Finished()) << "steps done: " << user.StepsDone();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(aboutText, L"&About Kestrel...");
  EXPECT_EQ(aboutState & (MF_SEPARATOR | MF_DISABLED | MF_GRAYED), 0u);
  EXPECT_TRUE(separatorBefore);
  EXPECT_EQ(ports, 99);
  EXPECT_EQ(chosenPort, L"COM4");
  EXPECT_EQ(aboutOwner, main);
  EXPECT_TRUE(mainDisabledUnderAbout);
  // Centred on its owner, as the toolkit places a modal dialog its initialisation left alone.
  EXPECT_NEAR((aboutRect.left + aboutRect.right) / 2, (mainRect.left + mainRect.right) / 2, 1);
  EXPECT_NEAR((aboutRect.top + aboutRect.bottom) / 2, (mainRect.top + mainRect.bottom) / 2, 1);
  EXPECT_FALSE(::IsWindow(main));
}

// The program's message boxes are the system's own: modal, owned by the main dialog, with the
// program's caption and text; OK returns to the dialog.
TEST_F(Win32ToolkitTest, CheckVersionOnAPortThatDoesNotOpenShowsTheSystemMessageBox) {
  platform::fake::FakePorts ports;  // no line: COM4 does not open
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  ::HWND main = nullptr;
  std::wstring boxText;
  ::HWND boxOwner = nullptr;
  TimerUser user({
      [&] {
        main = FindOwnWindow(L"Kestrel");
        if (main == nullptr) return false;
        PostClick(main, IDC_BTN_CHECK_VER);
        return true;
      },
      [&] {
        ::HWND box = FindOwnWindow(L"ERROR");
        if (box == nullptr) return false;
        boxOwner = ::GetWindow(box, GW_OWNER);
        boxText = MessageBoxText(box);
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
      },
      [&] {
        if (FindOwnWindow(L"ERROR") != nullptr) return false;
        ::PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  });
  dlg.DoModal();
  EXPECT_TRUE(user.Finished()) << "steps done: " << user.StepsDone();
  EXPECT_EQ(boxText, L"Invalid port number.");
  EXPECT_EQ(boxOwner, main);
  ASSERT_EQ(ports.Attempts().size(), 1u);
  EXPECT_EQ(ports.Attempts()[0], L"COM4");
}

// Enter presses the push button the dialog manager holds as the default, which follows the
// focus: with "Check Ver." focused, Enter checks the version; it does not start an update
// (which would go on to ask "Is scanner firmware to be updated?").
TEST_F(Win32ToolkitTest, EnterPressesTheFocusedPushButton) {
  platform::fake::FakeClock clock(1000, 1);
  platform::fake::FakePorts ports(&clock);
  testsupport::FakeScanner scanner(ports.Add(L"COM4"));
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  ::HWND main = nullptr;
  std::vector<std::wstring> boxes;
  TimerUser user({
      [&] {
        main = FindOwnWindow(L"Kestrel");
        if (main == nullptr) return false;
        ::HWND checkVersion = ::GetDlgItem(main, IDC_BTN_CHECK_VER);
        ::SendMessageW(main, WM_NEXTDLGCTL, reinterpret_cast<::WPARAM>(checkVersion), TRUE);
        ::PostMessageW(checkVersion, WM_KEYDOWN, VK_RETURN, 0);
        return true;
      },
      [&] {
        ::HWND box = FindOwnWindow(L"INFOMATION");
        if (box == nullptr) return false;
        boxes.push_back(MessageBoxText(box));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
      },
      [&] {
        // Back at the main dialog with no box up (a box would disable it).
        if (FindOwnWindow(L"INFOMATION") != nullptr || !::IsWindowEnabled(main)) return false;
        ::PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  });
  dlg.DoModal();
  EXPECT_TRUE(user.Finished()) << "steps done: " << user.StepsDone();
  EXPECT_EQ(boxes, (std::vector<std::wstring>{L"ZR3 Current Infomation \r\n OS Version : 1.00"}));
  EXPECT_EQ(scanner.commands, (std::vector<std::string>{"VERSION"}));
}

// The file choice on the system's common dialog, with the program's filter and flags: a file
// confirmed there comes back as its full path; Cancel gives nothing. (How a name typed without
// an extension is completed is the dialog's own rule, and Wine's differs from Windows'.)
TEST_F(Win32ToolkitTest, FileChoiceOnTheCommonDialog) {
  const std::filesystem::path folder = ScratchFolder(L"kestrel-file-choice");
  std::ofstream(folder / L"image.gtb") << "image";
  const std::filesystem::path startFolder = std::filesystem::current_path();
  CKestrelDlg dlg;
  auto typeAndPress = [&](const std::wstring& name, int button) {
    return [&, name, button] {
      ::HWND chooser = FindOwnWindow(L"Open");
      if (chooser == nullptr) return false;
      TypeFileName(chooser, name);
      ::PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      return true;
    };
  };
  std::wstring chosen = L"left over";
  bool confirmed = false;
  {
    TimerUser user({typeAndPress((folder / L"image.gtb").wstring(), IDOK)});
    confirmed = dlg.SelectFlashFile(chosen);
    EXPECT_TRUE(user.Finished());
  }
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(std::filesystem::path(chosen), folder / L"image.gtb");
  {
    TimerUser user({typeAndPress(L"", IDCANCEL)});
    confirmed = dlg.SelectFlashFile(chosen);
    EXPECT_TRUE(user.Finished());
  }
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(chosen, L"");
  // The dialog makes the chosen file's folder the current one, as the system's dialog does.
  std::filesystem::current_path(startFolder);
  RemoveScratchFolder(folder);
}

// The fake clock (one millisecond per reading, which also times the fake scanner's answers)
// with a look at the windows each time the program reads it: the program reads the clock all
// through a transfer and the watch for the scanner's reports, so what the user sees then is
// observed at a fixed point of the program's own work, not at a moment of real time.
class ObservingClock final : public platform::ClockSource {
public:
  explicit ObservingClock(std::function<void()> observe)
      : m_observe(std::move(observe)), m_previous(platform::SetClockSource(this)) {}
  ~ObservingClock() override { platform::SetClockSource(m_previous); }
  std::uint32_t Now() override {
    m_observe();
    return fake.Now();
  }
  void Sleep(std::uint32_t milliseconds) override { fake.Sleep(milliseconds); }

  platform::fake::FakeClock fake{1000, 1};

private:
  std::function<void()> m_observe;
  platform::ClockSource* m_previous;
};

// A whole update through the system's dialogs: the version box, the question, the common
// file dialog, the progress dialog during the transfer (the main dialog disabled), the wait
// notice during the watch, and "Update completed." at the end, with the scanner holding the
// image.
TEST_F(Win32ToolkitTest, AnUpdateShowsTheProgressDialogAndTheWaitNoticeOnTheSystemWindows) {
  const std::filesystem::path folder = ScratchFolder(L"kestrel-win32-update");
  std::vector<std::uint8_t> image(20 * 1024 + 300);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
  const std::filesystem::path file = folder / L"_ZR3QUBXI.SY3";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const std::filesystem::path startFolder = std::filesystem::current_path();

  struct Seen {
    bool progressShown = false;
    int progressSeenAfterDisturbing = 0;
    int noticeSeenAfterDisturbing = 0;
    bool progressShownFlagWhenHidden = false;
    ::HWND fileDialogOwner = nullptr;
    bool mainEnabledUnderFileDialog = true;
    std::wstring fileName;
    std::wstring blocks;
    bool mainEnabledDuringTransfer = true;
    bool waitShown = false;
    std::wstring waitText;
    bool mainEnabledDuringWatch = true;
  } seen;
  ::HWND main = nullptr;
  CKestrelDlg* program = nullptr;
  // Enter and Escape in the window and its field and in the main dialog, Alt+F4, the close
  // command and WM_CLOSE: all of them reach the windows while the program's pump runs, and
  // none of them may change anything.
  auto disturb = [&](::HWND window) {
    for (::HWND target : {window, ::GetDlgItem(window, IDC_EDT_FILE_NAME), main, ::GetDlgItem(main, IDC_CMB_PORT)}) {
      if (target == nullptr) continue;
      ::PostMessageW(target, WM_KEYDOWN, VK_RETURN, 0);
      ::PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    ::PostMessageW(window, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  };
  bool progressDisturbed = false, noticeDisturbed = false;
  ObservingClock clock([&] {
    if (main == nullptr) return;
    // The program's flag and the system's window agree whenever the program looks.
    if (program != nullptr && program->m_dlgXmodemPrgrs.m_bShown &&
        !::IsWindowVisible(reinterpret_cast<::HWND>(program->m_dlgXmodemPrgrs.m_hWnd))) {
      seen.progressShownFlagWhenHidden = true;
    }
    if (::HWND progress = FindOwnWindow(L"Xmodem-1K Transmitting Progress")) {
      if (progressDisturbed) ++seen.progressSeenAfterDisturbing;
      if (!progressDisturbed) disturb(progress);
      progressDisturbed = true;
      seen.progressShown = true;
      seen.fileName = TextOf(::GetDlgItem(progress, IDC_EDT_FILE_NAME));
      seen.blocks = TextOf(::GetDlgItem(progress, IDC_EDT_BLOCKS));
      seen.mainEnabledDuringTransfer = seen.mainEnabledDuringTransfer && ::IsWindowEnabled(main);
    }
    ::HWND notice = FindOwnWindow(L"INFORMATION");
    if (notice != nullptr && ::GetDlgItem(notice, IDC_STC_WAIT_MSG) != nullptr) {
      if (noticeDisturbed) ++seen.noticeSeenAfterDisturbing;
      if (!noticeDisturbed) disturb(notice);
      noticeDisturbed = true;
      seen.waitShown = true;
      seen.waitText = TextOf(::GetDlgItem(notice, IDC_STC_WAIT_MSG));
      seen.mainEnabledDuringWatch = seen.mainEnabledDuringWatch && ::IsWindowEnabled(main);
    }
  });
  platform::fake::FakePorts ports(&clock.fake);
  testsupport::FakeScanner scanner(ports.Add(L"COM4"));

  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  program = &dlg;
  std::vector<std::wstring> boxes;
  // Presses OK in the message box with that caption once it is up (the wait notice, which
  // has the same caption as the last box, has no OK button).
  auto answerBox = [&](const std::wstring& caption) {
    return [&, caption] {
      ::HWND box = FindOwnWindow(caption);
      if (box == nullptr || ::GetDlgItem(box, IDOK) == nullptr) return false;
      boxes.push_back(caption + L": " + MessageBoxText(box));
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    };
  };
  TimerUser user({
      [&] {
        main = FindOwnWindow(L"Kestrel");
        if (main == nullptr) return false;
        PostClick(main, IDC_BTN_UPDATE_OS);
        return true;
      },
      answerBox(L"INFOMATION"),
      answerBox(L"CONFIRMATION"),
      [&] {
        ::HWND chooser = FindOwnWindow(L"Open");
        if (chooser == nullptr) return false;
        seen.fileDialogOwner = ::GetWindow(chooser, GW_OWNER);
        seen.mainEnabledUnderFileDialog = ::IsWindowEnabled(main) != FALSE;
        TypeFileName(chooser, file.wstring());
        ::PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
      },
      answerBox(L"INFORMATION"),
      [&] {
        if (!::IsWindowEnabled(main) || FindOwnWindow(L"INFORMATION") != nullptr) return false;
        ::PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  }, 3000);
  dlg.DoModal();
  std::filesystem::current_path(startFolder);
  RemoveScratchFolder(folder);

  EXPECT_TRUE(user.Finished()) << "steps done: " << user.StepsDone();
  EXPECT_EQ(boxes, (std::vector<std::wstring>{L"INFOMATION: ZR3 Current Infomation \r\n OS Version : 1.00",
                                              L"CONFIRMATION: Is scanner firmware to be updated?",
                                              L"INFORMATION: Update completed."}));
  std::vector<std::uint8_t> padded = image;
  padded.resize(21 * 1024, 0x00);
  EXPECT_EQ(scanner.image, padded);
  EXPECT_TRUE(seen.progressShown);
  EXPECT_EQ(seen.fileName, file.wstring());
  EXPECT_EQ(seen.blocks, L"21/21");
  EXPECT_FALSE(seen.mainEnabledDuringTransfer);
  EXPECT_TRUE(seen.waitShown);
  EXPECT_EQ(seen.waitText, L"Updating now ... ");
  EXPECT_FALSE(seen.mainEnabledDuringWatch);
  // The file dialog, opened without an owner, belongs to the main dialog, which takes no
  // input meanwhile.
  EXPECT_EQ(seen.fileDialogOwner, main);
  EXPECT_FALSE(seen.mainEnabledUnderFileDialog);
  // The keys and closing changed nothing: both windows stayed until the program hid them.
  EXPECT_GT(seen.progressSeenAfterDisturbing, 0);
  EXPECT_GT(seen.noticeSeenAfterDisturbing, 0);
  EXPECT_FALSE(seen.progressShownFlagWhenHidden);
  EXPECT_FALSE(dlg.m_dlgXmodemPrgrs.m_bShown);
  EXPECT_FALSE(dlg.m_dlgWaitMsg.m_bShown);
}

// Every control of each template is made by the system with the id, class and state the
// table gives: a mistake in the in-memory template shows here as a missing or wrong control.
TEST_F(Win32ToolkitTest, DialogsAreMadeFromTheirTemplates) {
  struct Expected {
    int id;
    const wchar_t* className;
    bool visible;
    ::LONG styleBits;  // bits that must be set
  };
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  std::vector<std::pair<std::wstring, std::wstring>> mismatches;
  auto check = [&](::HWND dialog, const std::vector<Expected>& controls) {
    for (const Expected& c : controls) {
      ::HWND control = ::GetDlgItem(dialog, c.id);
      const std::wstring where = TextOf(dialog) + L" #" + std::to_wstring(c.id);
      if (control == nullptr) {
        mismatches.emplace_back(where, L"missing");
        continue;
      }
      if (ClassOf(control) != c.className) mismatches.emplace_back(where, L"class " + ClassOf(control));
      if ((::IsWindowVisible(control) != FALSE) != c.visible) mismatches.emplace_back(where, L"visibility");
      if ((::GetWindowLongW(control, GWL_STYLE) & c.styleBits) != c.styleBits) mismatches.emplace_back(where, L"style");
    }
  };
  ::HWND progress = nullptr;
  int progressBars = 0;
  TimerUser user({
      [&] {
        ::HWND main = FindOwnWindow(L"Kestrel");
        if (main == nullptr) return false;
        check(main, {{IDC_BTN_UPDATE_OS, L"Button", true, BS_DEFPUSHBUTTON},
                     {IDCANCEL, L"Button", true, WS_TABSTOP},
                     {IDC_CMB_PORT, L"ComboBox", true, CBS_DROPDOWNLIST},
                     {IDC_BTN_CHECK_VER, L"Button", true, WS_TABSTOP}});
        // The progress dialog exists hidden, with its fields and the bar made at run time.
        progress = dlg.m_dlgXmodemPrgrs.m_hWnd != nullptr ? reinterpret_cast<::HWND>(dlg.m_dlgXmodemPrgrs.m_hWnd) : nullptr;
        if (progress != nullptr) {
          check(progress, {{IDC_EDT_FILE_NAME, L"Edit", false, ES_READONLY},
                           {IDC_EDT_BLOCKS, L"Edit", false, ES_READONLY},
                           {IDC_EDT_BYTES, L"Edit", false, ES_READONLY},
                           {IDC_STC_BYTES, L"Static", false, 0}});
          for (::HWND child = ::GetWindow(progress, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (ClassOf(child) == L"msctls_progress32") ++progressBars;
          }
        }
        ::PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  });
  dlg.DoModal();
  ASSERT_TRUE(user.Finished());
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(::IsWindowVisible(progress));
  EXPECT_EQ(progressBars, 2);  // the template's hidden one and the one the program made
  for (const auto& [where, what] : mismatches) ADD_FAILURE() << std::string(where.begin(), where.end()) << ": " << std::string(what.begin(), what.end());
}

// Every text of every template, measured in its dialog's own font as the system draws it:
// a label's text broken at blanks to the label's width must fit its height, a button's text
// its button, and no shown control may cover another. The progress dialog is measured in
// both modes, after its mode texts have been applied.
std::vector<std::string> TextMisfits(::HWND dialog) {
  std::vector<std::string> misfits;
  const std::wstring caption = TextOf(dialog);
  auto where = [&](::HWND control) {
    const std::wstring text = caption + L": \"" + TextOf(control) + L"\"";
    return std::string(text.begin(), text.end());
  };
  std::vector<::HWND> shown;
  for (::HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    shown.push_back(child);
    const std::wstring text = TextOf(child);
    const std::wstring className = ClassOf(child);
    const ::LONG style = ::GetWindowLongW(child, GWL_STYLE);
    const bool label = className == L"Static" && (style & SS_TYPEMASK) <= SS_RIGHT;
    const bool button = className == L"Button";
    if (text.empty() || (!label && !button)) continue;
    ::RECT client{};
    ::GetClientRect(child, &client);
    ::HDC dc = ::GetDC(child);
    const ::HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<::HGDIOBJ>(::SendMessageW(child, WM_GETFONT, 0, 0)));
    ::RECT need{0, 0, label ? client.right : 10000, 0};
    const ::UINT prefix = (style & SS_NOPREFIX) != 0 && label ? DT_NOPREFIX : 0;
    ::DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | prefix | (label ? DT_WORDBREAK : DT_SINGLELINE));
    ::SelectObject(dc, previous);
    ::ReleaseDC(child, dc);
    // A button needs room for its frame beside the text.
    const int frame = button ? 2 * ::GetSystemMetrics(SM_CXEDGE) + 2 : 0;
    if (need.right + frame > client.right || need.bottom > client.bottom) {
      misfits.push_back(where(child) + " needs " + std::to_string(need.right + frame) + "x" + std::to_string(need.bottom) +
                        ", has " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
    }
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      ::RECT a{}, b{}, both{};
      ::GetWindowRect(shown[i], &a);
      ::GetWindowRect(shown[j], &b);
      if (::IntersectRect(&both, &a, &b)) misfits.push_back(where(shown[i]) + " overlaps " + where(shown[j]));
    }
  }
  return misfits;
}

TEST_F(Win32ToolkitTest, EveryTextOfEveryTemplateFitsItsControl) {
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  ASSERT_TRUE(dlg.Create(IDD_KESTREL_DIALOG, nullptr));
  std::vector<std::string> misfits = TextMisfits(reinterpret_cast<::HWND>(dlg.m_hWnd));

  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX, &dlg));
  about.ShowWindow(SW_SHOW);
  for (const std::string& misfit : TextMisfits(reinterpret_cast<::HWND>(about.m_hWnd))) misfits.push_back(misfit);

  dlg.m_dlgWaitMsg.ShowWindow(SW_SHOW);
  for (const std::string& misfit : TextMisfits(reinterpret_cast<::HWND>(dlg.m_dlgWaitMsg.m_hWnd))) misfits.push_back(misfit);
  dlg.m_dlgWaitMsg.ShowWindow(SW_HIDE);

  for (bool sending : {true, false}) {
    CDlgXmodemPrgrs& progress = dlg.m_dlgXmodemPrgrs;
    progress.BeginTransfer(sending, L"C:\\firmware\\_ZR3QUBXI.SY3");
    progress.ShowWindow(SW_SHOW);
    for (const std::string& misfit : TextMisfits(reinterpret_cast<::HWND>(progress.m_hWnd))) misfits.push_back(misfit);
    progress.ShowWindow(SW_HIDE);
  }
  about.DestroyWindow();
  dlg.DestroyWindow();
  for (const std::string& misfit : misfits) ADD_FAILURE() << misfit;
}

// The progress bar's 16-bit range message takes each bound modulo 65536, and the position
// and the shown counters are the system control's own.
TEST_F(Win32ToolkitTest, ProgressDialogBarAndCountersOnTheSystemControls) {
  CDlgXmodemPrgrs progress;
  ASSERT_TRUE(progress.Create(IDD_DLG_XMODEM_PRGRS, nullptr));
  int lower = -1, upper = -1;
  progress.m_ctrlProgress.SetRange(0, static_cast<short>(-1));
  progress.m_ctrlProgress.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 65535);
  progress.m_ctrlProgress.SetRange(0, 100);
  EXPECT_EQ(progress.m_ctrlProgress.SetPos(40), 0);
  EXPECT_EQ(progress.m_ctrlProgress.GetPos(), 40);

  progress.BeginTransfer(true, L"C:\\images\\_ZR3QUBXI.SY3");
  progress.SetTotal(10, 10240);
  progress.ShowWindow(SW_SHOW);
  EXPECT_TRUE(progress.m_bShown);  // heard WM_SHOWWINDOW from the system
  progress.UpdateBlockCount(3);
  progress.UpdateResendCount(2);
  EXPECT_EQ(progress.m_edtBlocks.GetWindowText(), L"3/10");
  EXPECT_EQ(progress.m_edtResend.GetWindowText(), L"2");
  progress.ShowWindow(SW_HIDE);
  EXPECT_FALSE(progress.m_bShown);
  EXPECT_TRUE(progress.DestroyWindow());
  EXPECT_EQ(progress.m_hWnd, nullptr);
  EXPECT_EQ(progress.m_edtBlocks.m_hWnd, nullptr);  // the controls' objects let go too
}

// The one-message pump: a posted click is taken and routed to the dialog's handler; an empty
// queue answers at once.
TEST_F(Win32ToolkitTest, PumpTakesOnePostedMessageAndNeverWaits) {
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  ASSERT_TRUE(dlg.Create(IDD_KESTREL_DIALOG, nullptr));
  platform::MSG msg;
  while (platform::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) platform::DispatchMessageW(&msg);

  EXPECT_FALSE(platform::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(platform::PostMessageW(dlg.m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0));
  ASSERT_TRUE(platform::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, dlg.m_hWnd);
  EXPECT_EQ(msg.message, WM_SYSCOMMAND);
  platform::TranslateMessage(&msg);
  platform::DispatchMessageW(&msg);
  EXPECT_TRUE(dlg.IsIconic());  // the system command reached the system through the handler
  dlg.DestroyWindow();
}

}  // namespace
