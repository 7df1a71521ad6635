// The desktop program's entry point on wx. wx starts GTK and then runs the installed
// application object instead of a main loop of its own: the program is a dialog, and
// ends when InitInstance returns (its exit status is RunApplication's).
#include <wx/app.h>
#include <wx/image.h>

#include "platform/toolkit.h"

namespace {

class KestrelWxApp : public wxApp {
public:
  bool OnInit() override {
    // The icon images are PNG data.
    wxImage::AddHandler(new wxPNGHandler);
    // The dialogs run in OnRun: returning false here after a modal dialog would end the
    // program with a failure status.
    return true;
  }

  int OnRun() override { return platform::RunApplication(); }
};

}  // namespace

wxIMPLEMENT_APP(KestrelWxApp);
