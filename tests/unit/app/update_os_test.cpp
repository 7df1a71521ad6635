// "Update OS" end to end on the fake line: every way the sequence ends, what the user is
// shown, the state of the port and of the windows afterwards, and what reached the scanner.
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/headless/observer.h"
#include "tests/unit/app/app_fixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

const std::wstring kInfo = L"INFOMATION: ZR3 Current Infomation \r\n OS Version : 1.00";
const std::wstring kConfirm = L"CONFIRMATION: Is scanner firmware to be updated?";
const std::wstring kInvalidPort = L"ERROR: Invalid port number.";
const std::wstring kMissing = L"ERROR: " + kDeviceMissing;
const std::wstring kIncorrect = L"ERROR: File is incorrect or device power off.";
const std::wstring kOpenFailed = L"ERROR: File open failed.";
const std::wstring kFailed = L"ERROR: Updating failed.";
const std::wstring kCompleted = L"INFORMATION: Update completed.";

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// The image as the scanner receives it: padded with 0x00 to whole 1024-byte blocks, or to a
// 128-byte block when the remainder is 128 bytes or less.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> image) {
  const std::size_t rest = image.size() % 1024;
  if (rest != 0) image.resize(image.size() - rest + (rest <= 128 ? 128 : 1024), 0x00);
  return image;
}

class UpdateOsTest : public MainDialogTest {
public:
  UpdateOsTest() {
    dir = fs::temp_directory_path() /
          ("kestrel-update-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "firmware");
  }
  ~UpdateOsTest() override { fs::remove_all(dir); }

  fs::path MakeFile(const std::string& name, const std::vector<std::uint8_t>& content) {
    const fs::path path = dir / "firmware" / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
    return path;
  }

  struct Outcome {
    std::vector<std::wstring> shown;
    bool portOpen;
    bool enabled;
    bool progressShown;
    bool waitShown;
  };

  // Presses "Update OS" once and notes the state right after the sequence ended.
  Outcome PressUpdate() {
    Outcome out{};
    RunMainDialog([&](CKestrelDlg& dlg) {
      EXPECT_TRUE(ClickButton(dlg, IDC_BTN_UPDATE_OS));
      out.portOpen = dlg.m_SerialComm.m_bOpen;
      out.enabled = IsEnabled(dlg.m_hWnd);
      out.progressShown = IsShown(dlg.m_dlgXmodemPrgrs.m_hWnd) || dlg.m_dlgXmodemPrgrs.m_bShown;
      out.waitShown = IsShown(dlg.m_dlgWaitMsg.m_hWnd) || dlg.m_dlgWaitMsg.m_bShown;
    });
    out.shown = Shown();
    return out;
  }

  fs::path dir;
  std::vector<std::uint8_t> image = RandomBytes(5000, 7);
};

TEST_F(UpdateOsTest, ASuccessfulUpdateSendsTheWholeFileAndSaysSo) {
  user.QueueFileName(MakeFile("_ZR3QUBXI.SY3", image).wstring());
  const Outcome out = PressUpdate();
  EXPECT_EQ(out.shown, (std::vector<std::wstring>{kInfo, kConfirm, kCompleted}));
  EXPECT_EQ(scanner.image, Padded(image));
  EXPECT_TRUE(scanner.transferComplete);
  EXPECT_FALSE(out.portOpen);
  EXPECT_TRUE(out.enabled);
  EXPECT_FALSE(out.progressShown);
  EXPECT_FALSE(out.waitShown);
  // The built-in name needs no question to the scanner; the rewrite command has nothing
  // in front of it.
  EXPECT_EQ(scanner.commands, (std::vector<std::string>{"VERSION", "REWRITE_PROGRAM_ZR3"}));
  EXPECT_NE(line.WrittenText().find("\rREWRITE_PROGRAM_ZR3\r"), std::string::npos);
  ASSERT_EQ(user.Boxes()[1].style, MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(user.Boxes()[2].style, MB_ICONINFORMATION);
}

TEST_F(UpdateOsTest, TheFileDialogOffersDataFilesAndOnlyExistingOnes) {
  user.QueueFileCancel();
  PressUpdate();
  ASSERT_EQ(user.FileRequests().size(), 1u);
  const FileDialogRequest& request = user.FileRequests()[0];
  EXPECT_EQ(request.defaultExtension, L"gtb");
  EXPECT_EQ(request.filter, L"Data File(*.SY3)|*.SY3|All File(*.*)|*.*||");
  EXPECT_EQ(request.flags & 0x1806u, 0x1806u);
  EXPECT_EQ(request.initialFolder, L"");
}

TEST_F(UpdateOsTest, ANameTypedWithoutExtensionGetsGtbAndAMissingFileIsRefused) {
  MakeFile("_ZR3QUBXI.SY3", image);
  const std::wstring typed = (dir / "firmware" / "_ZR3QUBXI").wstring();
  user.QueueFileName(typed);  // _ZR3QUBXI.gtb does not exist: refused, then the user cancels
  Outcome out = PressUpdate();
  ASSERT_EQ(user.RefusedNames().size(), 1u);
  EXPECT_EQ(out.shown, (std::vector<std::wstring>{kInfo, kConfirm}));
  EXPECT_FALSE(out.portOpen);

  // With a .gtb file there, the typed name leads to it (never to the .SY3 one), and that
  // is not the firmware file.
  MakeFile("_ZR3QUBXI.gtb", image);
  user.QueueFileName(typed);
  out = PressUpdate();
  EXPECT_EQ(out.shown.back(), kIncorrect);
  EXPECT_EQ(scanner.packets, 0);
}

// One run of the sequence on a line of its own, for the table below.
struct SequenceRun {
  UpdateOsTest& test;
  ScriptedOperator& user;
  FakeLine& line;
  testsupport::FakeScanner& scanner;
};

struct EndCase {
  const char* name;
  std::function<void(SequenceRun&)> arrange;
  std::vector<std::wstring> shown;
  bool portOpen;
};

TEST_F(UpdateOsTest, EveryEndShowsItsMessagesAndLeavesPortAndWindowsAsExpected) {
  using Reports = testsupport::FakeScanner::Reports;
  const auto chooseFile = [](SequenceRun& r, const std::string& name) {
    r.user.QueueFileName(r.test.MakeFile(name, r.test.image).wstring());
  };
  const auto good = [&](SequenceRun& r) { chooseFile(r, "_ZR3QUBXI.SY3"); };
  const EndCase cases[] = {
      {"version check fails", [](SequenceRun& r) { r.scanner.versionReply.reset(); }, {kMissing}, true},
      {"not confirmed", [](SequenceRun& r) { r.user.QueueBoxAnswer(IDOK); r.user.QueueBoxAnswer(IDCANCEL); },
       {kInfo, kConfirm}, true},
      {"reopening the port fails", [](SequenceRun& r) { r.line.refuseOpens = {2}; }, {kInfo, kConfirm, kInvalidPort}, false},
      {"configuring the reopened port fails", [](SequenceRun& r) { r.line.refuseSetStates = {2}; },
       {kInfo, kConfirm, kInvalidPort, kMissing}, true},
      {"file choice cancelled", [](SequenceRun&) {}, {kInfo, kConfirm}, false},
      {"file name matches neither name", [&](SequenceRun& r) { chooseFile(r, "OTHER.SY3"); }, {kInfo, kConfirm, kIncorrect}, false},
      {"rewrite step: open fails", [&](SequenceRun& r) { good(r); r.line.refuseOpens = {3}; }, {kInfo, kConfirm, kInvalidPort}, false},
      {"rewrite step: configure fails", [&](SequenceRun& r) { good(r); r.line.refuseSetStates = {3}; },
       {kInfo, kConfirm, kInvalidPort}, false},
      {"rewrite step: configure after the command fails", [&](SequenceRun& r) { good(r); r.line.refuseSetStates = {4}; },
       {kInfo, kConfirm, kInvalidPort}, false},
      {"rewrite step: the file is gone",
       [&](SequenceRun& r) {
         // The scanner's own name: the scanner is asked for it after the file was chosen.
         chooseFile(r, "OTHER.SY3");
         r.scanner.osFileNameReply = "GET_OSFILENAMEOTHER.SY3\r";
         const fs::path path = r.test.dir / "firmware" / "OTHER.SY3";
         r.scanner.onCommand = [path](const std::string& c) {
           if (c == "GET_OSFILENAME") fs::remove(path);
         };
       },
       {kInfo, kConfirm, kOpenFailed}, false},
      {"failure report", [&](SequenceRun& r) { good(r); r.scanner.reports = Reports::Ng; }, {kInfo, kConfirm, kFailed}, false},
      {"reports with CR LF", [&](SequenceRun& r) { good(r); r.scanner.reports = Reports::CrLf; }, {kInfo, kConfirm, kFailed}, false},
      {"only the middle report", [&](SequenceRun& r) { good(r); r.scanner.reports = Reports::Partial; }, {kInfo, kConfirm, kFailed}, false},
      {"no report", [&](SequenceRun& r) { good(r); r.scanner.reports = Reports::Silent; }, {kInfo, kConfirm, kFailed}, false},
      {"the transfer never starts", [&](SequenceRun& r) { good(r); r.scanner.answerStart = false; }, {kInfo, kConfirm, kFailed}, false},
      {"every packet refused", [&](SequenceRun& r) { good(r); r.scanner.nakEveryPacket = 99; }, {kInfo, kConfirm, kFailed}, false},
      // Its own sender failed: a report of a good write is not believed.
      {"the transfer never starts, yet the scanner reports a good write",
       [&](SequenceRun& r) {
         good(r);
         r.scanner.answerStart = false;
         r.scanner.onCommand = [&line = r.line](const std::string& c) {
           if (c == "REWRITE_PROGRAM_ZR3") line.DeliverAfter(65000, platform::fake::ToBytes("SYSTEM DUPLEXING\rSYSTEM PROGRAM WRITE OK\rSYSTEM POWER OFF\r"));
         };
       },
       {kInfo, kConfirm, kFailed}, false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    CaseWorld world;
    SequenceRun run{*this, world.user, world.line, world.scanner};
    c.arrange(run);

    Outcome out{};
    CKestrelDlg dlg;
    world.user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog&) {
      EXPECT_TRUE(ClickButton(dlg, IDC_BTN_UPDATE_OS));
      out.portOpen = dlg.m_SerialComm.m_bOpen;
      out.enabled = IsEnabled(dlg.m_hWnd);
      out.progressShown = IsShown(dlg.m_dlgXmodemPrgrs.m_hWnd);
      out.waitShown = IsShown(dlg.m_dlgWaitMsg.m_hWnd);
    });
    dlg.DoModal();
    EXPECT_EQ(world.user.BoxLines(), c.shown);
    EXPECT_EQ(out.portOpen, c.portOpen);
    EXPECT_TRUE(out.enabled);
    EXPECT_FALSE(out.progressShown);
    EXPECT_FALSE(out.waitShown);
  }
}

TEST_F(UpdateOsTest, ATransferThatFailsStillWaitsForTheReportBeforeGivingUp) {
  user.QueueFileName(MakeFile("_ZR3QUBXI.SY3", image).wstring());
  scanner.answerStart = false;
  const std::uint32_t start = clock.Peek();
  const Outcome out = PressUpdate();
  EXPECT_EQ(out.shown.back(), kFailed);
  // 60 s for the start request, the cancel sequence with its second, then the full 15 s watch.
  EXPECT_GE(static_cast<std::uint32_t>(clock.Peek() - start), 60000u + 1000u + 15000u);
  EXPECT_NE(line.WrittenText().find("\x18\x18\x18\x18\x18"), std::string::npos);
}

TEST_F(UpdateOsTest, TheMainDialogIsDisabledWhileTheRewriteStepRuns) {
  user.QueueFileName(MakeFile("_ZR3QUBXI.SY3", image).wstring());
  HWND main = nullptr;
  bool enabledDuringRewrite = true, clickedDuringRewrite = true;
  scanner.onCommand = [&](const std::string& c) {
    if (c != "REWRITE_PROGRAM_ZR3") return;
    enabledDuringRewrite = IsEnabled(main);
    clickedDuringRewrite = ClickButton(main, IDC_BTN_CHECK_VER);
  };
  RunMainDialog([&](CKestrelDlg& dlg) {
    main = dlg.m_hWnd;
    ClickButton(dlg, IDC_BTN_UPDATE_OS);
  });
  EXPECT_FALSE(enabledDuringRewrite);
  EXPECT_FALSE(clickedDuringRewrite);
  EXPECT_EQ(Shown().back(), kCompleted);
}

TEST_F(UpdateOsTest, TheScannersOwnFileNameIsAcceptedLetterCaseIncluded) {
  struct Case {
    const char* file;
    std::optional<std::string> reply;
    bool accepted;
  } cases[] = {
      {"_ZR3QUBXI.SY3", std::nullopt, true},  // the built-in name: the scanner is not asked
      {"_zr3qubxi.sy3", "GET_OSFILENAME_zr3qubxi.sy3\r", true},
      {"_zr3qubxi.sy3", "GET_OSFILENAME_ZR3QUBXI.SY3\r", false},
      {"_ZR3QUBXI.sy3", "GET_OSFILENAME_ZR3QUBXI.SY3\r", false},
      {"NEWOS.SY3", "GET_OSFILENAMENEWOS.SY3\r", true},
      {"NEWOS.SY3", "GET_OSFILENAME\r", false},  // a reply of 14 characters or fewer
      {"NEWOS.SY3", std::nullopt, false},        // no reply
      // A name that is no UTF-8 (Latin-1), as the system allows it: the same bytes match; the
      // replacement characters a text conversion would make of them do not.
      {"\xe9t\xe9.SY3", "GET_OSFILENAME\xe9t\xe9.SY3\r", true},
      {"\xe9t\xe9.SY3", "GET_OSFILENAME\xef\xbf\xbdt\xef\xbf\xbd.SY3\r", false},
      {"\xe9t\xe9.SY3", "GET_OSFILENAME?t?.SY3\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CaseWorld world;
    world.scanner.osFileNameReply = c.reply;
    fs::create_directories(dir / "deep" / "er");
    const fs::path path = dir / "deep" / "er" / c.file;
    std::ofstream(path, std::ios::binary) << "OS";
    world.user.QueueFileName(platform::PathToWide(path));
    CKestrelDlg dlg;
    world.user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog&) { ClickButton(dlg, IDC_BTN_UPDATE_OS); });
    dlg.DoModal();
    EXPECT_EQ(world.user.BoxLines().back(), c.accepted ? kCompleted : kIncorrect);
    const bool asked = std::find(world.scanner.commands.begin(), world.scanner.commands.end(), "GET_OSFILENAME") !=
                       world.scanner.commands.end();
    EXPECT_EQ(asked, std::string(c.file) != "_ZR3QUBXI.SY3");
    fs::remove(path);
  }
}

TEST_F(UpdateOsTest, CheckFlashFileNameComparesNameAndExtensionOnly) {
  CKestrelDlg dlg;
  const struct {
    std::wstring path, expected;
    bool same;
  } cases[] = {
      {L"/any/folder/_ZR3QUBXI.SY3", L"_ZR3QUBXI.SY3", true},
      {L"_ZR3QUBXI.SY3", L"_ZR3QUBXI.SY3", true},
      {L"/x/_zr3qubxi.sy3", L"_ZR3QUBXI.SY3", false},
      {L"/x/_ZR3QUBXI.sy3", L"_ZR3QUBXI.SY3", false},
      {L"/x/_ZR3QUBXI.SY3.bak", L"_ZR3QUBXI.SY3", false},
      {L"/x/_ZR3QUBXI.gtb", L"_ZR3QUBXI.SY3", false},
      {L"/x/_ZR3QUBX\u00cf.SY3", L"_ZR3QUBXI.SY3", false},
      {L"/x/anything.SY3", L"", false},
      {L"/x/" + std::wstring(300, L'a') + L".SY3", std::wstring(300, L'a') + L".SY3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dlg.CheckFlashFileName(c.path, c.expected), c.same);
}

TEST_F(UpdateOsTest, AnEmptyFileIsSentAsAnImageOfNoBytes) {
  user.QueueFileName(MakeFile("_ZR3QUBXI.SY3", {}).wstring());
  const Outcome out = PressUpdate();
  EXPECT_EQ(out.shown.back(), kCompleted);
  EXPECT_EQ(scanner.packets, 0);
  EXPECT_TRUE(scanner.transferComplete);
}

TEST_F(UpdateOsTest, AFileThatCannotBeSentWholeIsRefusedBeforeTheRewriteCommand) {
  const fs::path path = dir / "firmware" / "_ZR3QUBXI.SY3";
  // 4 GiB and more: its length does not fit the transfer's count. Within 895 bytes of 4 GiB:
  // its length does, its padding to whole packets does not.
  for (const std::uintmax_t size : {(std::uintmax_t{1} << 32) + 1, (std::uintmax_t{1} << 32) - 895,
                                    (std::uintmax_t{1} << 32) - 1}) {
    SCOPED_TRACE(size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "x";
    std::error_code ec;
    fs::resize_file(path, size, ec);  // sparse: takes no disk space
    if (ec) GTEST_SKIP() << "no sparse 4 GiB file here: " << ec.message();
    user.QueueFileName(path.wstring());
    scanner.commands.clear();
    const std::size_t before = Shown().size();
    const Outcome out = PressUpdate();
    EXPECT_EQ(std::vector<std::wstring>(out.shown.begin() + static_cast<std::ptrdiff_t>(before), out.shown.end()),
              (std::vector<std::wstring>{kInfo, kConfirm, kOpenFailed}));
    EXPECT_EQ(scanner.packets, 0);
    EXPECT_FALSE(out.portOpen);
    // The length is known before the rewrite command would go out: the scanner never hears it.
    EXPECT_EQ(scanner.commands, std::vector<std::string>{"VERSION"});
  }
}

TEST_F(UpdateOsTest, AFileThatAnotherProgramHoldsIsRefusedBeforeTheScannerHearsTheRewriteCommand) {
  const fs::path path = MakeFile("_ZR3QUBXI.SY3", image);
  CFile otherProgram;
  ASSERT_TRUE(otherProgram.Open(path.wstring(), CFile::modeRead | CFile::shareExclusive));
  user.QueueFileName(path.wstring());
  const Outcome out = PressUpdate();
  EXPECT_EQ(out.shown, (std::vector<std::wstring>{kInfo, kConfirm, kOpenFailed}));
  EXPECT_EQ(scanner.commands, std::vector<std::string>{"VERSION"});
  EXPECT_EQ(line.WrittenText().find("REWRITE_PROGRAM_ZR3"), std::string::npos);
  EXPECT_FALSE(out.portOpen);
}

TEST_F(UpdateOsTest, AFileThatReadsShorterThanItsLengthFailsTheUpdateAndSendsNothing) {
  // A system file claims a length of 4096 bytes and gives a few: the read comes out short,
  // as when a file shrinks while it is read. The rewrite step's catch-all takes it.
  const fs::path shortFile = "/sys/devices/system/cpu/online";
  std::error_code ec;
  if (fs::file_size(shortFile, ec) != 4096 || ec) GTEST_SKIP() << "no such system file here";
  const fs::path link = dir / "firmware" / "_ZR3QUBXI.SY3";
  fs::create_symlink(shortFile, link, ec);
  if (ec) GTEST_SKIP() << "no symbolic link to a system file here: " << ec.message();
  user.QueueFileName(link.wstring());
  const Outcome out = PressUpdate();
  EXPECT_EQ(out.shown, (std::vector<std::wstring>{kInfo, kConfirm, kFailed}));
  EXPECT_EQ(scanner.packets, 0);
  EXPECT_EQ(scanner.commands, std::vector<std::string>{"VERSION"});
  EXPECT_FALSE(out.portOpen);
  EXPECT_TRUE(out.enabled);
  EXPECT_FALSE(out.waitShown);
}

TEST_F(UpdateOsTest, TheUpdateCarriesOnWithoutModelessWindowsThatCouldNotBeMade) {
  user.QueueFileName(MakeFile("_ZR3QUBXI.SY3", image).wstring());
  RunMainDialog([&](CKestrelDlg& dlg) {
    g_pDlgXmodemPrgrs = nullptr;  // as when making the window threw
    dlg.m_dlgWaitMsg.DestroyWindow();  // as when making it failed: an object without a window
    ClickButton(dlg, IDC_BTN_UPDATE_OS);
  });
  EXPECT_EQ(Shown().back(), kCompleted);
  EXPECT_EQ(scanner.image, Padded(image));
}


// The file dialog is opened without an owner: the main dialog becomes its owner and takes no
// input while it runs, so no second "Update OS" and no "Cancel" can start under it.
TEST_F(UpdateOsTest, TheFileDialogIsOwnedByTheMainDialogWhichTakesNoInputMeanwhile) {
  struct WatchingUser : ScriptedOperator {
    HWND owner = nullptr;
    bool ownerEnabled = true;
    bool clicked = true;
    std::optional<std::wstring> AnswerFileDialog(const FileDialogRequest& request) override {
      owner = request.owner;
      ownerEnabled = IsEnabled(request.owner);
      clicked = ClickButton(request.owner, IDC_BTN_UPDATE_OS) || ClickButton(request.owner, IDCANCEL);
      return ScriptedOperator::AnswerFileDialog(request);
    }
  } watching;
  ScopedOperator scoped(watching);
  watching.QueueFileName(MakeFile("_ZR3QUBXI.SY3", image).wstring());
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;  // as InitInstance makes it
  HWND main = nullptr;
  bool enabledAfter = false;
  watching.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog& d) {
    main = d.m_hWnd;
    ClickButton(d, IDC_BTN_UPDATE_OS);
    enabledAfter = IsEnabled(main);
  });
  dlg.DoModal();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(watching.owner, main);
  EXPECT_FALSE(watching.ownerEnabled);
  EXPECT_FALSE(watching.clicked);
  EXPECT_TRUE(enabledAfter);
  EXPECT_EQ(watching.BoxLines().back(), kCompleted);
  EXPECT_EQ(scanner.image, Padded(image));
}

// Enter and Escape, Alt+F4 (SC_CLOSE) and WM_CLOSE reaching the windows while the program's
// pump runs (during the transfer and during the watch for the reports) change nothing: the
// main dialog goes on, and the progress dialog and the wait notice are shown and hidden by
// the program alone, each exactly once.
TEST_F(UpdateOsTest, KeysAndClosingDuringAnUpdateChangeNothing) {
  struct Disturber : Observer {
    HWND main = nullptr, progress = nullptr, notice = nullptr;
    std::vector<std::string> shows;
    bool progressDone = false, noticeDone = false;
    void Disturb(HWND hDlg) {
      for (HWND target : {main, GetDlgItem(main, IDC_CMB_PORT), hDlg, GetDlgItem(hDlg, IDC_EDT_FILE_NAME)}) {
        if (target == nullptr) continue;
        PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(target, WM_KEYDOWN, VK_RETURN, 0);
      }
      PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
      PostMessageW(hDlg, WM_CLOSE, 0, 0);
    }
    void OnRepaint(HWND) override {}
    void OnShowWindow(HWND hWnd, bool shown) override {
      if (hWnd == progress) shows.push_back(shown ? "progress shown" : "progress hidden");
      if (hWnd == notice) shows.push_back(shown ? "notice shown" : "notice hidden");
    }
    void OnIdle() override {
      if (!progressDone && IsShown(progress)) {
        progressDone = true;
        Disturb(progress);
      }
      if (!noticeDone && IsShown(notice)) {
        noticeDone = true;
        Disturb(notice);
      }
    }
  } disturber;
  ScopedObserver watching(disturber);
  user.QueueFileName(MakeFile("_ZR3QUBXI.SY3", image).wstring());
  bool endingAfterUpdate = true;
  RunMainDialog([&](CKestrelDlg& dlg) {
    disturber.main = dlg.m_hWnd;
    disturber.progress = dlg.m_dlgXmodemPrgrs.m_hWnd;
    disturber.notice = dlg.m_dlgWaitMsg.m_hWnd;
    ClickButton(dlg, IDC_BTN_UPDATE_OS);
    endingAfterUpdate = dlg.IsEnding();
  });
  EXPECT_TRUE(disturber.progressDone);
  EXPECT_TRUE(disturber.noticeDone);
  EXPECT_FALSE(endingAfterUpdate);
  EXPECT_EQ(disturber.shows,
            (std::vector<std::string>{"progress shown", "progress hidden", "notice shown", "notice hidden"}));
  EXPECT_EQ(Shown().back(), kCompleted);
  EXPECT_EQ(scanner.image, Padded(image));
}

}  // namespace
}  // namespace apptest
