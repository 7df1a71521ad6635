#include "app/KestrelDlg.h"

#include "ui/AboutDlg.h"
#include "ui/resource_ids.h"

using namespace platform;

const std::wstring g_sCmdVersion = L"VERSION";
const std::wstring g_sCmdOsFileName = L"GET_OSFILENAME";
const std::wstring g_sOsFileName = L"_ZR3QUBXI.SY3";

CKestrelDlg::CKestrelDlg(CWnd* pParent) : CDialogEx(IDD_KESTREL_DIALOG, pParent), m_hIcon(nullptr) {
  CWinApp* pApp = AfxGetApp();
  m_hIcon = pApp != nullptr ? pApp->LoadIcon(IDR_MAINFRAME) : nullptr;
}

CKestrelDlg::~CKestrelDlg() {
  // The program-wide pointers lead to members of this dialog: they must not outlive it.
  if (g_pDlgXmodemPrgrs == &m_dlgXmodemPrgrs) g_pDlgXmodemPrgrs = nullptr;
  if (g_pDlgWaitMsg == &m_dlgWaitMsg) g_pDlgWaitMsg = nullptr;
}

void CKestrelDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CMB_PORT, m_cmbPort);
}

const MessageMap& CKestrelDlg::GetMessageMap() const {
  static const MessageMap map = {
      MapSysCommand(&CKestrelDlg::OnSysCommand),
      MapPaint(&CKestrelDlg::OnPaint),
      MapQueryDragIcon(&CKestrelDlg::OnQueryDragIcon),
      MapButtonClicked(IDC_BTN_UPDATE_OS, &CKestrelDlg::OnClickedUpdateOs),
      MapButtonClicked(IDC_BTN_CHECK_VER, &CKestrelDlg::OnClickedCheckVer),
  };
  return map;
}

bool CKestrelDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();

  // The About item at the end of the system menu.
  CMenu* pSysMenu = GetSystemMenu(false);
  if (pSysMenu != nullptr) {
    std::wstring strAboutMenu;
    LoadString(IDS_ABOUTBOX, strAboutMenu);
    if (!strAboutMenu.empty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
    }
  }

  SetIcon(m_hIcon, true);
  SetIcon(m_hIcon, false);

  // The two modeless windows exist hidden from here on. Whether making them worked is not
  // looked at: the code that uses them checks for a window first.
  try {
    m_dlgXmodemPrgrs.Create(IDD_DLG_XMODEM_PRGRS, this);
    g_pDlgXmodemPrgrs = &m_dlgXmodemPrgrs;
  } catch (...) {
  }
  try {
    m_dlgWaitMsg.Create(IDD_DLG_WAIT_MSG, this);
    g_pDlgWaitMsg = &m_dlgWaitMsg;
  } catch (...) {
  }

  // The port list is fixed: no port is probed, opened or checked for existence.
  m_cmbPort.ResetContent();
  for (int i = 1; i <= 99; ++i) {
    m_cmbPort.AddString(L"COM" + std::to_wstring(i));
  }
  m_cmbPort.SetCurSel(3);  // COM4

  return true;
}

void CKestrelDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialogEx::OnSysCommand(nID, lParam);
  }
}

void CKestrelDlg::OnPaint() {
  if (IsIconic()) {
    // A minimised window shows the application icon, centred in its client area.
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialogEx::OnPaint();
  }
}

HCURSOR CKestrelDlg::OnQueryDragIcon() { return m_hIcon; }
