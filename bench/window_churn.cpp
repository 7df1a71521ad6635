// Opens and destroys the program's main dialog (with the progress dialog and the wait notice it
// makes, each shown and hidden once as in an update) N times in one process, and prints the
// process's resident memory and open descriptors every STEP rounds: a long-lived program must
// stay flat. Built on the headless toolkit (window_churn) and on wx (window_churn_wx, under
// Xvfb). Usage: window_churn [N [STEP]]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Kestrel.h"
#include "app/KestrelDlg.h"
#include "ui/resource_ids.h"

#ifdef KESTREL_CHURN_WX
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#endif

namespace {

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

long OpenDescriptors() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// What the toolkit does between two updates in the program's own loop: GTK's pending events
// handled, and the dialogs wx destroys when it is idle deleted.
void LetTheToolkitCatchUp() {
#ifdef KESTREL_CHURN_WX
  wxTheApp->Yield(true);
  wxTheApp->ProcessIdle();
#endif
}

bool OneRound() {
  CKestrelDlg dlg;
  if (!dlg.Create(IDD_KESTREL_DIALOG, nullptr)) return false;
  dlg.m_dlgWaitMsg.ShowWindow(platform::SW_SHOW);
  dlg.m_dlgWaitMsg.ShowWindow(platform::SW_HIDE);
  dlg.m_dlgXmodemPrgrs.BeginTransfer(true, L"_ZR3QUBXI.SY3");
  dlg.m_dlgXmodemPrgrs.ShowWindow(platform::SW_SHOW);
  dlg.m_dlgXmodemPrgrs.UpdateBlockCount(1);
  dlg.m_dlgXmodemPrgrs.ShowWindow(platform::SW_HIDE);
  dlg.DestroyWindow();
  LetTheToolkitCatchUp();
  return true;
}

int Churn(long rounds, long step) {
  CKestrelApp app;
  for (long round = 0; round <= rounds; ++round) {
    if (round % step == 0) {
      std::printf("%8ld rounds  VmRSS %7ld kB  descriptors %3ld\n", round, ResidentKilobytes(), OpenDescriptors());
      std::fflush(stdout);
    }
    if (round < rounds && !OneRound()) {
      std::fprintf(stderr, "window_churn: the main dialog could not be made\n");
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  const long step = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
  if (rounds < 0 || step <= 0) {
    std::fprintf(stderr, "usage: window_churn [N [STEP]]\n");
    return 2;
  }
#ifdef KESTREL_CHURN_WX
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "window_churn: wx could not start (no display?)\n");
    return 1;
  }
  wxImage::AddHandler(new wxPNGHandler);
  const int status = Churn(rounds, step);
  wxEntryCleanup();
  return status;
#else
  return Churn(rounds, step);
#endif
}
