// The main dialog: the port list and the two working buttons, and the home of everything
// else (the serial port, the two modeless windows, the window icon). The sequences behind
// the buttons, the command exchange and the write-result monitor are its members.
#pragma once

#include <cstdint>
#include <string>

#include "platform/toolkit.h"
#include "serial/CommSettings.h"
#include "serial/SerialComm.h"
#include "ui/DlgWaitMsg.h"
#include "ui/DlgXmodemPrgrs.h"

class CKestrelDlg : public platform::CDialogEx {
public:
  explicit CKestrelDlg(platform::CWnd* pParent = nullptr);
  ~CKestrelDlg() override;

  // Dialog hooks and handlers (app/KestrelDlg.cpp).
  void DoDataExchange(platform::CDataExchange* pDX) override;
  bool OnInitDialog() override;
  const platform::MessageMap& GetMessageMap() const override;
  void OnSysCommand(platform::UINT nID, platform::LPARAM lParam);
  void OnPaint();
  platform::HCURSOR OnQueryDragIcon();

  // "Update OS" (app/UpdateOs.cpp) and the firmware file (app/FlashFile.cpp).
  void OnClickedUpdateOs();
  void UpdateOs();
  bool RewriteProgram(std::wstring sFileName, CommSettings CommSet);
  bool SelectFlashFile(std::wstring& sFileName);
  bool CheckFlashFileName(const std::wstring& sFileName, std::wstring sExpected);

  // "Check Ver." (app/CheckVersion.cpp).
  void OnClickedCheckVer();
  bool CheckVersion();

  // The command exchange (protocol/CommandExchange.cpp).
  bool ConfigurePort(std::wstring sBaud, std::wstring sDataBit, std::wstring sStopBit, std::wstring sParity);
  bool SendCommand(std::wstring sCmd, std::wstring& sData);
  int ExchangeCommand(std::wstring sCmd, const std::uint8_t* pHead, std::int32_t iHeadLen,
                      const std::uint8_t* pTerm, std::int32_t iTermLen, const std::uint8_t* pDelm,
                      std::int32_t iDelmLen, std::uint8_t* pData, std::int32_t* piSize,
                      std::uint8_t* pbytDelm);

  // The write-result monitor (protocol/WriteResultMonitor.cpp).
  bool WaitWriteResult();
  bool WatchReports(const std::uint8_t* pMsgData, std::int32_t iMsgLen, const std::uint8_t* pErrData,
                    std::int32_t iErrLen, std::uint32_t dwTimeout);

  // Members, in this order.
  CDlgWaitMsg m_dlgWaitMsg;
  CSerialComm m_SerialComm;
  std::wstring m_sPortData;
  platform::HICON m_hIcon;
  CDlgXmodemPrgrs m_dlgXmodemPrgrs;
  platform::CComboBox m_cmbPort;
};

// Program-wide command words and the firmware file name accepted without asking.
extern const std::wstring g_sCmdVersion;      // "VERSION"
extern const std::wstring g_sCmdOsFileName;   // "GET_OSFILENAME"
extern const std::wstring g_sOsFileName;      // "_ZR3QUBXI.SY3"
