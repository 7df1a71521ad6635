// Window handles: a slot and its generation, so that a destroyed window's record is freed and
// its slot serves again while every handle of the old window stays dead.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/window_record.h"
#include "platform/window_registry.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

// A registry with its records' tree, as a backend keeps it.
template <unsigned GenerationBits = sizeof(std::uintptr_t) * 4>
struct Registry {
  WindowRegistry<WindowRecord, GenerationBits> windows;

  HWND Add(HWND parent = nullptr, bool owned = false) {
    const auto [hWnd, window] = windows.Add();
    if (WindowRecord* parentWindow = windows.Live(parent)) {
      window.parent = parent;
      (owned ? parentWindow->owned : parentWindow->children).push_back(hWnd);
    }
    return hWnd;
  }

  std::vector<HWND> discarded;

  void Destroy(HWND hWnd) {
    windows.Retire(
        hWnd,
        [this](WindowRecord& below) {
          for (HWND owned : std::vector<HWND>(below.owned)) Destroy(owned);
          for (HWND child : std::vector<HWND>(below.children)) Destroy(child);
        },
        [this](HWND gone) { discarded.push_back(gone); });
  }
};

HWND Handle(std::uintptr_t bits) { return reinterpret_cast<HWND>(bits); }

TEST(WindowRegistryTest, ASlotServesAgainUnderANewHandleAndTheOldOneStaysDead) {
  Registry<> registry;
  const HWND first = registry.Add();
  registry.windows.Live(first)->id = 1;
  registry.Destroy(first);
  EXPECT_EQ(registry.windows.Count(), 0u);  // the record went with its window

  const HWND second = registry.Add();
  registry.windows.Live(second)->id = 2;
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(registry.windows.Live(first), nullptr);
  ASSERT_NE(registry.windows.Live(second), nullptr);
  EXPECT_EQ(registry.windows.Live(second)->id, 2);
  EXPECT_EQ(registry.windows.Count(), 1u);
  // Destroying the old handle again touches nothing, least of all its slot's new window.
  registry.Destroy(first);
  EXPECT_NE(registry.windows.Live(second), nullptr);
  EXPECT_EQ(registry.discarded, std::vector<HWND>{first});
}

TEST(WindowRegistryTest, EveryHandleOfAManyTimesReusedSlotStaysDeadAndNoneComesBack) {
  Registry<> registry;
  const HWND neighbour = registry.Add();  // a live window beside the churning slot
  std::vector<HWND> stale;
  std::set<HWND> seen{neighbour};
  for (int round = 0; round < 10000; ++round) {
    const HWND hWnd = registry.Add();
    ASSERT_TRUE(seen.insert(hWnd).second) << "handle handed out twice in round " << round;
    stale.push_back(hWnd);
    registry.Destroy(hWnd);
  }
  EXPECT_EQ(registry.windows.Count(), 1u);
  for (HWND hWnd : stale) ASSERT_EQ(registry.windows.Live(hWnd), nullptr);
  EXPECT_NE(registry.windows.Live(neighbour), nullptr);
}

TEST(WindowRegistryTest, ASlotWhoseGenerationsAreSpentIsNeverHandedOutAgain) {
  // Two bits of generation: a slot serves three windows, then stays empty.
  Registry<2> registry;
  std::vector<HWND> handles;
  for (int round = 0; round < 12; ++round) {
    handles.push_back(registry.Add());
    registry.Destroy(handles.back());
  }
  EXPECT_EQ(std::set<HWND>(handles.begin(), handles.end()).size(), handles.size());
  const HWND live = registry.Add();
  for (HWND hWnd : handles) {
    EXPECT_NE(hWnd, live);
    EXPECT_EQ(registry.windows.Live(hWnd), nullptr);
  }
  EXPECT_NE(registry.windows.Live(live), nullptr);
}

TEST(WindowRegistryTest, NullAndMadeUpHandlesNameNoWindow) {
  Registry<> registry;
  const HWND live = registry.Add();
  const std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(live);
  const unsigned half = sizeof(std::uintptr_t) * 4;  // the slot's bits, then the generation's
  int someObject = 0;
  for (HWND garbage : {HWND{nullptr}, Handle(1), Handle(bits + 1), Handle(bits ^ std::uintptr_t{2} << half),
                       Handle(bits & ((std::uintptr_t{1} << half) - 1)), Handle(~std::uintptr_t{0}),
                       reinterpret_cast<HWND>(&someObject)}) {
    EXPECT_EQ(registry.windows.Live(garbage), nullptr) << reinterpret_cast<std::uintptr_t>(garbage);
    registry.Destroy(garbage);  // harmless
  }
  EXPECT_NE(registry.windows.Live(live), nullptr);
  EXPECT_EQ(registry.windows.Count(), 1u);
}

TEST(WindowRegistryTest, ATreeGoesWithItsChildrenAndOwnedWindowsAndLeavesNothingBehind) {
  Registry<> registry;
  const HWND owner = registry.Add();
  const HWND main = registry.Add(owner, true);
  const HWND button = registry.Add(main);
  const HWND progress = registry.Add(main, true);
  const HWND bar = registry.Add(progress);
  CWnd object;
  object.m_hWnd = progress;
  registry.windows.Live(progress)->object = &object;

  registry.Destroy(main);
  for (HWND gone : {main, button, progress, bar}) EXPECT_EQ(registry.windows.Live(gone), nullptr);
  EXPECT_EQ(object.m_hWnd, nullptr);  // the object let go of its window
  EXPECT_EQ(std::set<HWND>(registry.discarded.begin(), registry.discarded.end()),
            (std::set<HWND>{main, button, progress, bar}));
  // Unlinked from the window that stays, and nothing else held.
  EXPECT_TRUE(registry.windows.Live(owner)->owned.empty());
  EXPECT_EQ(registry.windows.Count(), 1u);
  // The freed slots serve a new tree under new handles.
  const HWND again = registry.Add(owner, true);
  for (HWND gone : {main, button, progress, bar}) EXPECT_NE(again, gone);
  EXPECT_EQ(registry.windows.Live(owner)->owned, std::vector<HWND>{again});
}

// The same on the headless toolkit: a dialog with its controls and the dialog it owns.
TEST_F(ToolkitTest, DestroyedDialogsLeaveNoRecordAndTheirHandlesStayDeadWhenTheirSlotsServeAgain) {
  const std::size_t before = headless::WindowRecordCount();
  std::vector<HWND> gone;
  for (int round = 0; round < 50; ++round) {
    CDialogEx main(kMainDialog);
    ASSERT_TRUE(main.Create(kMainDialog, nullptr));
    CDialogEx progress(kProgressDialog);
    ASSERT_TRUE(progress.Create(kProgressDialog, &main));
    std::vector<HWND> tree{main.m_hWnd, progress.m_hWnd, GetDlgItem(main.m_hWnd, kStartButton),
                           GetDlgItem(progress.m_hWnd, kProgressBar)};
    for (HWND old : gone) ASSERT_EQ(std::count(tree.begin(), tree.end(), old), 0) << "round " << round;
    EXPECT_GT(headless::WindowRecordCount(), before);

    ASSERT_TRUE(main.DestroyWindow());
    EXPECT_EQ(progress.m_hWnd, nullptr);
    for (HWND hWnd : tree) {
      EXPECT_FALSE(IsWindow(hWnd));
      EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
    }
    EXPECT_EQ(headless::WindowRecordCount(), before);
    gone.insert(gone.end(), tree.begin(), tree.end());
  }
  for (HWND hWnd : gone) EXPECT_FALSE(headless::WindowExists(hWnd));
}

}  // namespace
}  // namespace toolkit_test
