// The program's dialogs on wx, made by the layer from their templates in each dialog's own
// font (under Xvfb): every text of every template must fit its control, measured as wx draws
// it, and no shown control may cover another. The progress dialog is measured in both modes,
// after its mode texts have been applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/stattext.h>

#include "app/Kestrel.h"
#include "app/KestrelDlg.h"
#include "platform/wx/window.h"
#include "ui/AboutDlg.h"
#include "ui/resource_ids.h"

namespace {

using namespace platform;

std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

std::vector<std::string> TextMisfits(CWnd& dialog) {
  std::vector<std::string> misfits;
  const BackendWindow* record = wxbackend::LiveWindow(dialog.m_hWnd);
  if (record == nullptr) return {"no window"};
  const std::string caption = Narrow(record->native->GetLabel());
  std::vector<wxWindow*> shown;
  for (HWND child : record->children) {
    const BackendWindow* control = wxbackend::LiveWindow(child);
    wxWindow* native = control != nullptr ? control->native : nullptr;
    if (native == nullptr || !native->IsShown()) continue;
    shown.push_back(native);
    wxClientDC dc(native);
    dc.SetFont(native->GetFont());
    const wxSize has = native->GetClientSize();
    wxSize needs;
    std::string text;
    if (auto* label = dynamic_cast<wxStaticText*>(native)) {
      // As shown: the lines the label breaks its text into, without mnemonic marks.
      text = Narrow(label->GetLabelText());
      needs = dc.GetMultiLineTextExtent(label->GetLabelText());
    } else if (auto* button = dynamic_cast<wxButton*>(native)) {
      text = Narrow(button->GetLabelText());
      // The text with the frame GTK's theme draws around it: a border and 8 pixels of padding
      // on either side.
      needs = dc.GetTextExtent(button->GetLabelText()) + wxSize(2 * (1 + 8), 0);
    } else {
      continue;
    }
    if (needs.x > has.x || needs.y > has.y) {
      misfits.push_back(caption + ": \"" + text + "\" needs " + std::to_string(needs.x) + "x" + std::to_string(needs.y) +
                        ", has " + std::to_string(has.x) + "x" + std::to_string(has.y));
    }
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      if (shown[i]->GetRect().Intersects(shown[j]->GetRect())) {
        misfits.push_back(caption + ": \"" + Narrow(shown[i]->GetLabel()) + "\" overlaps \"" + Narrow(shown[j]->GetLabel()) + "\"");
      }
    }
  }
  return misfits;
}

void Append(std::vector<std::string>& all, const std::vector<std::string>& more) { all.insert(all.end(), more.begin(), more.end()); }

TEST(WxTextFit, EveryTextOfEveryTemplateFitsItsControl) {
  CKestrelApp app;
  CKestrelDlg dlg;
  app.m_pMainWnd = &dlg;
  ASSERT_TRUE(dlg.Create(IDD_KESTREL_DIALOG, nullptr));
  std::vector<std::string> misfits = TextMisfits(dlg);

  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX, &dlg));
  about.ShowWindow(SW_SHOW);
  Append(misfits, TextMisfits(about));

  dlg.m_dlgWaitMsg.ShowWindow(SW_SHOW);
  Append(misfits, TextMisfits(dlg.m_dlgWaitMsg));
  dlg.m_dlgWaitMsg.ShowWindow(SW_HIDE);

  for (bool sending : {true, false}) {
    dlg.m_dlgXmodemPrgrs.BeginTransfer(sending, L"/home/user/firmware/_ZR3QUBXI.SY3");
    dlg.m_dlgXmodemPrgrs.ShowWindow(SW_SHOW);
    Append(misfits, TextMisfits(dlg.m_dlgXmodemPrgrs));
    dlg.m_dlgXmodemPrgrs.ShowWindow(SW_HIDE);
  }
  about.DestroyWindow();
  dlg.DestroyWindow();
  for (const std::string& misfit : misfits) ADD_FAILURE() << misfit;
}

}  // namespace

// wx needs its application object and GTK started before any window is made.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fputs("wx could not start (no display?)\n", stderr);
    return 1;
  }
  wxImage::AddHandler(new wxPNGHandler);
  const int status = RUN_ALL_TESTS();
  wxEntryCleanup();
  return status;
}
