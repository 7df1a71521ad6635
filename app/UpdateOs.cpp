// "Update OS": version check, confirmation, file choice and check, then the rewrite step:
// the rewrite command, the XMODEM-1K transfer of the whole file and the watch for the
// scanner's write report.
#include <limits>
#include <memory>

#include "app/KestrelDlg.h"
#include "platform/file.h"
#include "platform/text.h"
#include "xmodem/Protocol.h"

using namespace platform;

namespace {
const wchar_t kDeviceMissing[] = L"Device not exist or device power off.\n Please check cable connect, device!";
const wchar_t kReconnect[] = L"Remove the USB cable.\r\nThen, reconnect the USB cable and press the OK button.";

void ShowIfHidden(CDialog& dlg, bool bShown) {
  if (!bShown) dlg.ShowWindow(SW_SHOW);
}
void HideIfShown(CDialog& dlg, bool bShown) {
  if (bShown) dlg.ShowWindow(SW_HIDE);
}
}  // namespace

void CKestrelDlg::OnClickedUpdateOs() {
  std::wstring sPortData;
  m_cmbPort.GetWindowText(sPortData);
  m_sPortData = sPortData;
  UpdateOs();
}

void CKestrelDlg::UpdateOs() {
  std::wstring sFileName;
  std::wstring sData;
  std::wstring sOSFileName;
  CommSettings CommSet;

  if (!CheckVersion()) return;

  if (MessageBox(L"Is scanner firmware to be updated?", L"CONFIRMATION", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    return;
  }

  if (m_SerialComm.m_bOpen) m_SerialComm.Close();

  if (!m_SerialComm.Open(m_sPortData)) {
    MessageBox(L"Invalid port number.", L"ERROR", MB_ICONERROR);
    return;
  }

  if (!ConfigurePort(L"11520", L"8", L"1", L"NONE")) {
    MessageBox(kDeviceMissing, L"ERROR", MB_ICONERROR);
    return;
  }

  if (!SelectFlashFile(sFileName)) {
    if (m_SerialComm.m_bOpen) m_SerialComm.Close();
    return;
  }

  if (!CheckFlashFileName(sFileName, g_sOsFileName)) {
    // Not the built-in name: ask the scanner which name it expects.
    if (SendCommand(g_sCmdOsFileName, sData)) {
      if (sData.size() > g_sCmdOsFileName.size()) sOSFileName = sData.substr(g_sCmdOsFileName.size());
    }
    if (!CheckFlashFileName(sFileName, sOSFileName)) {
      MessageBox(L"File is incorrect or device power off.", L"ERROR", MB_ICONERROR);
      if (m_SerialComm.m_bOpen) m_SerialComm.Close();
      return;
    }
  }

  CommSet.sPort = m_sPortData;
  CommSet.sBaud = L"11520";
  CommSet.sDataBit = L"8";
  CommSet.sStopBit = L"1";
  CommSet.sParity = L"NONE";
  CommSet.iHeadLen = 0;
  CommSet.iTermLen = 1;
  CommSet.ucTerm[0] = 0x0D;

  // The transfer and the monitor handle window messages while they wait: no second
  // sequence may start meanwhile.
  EnableWindow(false);

  RewriteProgram(sFileName, CommSet);

  if (m_SerialComm.m_bOpen) m_SerialComm.Close();
  if (CDlgXmodemPrgrs* pPrgrs = ProgressDialogWithWindow()) HideIfShown(*pPrgrs, pPrgrs->m_bShown);

  EnableWindow(true);
}

bool CKestrelDlg::RewriteProgram(std::wstring sFileName, CommSettings CommSet) {
  // Chooses the closing message of a successful write. Nothing clears it, so a successful
  // step always ends with "Update completed.".
  const bool bCompletedMessage = true;

  CFile file;
  bool bFileOpen = false;
  std::unique_ptr<std::uint8_t[]> pBuffer;

  try {
    if (m_SerialComm.m_bOpen) m_SerialComm.Close();

    if (!m_SerialComm.Open(CommSet.sPort)) {
      MessageBox(L"Invalid port number.", L"ERROR", MB_ICONERROR);
      return false;
    }

    if (!m_SerialComm.SetCommSettings(CommSet.sBaud, CommSet.sDataBit, CommSet.sStopBit, CommSet.sParity, L"NONE")) {
      MessageBox(L"Invalid port number.", L"ERROR", MB_ICONERROR);
      if (m_SerialComm.m_bOpen) m_SerialComm.Close();
      return false;
    }

    // The image is read whole before the rewrite command goes out: a file that cannot be
    // opened, is too long or cannot be read then ends the step with the scanner still in its
    // normal mode, not waiting for an image that never comes.
    if (!file.Open(sFileName, CFile::modeRead | CFile::typeBinary | CFile::shareExclusive)) {
      MessageBox(L"File open failed.", L"ERROR", MB_ICONERROR);
      m_SerialComm.Close();
      return false;
    }
    bFileOpen = true;

    // A transfer counts its bytes in 32 bits: a file of 4 GiB or more cannot be sent
    // whole, and is refused rather than sent cut short; nor can one within 895 bytes of it,
    // whose padding to whole packets would pass 4 GiB. Both are refused here, before the
    // scanner hears the rewrite command and waits for an image that would never come.
    const std::uint64_t qwLength = file.GetLength();
    xmodem::ImageLayout layout;
    if (qwLength > std::numeric_limits<std::uint32_t>::max() ||
        !xmodem::LayOutImage(static_cast<std::uint32_t>(qwLength), &layout)) {
      file.Close();
      bFileOpen = false;
      MessageBox(L"File open failed.", L"ERROR", MB_ICONERROR);
      m_SerialComm.Close();
      return false;
    }
    const auto dwLength = static_cast<std::uint32_t>(qwLength);
    pBuffer.reset(new std::uint8_t[dwLength == 0 ? 1 : dwLength]());
    // The whole file or nothing: a file that shrank while it was read is not sent with a
    // hole at its end.
    if (file.Read(pBuffer.get(), dwLength) != dwLength) throw CFileException("the file changed while it was read");
    file.Close();
    bFileOpen = false;

    const std::wstring sCommand = L"REWRITE_PROGRAM_ZR3";
    const CommSettings CommSetNew = CommSet;

    m_SerialComm.ClearReceive();

    const std::string sCommandA = WideToCodePage(sCommand);
    if (CommSet.iHeadLen > 0) m_SerialComm.WriteByte(CommSet.ucHead);
    m_SerialComm.Write(reinterpret_cast<const std::uint8_t*>(sCommandA.data()),
                       static_cast<std::uint32_t>(sCommand.size()));
    for (std::int32_t i = 0; i < CommSet.iTermLen && i < 2; ++i) m_SerialComm.WriteByte(CommSet.ucTerm[i]);

    if (!m_SerialComm.SetCommSettings(CommSetNew.sBaud, CommSetNew.sDataBit, CommSetNew.sStopBit,
                                      CommSetNew.sParity, L"NONE")) {
      MessageBox(L"Invalid port number.", L"ERROR", MB_ICONERROR);
      m_SerialComm.Close();
      return false;
    }

    if (CDlgXmodemPrgrs* pPrgrs = ProgressDialogWithWindow()) {
      ShowIfHidden(*pPrgrs, pPrgrs->m_bShown);
      pPrgrs->BeginTransfer(true, sFileName);
    }

    // The scanner's write report decides the outcome; but a transfer that failed fails the
    // update whatever the report says, after the same wait for it: a scanner's receiver can take
    // a part of an image for the whole (a data byte 0x04 after a lost start byte ends its
    // packets) and report a good write of it.
    const bool bSent = m_SerialComm.XmodemSend(pBuffer.get(), dwLength, true);

    pBuffer.reset();

    if (CDlgXmodemPrgrs* pPrgrs = ProgressDialogWithWindow()) HideIfShown(*pPrgrs, pPrgrs->m_bShown);
    if (CDlgWaitMsg* pWait = WaitNoticeWithWindow()) ShowIfHidden(*pWait, pWait->m_bShown);

    if (!WaitWriteResult() || !bSent) {
      if (CDlgWaitMsg* pWait = WaitNoticeWithWindow()) HideIfShown(*pWait, pWait->m_bShown);
      MessageBox(L"Updating failed.", L"ERROR", MB_ICONERROR);
      m_SerialComm.Close();
      return false;
    }
  } catch (...) {
    if (m_SerialComm.m_bOpen) m_SerialComm.Close();
    pBuffer.reset();
    if (bFileOpen) {
      try {
        file.Close();
      } catch (...) {
      }
    }
    if (CDlgWaitMsg* pWait = WaitNoticeWithWindow()) HideIfShown(*pWait, pWait->m_bShown);
    MessageBox(L"Updating failed.", L"ERROR", MB_ICONERROR);
    return false;
  }

  if (m_SerialComm.m_bOpen) m_SerialComm.Close();
  if (CDlgWaitMsg* pWait = WaitNoticeWithWindow()) HideIfShown(*pWait, pWait->m_bShown);
  if (bCompletedMessage) {
    MessageBox(L"Update completed.", L"INFORMATION", MB_ICONINFORMATION);
  } else {
    MessageBox(kReconnect, L"INFORMATION", MB_ICONINFORMATION);
  }
  return true;
}
