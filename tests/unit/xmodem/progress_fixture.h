// The progress dialog made on the headless backend and installed where the transfers find
// it, with a look at its fields and its bar.
#pragma once

#include <string>

#include "platform/headless/inspect.h"
#include "platform/resources.h"
#include "ui/DlgXmodemPrgrs.h"
#include "ui/Resources.h"
#include "ui/resource_ids.h"

namespace xmodem_test {

class ProgressDialogRig {
public:
  // Made hidden, as the main dialog makes it; `installed`: reachable through the
  // program-wide pointer.
  explicit ProgressDialogRig(bool installed = true) {
    platform::SetResources(&KestrelResources());
    dlg.Create(IDD_DLG_XMODEM_PRGRS, nullptr);
    if (installed) g_pDlgXmodemPrgrs = &dlg;
  }
  ~ProgressDialogRig() { g_pDlgXmodemPrgrs = nullptr; }
  ProgressDialogRig(const ProgressDialogRig&) = delete;
  ProgressDialogRig& operator=(const ProgressDialogRig&) = delete;

  std::wstring Text(int id) const { return platform::headless::WindowText(platform::headless::FindControl(dlg.m_hWnd, id)); }
  std::wstring Caption() const { return platform::headless::WindowText(dlg.m_hWnd); }
  std::wstring Blocks() const { return Text(IDC_EDT_BLOCKS); }
  std::wstring Resends() const { return Text(IDC_EDT_RESEND); }
  platform::headless::ProgressState Bar() const { return platform::headless::ProgressOf(dlg.m_ctrlProgress.m_hWnd); }
  int Repaints() const { return platform::headless::RepaintCount(dlg.m_hWnd); }
  bool Shown() const { return platform::headless::IsShown(dlg.m_hWnd); }

  CDlgXmodemPrgrs dlg;
};

}  // namespace xmodem_test
