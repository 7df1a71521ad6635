// Where the toolkit puts a dialog: at creation as the system's dialog manager does, and after
// its initialisation centred on its owner when it is a modal dialog its initialisation left
// where it was.
#include <optional>

#include "platform/toolkit_shared.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

// Checks dialog placement first as plain rectangle arithmetic, then on headless windows. The
// parameterised cases start from one modal situation that gets centred, change one thing about it,
// and compare the result with a rectangle worked out by hand, or with no value when the dialog
// must stay put. The last test runs a modal dialog and reads its place from inside a queued turn.
// The three rectangles here feed the expected numbers, so changing one means recomputing the
// cases.
const CRect kArea(0, 0, 1000, 700);
const CRect kOwner(100, 100, 500, 300);   // centre 300, 200
const CRect kDialog(40, 30, 240, 130);    // 200 x 100

struct PlacementCase {
  const char* name;
  shared::DialogPlacement placement;
  std::optional<CRect> expected;
};

// The baseline that does get centred: the owner is shown but disabled, as it is while a modal
// dialog runs. The moved and shown flags keep their defaults, and single cases raise them.
shared::DialogPlacement Modal(const CRect& owner = kOwner, const CRect& window = kDialog) {
  shared::DialogPlacement p;
  p.owned = true;
  p.ownerEnabled = false;
  p.ownerShown = true;
  p.owner = owner;
  p.window = window;
  p.workArea = kArea;
  return p;
}

template <class Change>
shared::DialogPlacement With(shared::DialogPlacement p, Change change) {
  change(p);
  return p;
}

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, CentredAfterInitFollowsTheToolkitsRule) {
  const PlacementCase& c = GetParam();
  const std::optional<CRect> place = shared::CentredAfterInit(c.placement);
  // Stops the test when only one side has a value, so c.expected can be dereferenced below.
  ASSERT_EQ(place.has_value(), c.expected.has_value());
  if (place) {
    EXPECT_EQ(place->left, c.expected->left);
    EXPECT_EQ(place->top, c.expected->top);
    EXPECT_EQ(place->Width(), kDialog.Width());
    EXPECT_EQ(place->Height(), kDialog.Height());
  }
}

// The owner's centre 300, 200 less half of 200 x 100 gives 200, 150; the work area's centre 500,
// 350 gives 400, 300. An owner centred on 950, 700 would put the dialog at 850, 650, past the
// area's right and bottom edges, so it is pulled back to 800, 600.
INSTANTIATE_TEST_SUITE_P(
    Placement, PlacementTest,
    ::testing::Values(
        PlacementCase{"ModalDialogIsCentredOnItsOwner", Modal(), CRect(200, 150, 400, 250)},
        PlacementCase{"UnownedDialogIsCentredInTheWorkArea",
                      With(Modal(), [](auto& p) { p.owned = false; }), CRect(400, 300, 600, 400)},
        PlacementCase{"HiddenOwnerGivesTheWorkArea",
                      With(Modal(), [](auto& p) { p.ownerShown = false; }), CRect(400, 300, 600, 400)},
        PlacementCase{"ModelessDialogStays", With(Modal(), [](auto& p) { p.ownerEnabled = true; }), std::nullopt},
        PlacementCase{"MovedByItsInitialisationStays", With(Modal(), [](auto& p) { p.movedByInit = true; }),
                      std::nullopt},
        PlacementCase{"ShownByItsInitialisationStays", With(Modal(), [](auto& p) { p.shownAfterInit = true; }),
                      std::nullopt},
        PlacementCase{"VisibleFromTheStartStays", With(Modal(), [](auto& p) { p.shownBeforeInit = true; }),
                      std::nullopt},
        // An owner at the edge of the screen: the dialog stays inside the work area.
        PlacementCase{"KeptInsideTheWorkArea", Modal(CRect(850, 650, 1050, 750)), CRect(800, 600, 1000, 700)},
        PlacementCase{"KeptInsideTheWorkAreaTopLeft", Modal(CRect(-200, -100, 0, 0)), CRect(0, 0, 200, 100)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(PlaceAtCreationTest, CentredTemplateInTheWorkAreaOtherAtTheOwnersClientOrigin) {
  const CRect centred = shared::PlaceAtCreation(DS_CENTRE, 200, 100, RECT{110, 130, 0, 0}, true, kArea);
  EXPECT_EQ(centred.left, 400);
  EXPECT_EQ(centred.top, 300);
  // Without DS_CENTRE the left and top of the rectangle become the dialog's corner; its zero right
  // and bottom play no part in the size.
  const CRect atOwner = shared::PlaceAtCreation(DS_CAPTION, 200, 100, RECT{110, 130, 0, 0}, true, kArea);
  EXPECT_EQ(atOwner.left, 110);
  EXPECT_EQ(atOwner.top, 130);
  EXPECT_EQ(atOwner.Width(), 200);
}

// On the headless windows: the About box of a running main dialog is centred on it.
TEST_F(ToolkitTest, AModalDialogOpensCentredOnItsOwner) {
  RecordingDialog main(kMainDialog);
  ASSERT_TRUE(main.Create(kMainDialog, nullptr));
  main.ShowWindow(SW_SHOW);
  records::MoveWindowTo(main.m_hWnd, 50, 60);
  CRect aboutPlace;
  RecordingDialog about(kAboutDialog, &main);
  // Queued before DoModal, which does not return until the dialog has ended; the place has to be
  // read while the dialog is still up.
  user.QueueModalTurn(kAboutDialog, [&](CDialog& d) { aboutPlace = headless::ScreenRect(d.m_hWnd); });
  about.DoModal();
  const CRect mainPlace = headless::ScreenRect(main.m_hWnd);
  EXPECT_EQ(aboutPlace.left + aboutPlace.Width() / 2, mainPlace.left + mainPlace.Width() / 2);
  EXPECT_EQ(aboutPlace.top + aboutPlace.Height() / 2, mainPlace.top + mainPlace.Height() / 2);
}

}  // namespace
}  // namespace toolkit_test
