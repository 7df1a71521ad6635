// The "Updating now ..." notice shown while the scanner writes its new OS. Modeless, owned
// by the main dialog; no buttons, no close box, and Enter and Escape do nothing in it.
#pragma once

#include "platform/toolkit.h"

class CDlgWaitMsg : public platform::CDialog {
public:
  explicit CDlgWaitMsg(platform::CWnd* pParent = nullptr);
  ~CDlgWaitMsg() override;

  bool OnInitDialog() override;
  bool PreTranslateMessage(platform::MSG* pMsg) override;
  void DoDataExchange(platform::CDataExchange* pDX) override;
  const platform::MessageMap& GetMessageMap() const override;
  void OnShowWindow(bool bShow, platform::UINT nStatus);

  bool m_bShown = false;
  platform::CStatic m_stcWaitMsg;  // 1002
};

extern CDlgWaitMsg* g_pDlgWaitMsg;

// The wait notice when there is one with a window, else null.
CDlgWaitMsg* WaitNoticeWithWindow();
