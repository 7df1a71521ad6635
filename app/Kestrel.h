// The application object: a short, fixed start-up, then the main dialog, run modally; the
// program ends when the dialog closes.
#pragma once

#include "platform/toolkit.h"

class CKestrelApp : public platform::CWinApp {
public:
  CKestrelApp();
  bool InitInstance() override;
  const platform::MessageMap& GetMessageMap() const override;
};

extern CKestrelApp theApp;
