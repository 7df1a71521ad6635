// "Check Ver.": open the chosen port, ask the scanner for its OS version, and show it.
#include "app/KestrelDlg.h"

using namespace platform;

namespace {
const wchar_t kDeviceMissing[] = L"Device not exist or device power off.\n Please check cable connect, device!";
}  // namespace

void CKestrelDlg::OnClickedCheckVer() { CheckVersion(); }

bool CKestrelDlg::CheckVersion() {
  std::wstring sPortData;
  m_cmbPort.GetWindowText(sPortData);
  m_sPortData = sPortData;

  if (m_SerialComm.m_bOpen) m_SerialComm.Close();

  std::wstring sVersion;
  std::wstring sData;

  if (!m_SerialComm.Open(m_sPortData)) {
    MessageBox(L"Invalid port number.", L"ERROR", MB_ICONERROR);
    return false;
  }

  if (ConfigurePort(L"11520", L"8", L"1", L"NONE")) {
    if (SendCommand(g_sCmdVersion, sData)) {
      // The reply repeats the command word; the version follows it. The first characters
      // are dropped whatever they are.
      if (sData.size() > g_sCmdVersion.size()) sVersion = sData.substr(g_sCmdVersion.size());
    }
  }

  if (sVersion.empty()) {
    MessageBox(kDeviceMissing, L"ERROR", MB_ICONERROR);
    return false;
  }

  // "INFOMATION" is the program's own spelling of this box's caption.
  const std::wstring sInfo = L"ZR3 Current Infomation \r\n OS Version : " + sVersion;
  MessageBox(sInfo, L"INFOMATION", MB_ICONINFORMATION);
  return true;
}
