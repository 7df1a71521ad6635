/*
 * Shows how far an Xmodem-1K transfer has come, as counts and a bar. BeginTransfer stores the
 * direction and file name and clears the counters, SetTotal then gives the bar its range, and
 * UpdateBlockCount and UpdateResendCount follow the transfer. SetTotal must come after
 * BeginTransfer, which sets the totals to zero. Counters are written even while the dialog is
 * hidden; redrawing depends on m_bShown, and OnShowWindow puts in the caption and labels when the
 * dialog appears.
 */
#include "ui/DlgXmodemPrgrs.h"

#include <string>
#include <utility>

#include "ui/resource_ids.h"

using namespace platform;

CDlgXmodemPrgrs* g_pDlgXmodemPrgrs = nullptr;

// The pointer can be set while the dialog has no window, so both are tested and callers need to
// check only for null.
CDlgXmodemPrgrs* ProgressDialogWithWindow() {
  if (g_pDlgXmodemPrgrs == nullptr || g_pDlgXmodemPrgrs->GetSafeHwnd() == nullptr) return nullptr;
  return g_pDlgXmodemPrgrs;
}

namespace {

// The bar's range goes through the 16-bit range message. Up to this many blocks the bar
// counts blocks one to one; beyond it, its range and position are both scaled down to
// 0..65535 so that the bar still shows the true share of the transfer.
constexpr std::int32_t kLargestPlainRange = 65535;

bool ScaledBar(std::int32_t nTotalBlocks) { return nTotalBlocks > kLargestPlainRange; }

// The product needs 64 bits: block 50000 of 100000 gives 3276750000 before the division and 32767
// after it, half of the scaled range.
int BarPosition(std::int32_t nBlock, std::int32_t nTotalBlocks) {
  if (!ScaledBar(nTotalBlocks)) return nBlock;
  return static_cast<int>(std::int64_t{nBlock} * kLargestPlainRange / nTotalBlocks);
}

std::wstring Decimal(std::int32_t n) { return std::to_wstring(n); }

struct ModeTexts {
  const wchar_t* caption;
  const wchar_t* bytesLabel;
  const wchar_t* blocksLabel;
  const wchar_t* resendLabel;
};

constexpr ModeTexts kSending{L"Xmodem-1K Transmitting Progress", L"The number of transmitting bytes",
                             L"The number of transmitting blocks", L"The number of times of resending"};
constexpr ModeTexts kReceiving{L"Xmodem-1K Reception Progress", L"The number of receiving bytes",
                               L"The number of reception blocks", L"The number of times of re-reception"};

}  // namespace

CDlgXmodemPrgrs::CDlgXmodemPrgrs(CWnd* pParent) : CDialog(IDD_DLG_XMODEM_PRGRS, pParent) {}

CDlgXmodemPrgrs::~CDlgXmodemPrgrs() = default;

const MessageMap& CDlgXmodemPrgrs::GetMessageMap() const {
  static const MessageMap map = {
      MapShowWindow(&CDlgXmodemPrgrs::OnShowWindow),
  };
  return map;
}

// The bar is not bound here, as OnInitDialog creates it.
void CDlgXmodemPrgrs::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_STC_RESEND, m_stcResend);
  DDX_Control(pDX, IDC_STC_BYTES, m_stcBytes);
  DDX_Control(pDX, IDC_STC_BLOCKS, m_stcBlocks);
  DDX_Control(pDX, IDC_EDT_RESEND, m_edtResend);
  DDX_Control(pDX, IDC_EDT_BLOCKS, m_edtBlocks);
  DDX_Control(pDX, IDC_EDT_BYTES, m_edtBytes);
  DDX_Control(pDX, IDC_EDT_FILE_NAME, m_edtFileName);
}

bool CDlgXmodemPrgrs::OnInitDialog() {
  CDialog::OnInitDialog();

  // The bar the user sees is made here; the template's own bar stays hidden.
  CRect tmpRect;
  GetClientRect(&tmpRect);
  tmpRect.top = 80;
  tmpRect.left += 15;
  tmpRect.right -= 15;
  tmpRect.bottom = tmpRect.top + 15;
  // Without a bar the dialog still opens; the methods that move the bar later test its handle
  // first.
  if (!m_ctrlProgress.Create(WS_CHILD | WS_VISIBLE, tmpRect, this, IDC_PRG_XMODEM)) return true;

  // A placeholder range until ResetCounters or SetTotal sets another.
  m_ctrlProgress.SetRange(0, 100);
  m_ctrlProgress.SetPos(0);
  m_ctrlProgress.ShowWindow(SW_SHOW);
  return true;
}

bool CDlgXmodemPrgrs::PreTranslateMessage(MSG* pMsg) {
  // Only the program closes this dialog: Enter and Escape do nothing in it.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return true;
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgXmodemPrgrs::OnShowWindow(bool bShow, UINT nStatus) {
  CWnd::OnShowWindow(bShow, nStatus);
  if (bShow) {
    m_bShown = true;
    // BeginTransfer may have run while the dialog was hidden and so left these texts unset.
    ApplyModeTexts();
  } else {
    m_bShown = false;
  }
}

bool CDlgXmodemPrgrs::ApplyModeTexts() {
  const ModeTexts& texts = m_bSend ? kSending : kReceiving;
  SetWindowText(texts.caption);
  m_stcBytes.SetWindowText(texts.bytesLabel);
  m_stcBlocks.SetWindowText(texts.blocksLabel);
  m_stcResend.SetWindowText(texts.resendLabel);
  m_edtFileName.SetWindowText(m_sFileName);
  return true;
}

bool CDlgXmodemPrgrs::BeginTransfer(bool bSend, std::wstring sFileName) {
  m_bSend = bSend;
  m_sFileName = std::move(sFileName);
  // Zero totals make UpdateBlockCount show a bare number and leave the bar alone until SetTotal is
  // called.
  m_nTotalBytes = 0;
  m_nTotalBlocks = 0;
  ResetCounters();
  if (m_bShown) {
    ApplyModeTexts();
    RedrawWindow();
  }
  return true;
}

bool CDlgXmodemPrgrs::ResetCounters() {
  m_edtBlocks.SetWindowText(L"0");
  m_edtBytes.SetWindowText(L"0");
  m_edtResend.SetWindowText(L"0");
  if (m_ctrlProgress.GetSafeHwnd() != nullptr) {
    // An empty range until SetTotal brings the number of blocks.
    m_ctrlProgress.SetRange(0, 0);
    m_ctrlProgress.SetPos(0);
  }
  return true;
}

void CDlgXmodemPrgrs::SetTotal(std::int32_t nBlocks, std::int32_t nBytes) {
  m_nTotalBlocks = nBlocks;
  m_nTotalBytes = nBytes;
  if (m_ctrlProgress.GetSafeHwnd() == nullptr) return;
  const std::int32_t nUpper = ScaledBar(nBlocks) ? kLargestPlainRange : nBlocks;
  // Values above 32767 go in as a negative short with the same 16 bits: 40000 becomes -25536, both
  // 0x9C40.
  m_ctrlProgress.SetRange(0, static_cast<short>(static_cast<std::uint16_t>(nUpper & 0xFFFF)));
  m_ctrlProgress.SetPos(0);
}

void CDlgXmodemPrgrs::UpdateBlockCount(std::int32_t nBlock) {
  std::wstring sData;
  // Sending block 3 of 12 shows "3/12"; receiving, or sending with no total set, shows "3", though
  // a known total still moves the bar.
  if (m_nTotalBlocks > 0 && m_bSend) {
    sData = Decimal(nBlock) + L"/" + Decimal(m_nTotalBlocks);
  } else {
    sData = Decimal(nBlock);
  }
  if (m_nTotalBlocks > 0 && m_ctrlProgress.GetSafeHwnd() != nullptr) {
    m_ctrlProgress.SetPos(BarPosition(nBlock, m_nTotalBlocks));
  }
  // Each new block starts with no resends.
  m_edtResend.SetWindowText(L"0");
  m_edtBlocks.SetWindowText(sData);
  if (m_bShown) RedrawWindow();
}

void CDlgXmodemPrgrs::UpdateResendCount(std::int32_t nResend) {
  m_edtResend.SetWindowText(Decimal(nResend));
  if (m_bShown) RedrawWindow();
}
