// The main dialog on the headless toolkit, with a scripted user, a fake port COM4 with a
// fake scanner on it, and the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/Kestrel.h"
#include "app/KestrelDlg.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_comm.h"
#include "platform/headless/actions.h"
#include "platform/headless/inspect.h"
#include "platform/headless/scripted_operator.h"
#include "tests/support/fake_scanner.h"
#include "ui/Resources.h"
#include "ui/resource_ids.h"

namespace apptest {

using namespace platform;
using namespace platform::fake;
using namespace platform::headless;

inline const std::wstring kDeviceMissing =
    L"Device not exist or device power off.\n Please check cable connect, device!";

// A fake world of its own for one case of a table: clock, port COM4 with a scanner on it,
// and the user, installed while it lives.
struct CaseWorld {
  FakeClock clock{0, 1};
  FakePorts ports{&clock};
  FakeLine& line = ports.Add(L"COM4");
  testsupport::FakeScanner scanner{line};
  ScriptedOperator user;
  ScopedOperator scopedUser{user};
};

class MainDialogTest : public ::testing::Test {
protected:
  MainDialogTest() : line(ports.Add(L"COM4")), scanner(line) {}

  // Runs the main dialog modally; `turn` plays the user while it is open. Returns what
  // DoModal returned.
  INT_PTR RunMainDialog(const std::function<void(CKestrelDlg&)>& turn) {
    CKestrelDlg dlg;
    app.m_pMainWnd = &dlg;  // as InitInstance makes it: the owner of what opens without one
    user.QueueModalTurn(IDD_KESTREL_DIALOG, [&](CDialog& d) { turn(static_cast<CKestrelDlg&>(d)); });
    const INT_PTR result = dlg.DoModal();
    app.m_pMainWnd = nullptr;
    return result;
  }

  // The boxes shown so far, as "CAPTION: text" lines.
  std::vector<std::wstring> Shown() const { return user.BoxLines(); }

  CKestrelApp app;  // the application object: it loads the icon and carries the resources
  FakeClock clock{1000, 1};
  FakePorts ports{&clock};
  FakeLine& line;
  testsupport::FakeScanner scanner;
  ScriptedOperator user;
  ScopedOperator scopedUser{user};
};

}  // namespace apptest
