// The About box: the application icon, the program's name and version, and OK.
#pragma once

#include "platform/toolkit.h"

class CAboutDlg : public platform::CDialogEx {
public:
  CAboutDlg();
  ~CAboutDlg() override;
  void DoDataExchange(platform::CDataExchange* pDX) override;
};
