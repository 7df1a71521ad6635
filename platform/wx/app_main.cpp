// The desktop program's entry point on wx. wx starts GTK and then runs the installed
// application object instead of a main loop of its own: the program is a dialog, and
// ends when InitInstance returns (its exit status is RunApplication's).
#include <wx/app.h>
#include <wx/image.h>

#include "platform/console.h"
#include "platform/toolkit.h"
#include "platform/wx/window_event_wait.h"

namespace {

class KestrelWxApp : public wxApp {
public:
  bool OnInit() override {
    // The icon images are PNG data.
    wxImage::AddHandler(new wxPNGHandler);
    // A port's idle wait ends when a window event comes in.
    platform::wxbackend::InstallWindowEventSource();
    // The dialogs run in OnRun: returning false here after a modal dialog would end the
    // program with a failure status.
    return true;
  }

  int OnRun() override { return platform::RunApplication(); }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(KestrelWxApp);

int main(int argc, char** argv) {
  // Before GTK opens its display connection and its files under the numbers of closed
  // standard descriptors.
  if (!platform::MakeStandardDescriptorsSafe()) return 1;
  return wxEntry(argc, argv);
}
