#include "ui/DlgWaitMsg.h"

#include "ui/resource_ids.h"

using namespace platform;

CDlgWaitMsg* g_pDlgWaitMsg = nullptr;

CDlgWaitMsg* WaitNoticeWithWindow() {
  return g_pDlgWaitMsg != nullptr && g_pDlgWaitMsg->GetSafeHwnd() != nullptr ? g_pDlgWaitMsg : nullptr;
}

CDlgWaitMsg::CDlgWaitMsg(CWnd* pParent) : CDialog(IDD_DLG_WAIT_MSG, pParent) {}

CDlgWaitMsg::~CDlgWaitMsg() = default;

void CDlgWaitMsg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_STC_WAIT_MSG, m_stcWaitMsg);
}

const MessageMap& CDlgWaitMsg::GetMessageMap() const {
  static const MessageMap map = {
      MapShowWindow(&CDlgWaitMsg::OnShowWindow),
  };
  return map;
}

bool CDlgWaitMsg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The blank after the dots is part of the text and of its centring.
  m_stcWaitMsg.SetWindowText(L"Updating now ... ");
  return true;
}

bool CDlgWaitMsg::PreTranslateMessage(MSG* pMsg) {
  // The notice cannot be closed by the user: Enter and Escape do nothing here.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return true;
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgWaitMsg::OnShowWindow(bool bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  m_bShown = bShow;
}
