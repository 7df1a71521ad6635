// The dialog toolkit as the program uses it: an application object, windows and dialogs
// built from templates, a few controls, message boxes, the file-open dialog, the system
// menu and the message queue. Names and meanings follow the toolkit the program was
// designed on, so the program reads the same on every backend.
//
// Which backend provides the windows is chosen when the program is linked: headless
// (in-memory windows and a scripted or console user), wx, or win32. The message routing
// below is common to all of them: a message goes to PreTranslateMessage first (which may
// consume it), then to the window's message map, then to the default handling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/resources.h"

namespace platform {

using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;

struct WindowObject;            // a backend's window
struct IconObject;              // a backend's loaded icon
struct DeviceContextObject;     // a backend's paint context
using HWND = WindowObject*;
using HICON = IconObject*;
using HCURSOR = IconObject*;
using HDC = DeviceContextObject*;

// Messages the program handles or sends.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;

constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;        // the user picked another entry of a combo box

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_STATIC = -1;
constexpr UINT ID_HELP = 57670;          // the toolkit's help command (0xE146)

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;

constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_BORDER = 0x00800000;

constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

constexpr WPARAM MakeWParam(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LowWord(WPARAM w) { return static_cast<unsigned>(w & 0xFFFFu); }
constexpr unsigned HighWord(WPARAM w) { return static_cast<unsigned>((w >> 16) & 0xFFFFu); }

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct RECT {
  long left = 0, top = 0, right = 0, bottom = 0;
};

struct CRect : RECT {
  CRect() = default;
  CRect(long l, long t, long r, long b) : RECT{l, t, r, b} {}
  int Width() const { return static_cast<int>(right - left); }
  int Height() const { return static_cast<int>(bottom - top); }
};

class CWnd;
class CDialog;
class CDataExchange;

// ---------------------------------------------------------------------------------------
// Message maps: an explicit table of (message, notification, control id, handler), searched
// in order. The Map... helpers make an entry from a member function of the dialog class.

struct MessageMapEntry {
  UINT message;
  UINT code;   // notification code for WM_COMMAND entries
  int id;      // control id for WM_COMMAND entries, 0 otherwise
  std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler;
};
using MessageMap = std::vector<MessageMapEntry>;

template <class T>
MessageMapEntry MapButtonClicked(int id, void (T::*fn)()) {
  return {WM_COMMAND, BN_CLICKED, id, [fn](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*fn)();
            return 0;
          }};
}
template <class T>
MessageMapEntry MapCommand(UINT id, void (T::*fn)()) {
  return {WM_COMMAND, BN_CLICKED, static_cast<int>(id), [fn](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*fn)();
            return 0;
          }};
}
template <class T>
MessageMapEntry MapSysCommand(void (T::*fn)(UINT, LPARAM)) {
  return {WM_SYSCOMMAND, 0, 0, [fn](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT {
            (static_cast<T&>(w).*fn)(static_cast<UINT>(wp), lp);
            return 0;
          }};
}
template <class T>
MessageMapEntry MapPaint(void (T::*fn)()) {
  return {WM_PAINT, 0, 0, [fn](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*fn)();
            return 0;
          }};
}
template <class T>
MessageMapEntry MapQueryDragIcon(HCURSOR (T::*fn)()) {
  return {WM_QUERYDRAGICON, 0, 0, [fn](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            return reinterpret_cast<LRESULT>((static_cast<T&>(w).*fn)());
          }};
}
template <class T>
MessageMapEntry MapShowWindow(void (T::*fn)(bool, UINT)) {
  return {WM_SHOWWINDOW, 0, 0, [fn](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT {
            (static_cast<T&>(w).*fn)(wp != 0, static_cast<UINT>(lp));
            return 0;
          }};
}

// ---------------------------------------------------------------------------------------
// Menus (only the window's system menu is used).

class CMenu {
public:
  explicit CMenu(HWND owner = nullptr) : m_owner(owner) {}
  bool AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const wchar_t* lpszNewItem = nullptr);

private:
  HWND m_owner;
};

// ---------------------------------------------------------------------------------------
// Windows.

class CWnd {
public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  bool ShowWindow(int nCmdShow);
  // Returns whether the window was disabled before.
  bool EnableWindow(bool bEnable = true);
  bool IsWindowEnabled() const;
  bool IsWindowVisible() const;
  bool IsIconic() const;

  void SetWindowText(const std::wstring& text);
  void GetWindowText(std::wstring& text) const;
  std::wstring GetWindowText() const;

  // Repaints the whole window and its children at once (nothing while it is hidden).
  void RedrawWindow();
  void GetClientRect(RECT* lpRect) const;

  int MessageBox(const std::wstring& text, const std::wstring& caption = L"", UINT nType = MB_OK);

  HICON SetIcon(HICON hIcon, bool bBigIcon);
  // The window's system menu (null when it has none). bRevert is accepted for form.
  CMenu* GetSystemMenu(bool bRevert);

  // Routes a message through this window at once and returns the handler's result.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  bool DestroyWindow();

  // Key pre-translation: true consumes the message.
  virtual bool PreTranslateMessage(MSG* pMsg);

  // The message map of the window's class (empty for a plain window).
  virtual const MessageMap& GetMessageMap() const;

  // Routing: message map first, then DefaultHandling. Backends deliver through this.
  LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // What the toolkit does with a message the map does not handle.
  virtual LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

  // Default handlers the program calls from its own overrides ("let the toolkit do its
  // default processing first").
  void OnShowWindow(bool bShow, UINT nStatus);
  void OnPaint();
  void OnSysCommand(UINT nID, LPARAM lParam);

  // Finds the CWnd that represents a window (null for a window the program has no object for).
  static CWnd* FromHandle(HWND hWnd);
  // Attaches this object to an existing window (a dialog's control) / detaches it.
  void Attach(HWND hWnd);
  HWND Detach();

protected:
  // The backend's own processing of a message nobody else handled (minimising and
  // restoring on WM_SYSCOMMAND, for instance).
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
  CMenu m_systemMenu;
};

// Window handles, as the backends keep them. A handle that does not name a live window
// (destroyed, or never made) is answered with null / false.
bool IsWindow(HWND hWnd);
bool IsWindowEnabled(HWND hWnd);
// The first control of a dialog with the given id (the one from the template when a control
// of the same id was added at run time), or null.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
// A control's dialog; a dialog's owner.
HWND GetParent(HWND hWnd);

// Delivers a message that comes from the queue or from the user: PreTranslateMessage of every
// window object from the target up to its dialog first (true consumes it), then the target's
// message map and default handling. Returns the handler's result (0 when consumed).
LRESULT RouteInputMessage(const MSG& msg);

class CStatic : public CWnd {};
class CEdit : public CWnd {};
class CButton : public CWnd {};

class CComboBox : public CWnd {
public:
  void ResetContent();
  int AddString(const std::wstring& text);   // returns the index of the new entry
  int SetCurSel(int nSelect);                // -1 when the index is out of range
  int GetCurSel() const;
  int GetCount() const;
  void GetLBText(int nIndex, std::wstring& text) const;
};

class CProgressCtrl : public CWnd {
public:
  bool Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // The 16-bit range message: both bounds are taken modulo 65536.
  void SetRange(short nLower, short nUpper);
  int SetPos(int nPos);   // returns the previous position
  int GetPos() const;
  void GetRange(int& nLower, int& nUpper) const;
};

// Binding of a dialog's controls to member objects.
class CDataExchange {
public:
  CDataExchange(CDialog* pDlgWnd, bool bSaveAndValidate) : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}
  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// ---------------------------------------------------------------------------------------
// Dialogs.

class CDialog : public CWnd {
public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Runs the dialog modally: IDOK / IDCANCEL (or the code given to EndDialog), or -1 when the
  // window could not be made.
  virtual INT_PTR DoModal();
  // Creates the dialog modeless with the given owner. It exists hidden unless its template
  // says visible, and dies with its owner.
  virtual bool Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int nResult);
  bool UpdateData(bool bSaveAndValidate = true);

  bool PreTranslateMessage(MSG* pMsg) override;
  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT TemplateId() const { return m_nIDTemplate; }
  CWnd* ParentWnd() const { return m_pParentWnd; }
  // True once EndDialog was called during the current modal run.
  bool IsEnding() const { return m_bEnding; }
  int EndCode() const { return m_nEndCode; }

protected:
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  bool m_bEnding = false;
  int m_nEndCode = IDCANCEL;
};

// The dialog class with the optional background; nothing of it is used.
class CDialogEx : public CDialog {
public:
  using CDialog::CDialog;
};

// ---------------------------------------------------------------------------------------
// The file-open dialog.

struct OPENFILENAME {
  DWORD Flags = 0;
  const wchar_t* lpstrInitialDir = nullptr;
};

class CFileDialog {
public:
  CFileDialog(bool bOpenFileDialog, const wchar_t* lpszDefExt = nullptr,
              const wchar_t* lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
              const wchar_t* lpszFilter = nullptr, CWnd* pParentWnd = nullptr, DWORD dwSize = 0,
              bool bVistaStyle = true);

  // IDOK with the full path of a confirmed file, IDCANCEL otherwise.
  INT_PTR DoModal();
  std::wstring GetPathName() const { return m_sPathName; }

  // What every backend does with a name the user typed or picked, as the system's own dialog
  // does: the default extension is added when the last part of the name has none; a
  // relative name is taken from the initial folder (the current one when that is empty) and
  // made absolute; OFN_FILEMUSTEXIST refuses anything but an existing file, OFN_PATHMUSTEXIST
  // a name whose folder does not exist. True with the full path, or false with the reason to
  // tell the user.
  bool ResolveChosenName(const std::wstring& sName, std::wstring& sFullPath,
                         std::wstring& sWhyRefused) const;

  OPENFILENAME m_ofn;

  // What the backends read.
  bool IsOpenDialog() const { return m_bOpenFileDialog; }
  const std::wstring& DefaultExtension() const { return m_sDefExt; }
  const std::wstring& InitialFileName() const { return m_sFileName; }
  const std::wstring& Filter() const { return m_sFilter; }
  CWnd* ParentWnd() const { return m_pParentWnd; }
  bool IsVistaStyle() const { return m_bVistaStyle; }
  // The window that owns the dialog while it runs: the parent given, else the program's main
  // window (null when there is neither). The owner takes no input until the dialog is closed.
  HWND OwnerWindow() const;

private:
  bool m_bOpenFileDialog;
  std::wstring m_sDefExt;
  std::wstring m_sFileName;
  std::wstring m_sFilter;
  CWnd* m_pParentWnd;
  bool m_bVistaStyle;
  std::wstring m_sPathName;
};

// ---------------------------------------------------------------------------------------
// Painting (used only to draw the icon of a minimised window).

class CPaintDC {
public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  HDC GetSafeHdc() const { return m_hDC; }
  bool DrawIcon(int x, int y, HICON hIcon);

private:
  CWnd* m_pWnd;
  HDC m_hDC = nullptr;
};

int GetSystemMetrics(int nIndex);

// ---------------------------------------------------------------------------------------
// The application object and start-up.

class CWinApp : public CWnd {
public:
  explicit CWinApp(const wchar_t* lpszAppName = nullptr);
  ~CWinApp() override;

  virtual bool InitInstance();
  HICON LoadIcon(UINT nIDResource) const;
  void SetRegistryKey(const wchar_t* lpszRegistryKey);
  void OnHelp();
  const MessageMap& GetMessageMap() const override;

  CWnd* m_pMainWnd = nullptr;
  DWORD m_dwRestartManagerSupportFlags = 0;
  std::wstring m_sRegistryKey;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
void AfxEnableControlContainer();

class CShellManager {
public:
  CShellManager();
  ~CShellManager();
};

class CMFCVisualManagerWindows {
public:
  static constexpr const char* kName = "windows";
};
class CMFCVisualManager {
public:
  // Makes the native-look visual manager the default one (a no-op where the backend draws
  // native controls anyway).
  template <class T>
  static void SetDefaultManager() { SetDefaultManagerNamed(T::kName); }
  static void SetDefaultManagerNamed(const char* name);
};

// Debug trace output (application-message category, level 0). Never shown to the user.
void TraceAppMsg(const char* text);
// What was traced so far in this process (tests read it).
const std::vector<std::string>& TraceLog();

// Runs the installed application object: InitInstance, and nothing more when it returns
// false. Returns the process exit status. Every backend's entry point ends up here.
int RunApplication();

// ---------------------------------------------------------------------------------------
// The calling thread's message queue.

bool PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
bool TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageW(const MSG* lpMsg);
bool PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
