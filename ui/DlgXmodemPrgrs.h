// The transfer progress dialog: the file name, the blocks transferred (against the total
// when sending), the resends of the current block, and a progress bar. Modeless, owned by
// the main dialog, shown and hidden only by the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/toolkit.h"

class CDlgXmodemPrgrs : public platform::CDialog {
public:
  explicit CDlgXmodemPrgrs(platform::CWnd* pParent = nullptr);
  ~CDlgXmodemPrgrs() override;

  bool BeginTransfer(bool bSend, std::wstring sFileName);
  void SetTotal(std::int32_t nBlocks, std::int32_t nBytes);
  void UpdateBlockCount(std::int32_t nBlock);
  void UpdateResendCount(std::int32_t nResend);
  bool ResetCounters();
  bool ApplyModeTexts();

  void OnShowWindow(bool bShow, platform::UINT nStatus);
  bool OnInitDialog() override;
  bool PreTranslateMessage(platform::MSG* pMsg) override;
  void DoDataExchange(platform::CDataExchange* pDX) override;
  const platform::MessageMap& GetMessageMap() const override;

  bool m_bSend = true;
  std::wstring m_sFileName;
  std::int32_t m_nTotalBytes = 0;
  std::int32_t m_nTotalBlocks = 0;
  platform::CProgressCtrl m_ctrlProgress;
  bool m_bShown = false;
  platform::CStatic m_stcResend;   // 1011
  platform::CStatic m_stcBytes;    // 1005
  platform::CStatic m_stcBlocks;   // 1007
  platform::CEdit m_edtResend;     // 1009
  platform::CEdit m_edtBlocks;     // 1008
  platform::CEdit m_edtBytes;      // 1006
  platform::CEdit m_edtFileName;   // 1004
};

// Set by the main dialog once it has made the window; zero before that, and zero for good
// when making it threw.
extern CDlgXmodemPrgrs* g_pDlgXmodemPrgrs;

// The progress dialog when there is one with a window, else null. Every user goes through
// this, so a dialog that could not be made is passed over instead of being used.
CDlgXmodemPrgrs* ProgressDialogWithWindow();
