// The picker popup of a grid state button, opened for real: a timer that
// fires inside the popup's modal loop looks at the popup and then closes it
// the way the test case says.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/access_reader.h"
#include "app/installer_access.h"
#include "skin/picker_popup.h"
#include "skin_harness.h"
#include "test_art.h"

using namespace testing_support;

namespace {

enum class Close { LeftUp, RightDown, Cancel, Keys };

struct PickerRun {
  Close close = Close::LeftUp;
  POINT click = {};
  bool repaintOwner = false;
  int popupRepaints = 0;  // paints of the open popup, counting GDI objects
  std::vector<WPARAM> keys;  // Close::Keys: pressed in turn
  bool read = false;         // ask the popup's accessible object
  std::vector<std::string> cellNames;
  long selectedCell = 0;
  SkinHarness* harness = nullptr;
  // What the timer saw.
  HWND popup = nullptr;
  RECT window = {};
  RECT client = {};
  std::unique_ptr<Canvas> pixels;
  DWORD objectsBefore = 0, objectsAfter = 0;
  int tries = 0;
};

PickerRun* run;

BOOL CALLBACK FindPopup(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpA(name, "#32770") == 0 && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND popup = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindPopup, reinterpret_cast<LPARAM>(&popup));
  if (!popup) {
    if (++run->tries > 100) KillTimer(nullptr, id);
    return;
  }
  KillTimer(nullptr, id);
  run->popup = popup;
  GetWindowRect(popup, &run->window);
  GetClientRect(popup, &run->client);
  UpdateWindow(popup);
  run->pixels.reset(new Canvas(run->client.right, run->client.bottom, 0));
  CaptureClient(popup, 0, 0, run->pixels.get());
  if (run->popupRepaints) {
    run->objectsBefore = GdiObjectCount();
    for (int i = 0; i < run->popupRepaints; ++i) {
      InvalidateRect(popup, nullptr, FALSE);
      UpdateWindow(popup);
    }
    run->objectsAfter = GdiObjectCount();
  }
  if (run->repaintOwner) run->harness->Repaint();
  if (run->read) {
    IAccessible* object = nullptr;
    if (SUCCEEDED(AccessibleOf(popup, OBJID_CLIENT, &object)) && object) {
      long count = 0;
      object->get_accChildCount(&count);
      for (long id = 1; id <= count; ++id) {
        const AccessibleChild child = ReadAccessibleChild(object, id);
        if (child.role == ROLE_SYSTEM_LISTITEM) run->cellNames.push_back(child.name);
        if (child.state >= 0 && (child.state & STATE_SYSTEM_SELECTED)) run->selectedCell = id;
      }
      object->Release();
    }
  }
  switch (run->close) {
    case Close::LeftUp:
      PostMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(run->click.x, run->click.y));
      break;
    case Close::RightDown:
      PostMessageA(popup, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
      break;
    case Close::Cancel:
      PostMessageA(popup, WM_COMMAND, IDCANCEL, 0);
      break;
    case Close::Keys:
      for (WPARAM key : run->keys) PostMessageA(popup, WM_KEYDOWN, key, 0);
      break;
  }
}

class PickerTest : public testing::Test {
 protected:
  StateButton* MakeGrid(int top, int32_t maximum, int32_t flags = 0) {
    RECT r = {200, top, 0, 0};
    return new StateButton(&harness.surface, &r, test_art::kGridBitmap, 0x80008000, "", 0, maximum, "Pick", 500,
                           SB_GRID | flags, nullptr);
  }
  // Opens the picker with a left press on the button and closes it as
  // `picker` says; returns what the routing returned.
  int Open(StateButton* button, PickerRun* picker) {
    picker->harness = &harness;
    run = picker;
    SetTimer(nullptr, 0, 30, OnTimer);
    const int result = harness.Mouse(WM_LBUTTONDOWN, button->rect.left + 3, button->rect.top + 3);
    run = nullptr;
    return result;
  }
  POINT ClientOrigin() {
    POINT origin = {0, 0};
    ClientToScreen(harness.window, &origin);
    return origin;
  }
  SkinHarness harness;
};

TEST_F(PickerTest, ReleaseChoosesTheCellUnderIt) {
  const struct {
    int32_t maximumOrToggle;
    POINT click;
    int32_t state;
  } cases[] = {
      {7, {9 + 44 * 2, 5 + 36}, 6},
      {7, {186, 5}, 4},    // column 4 runs into the next row
      {5, {141, 41}, 5},   // the empty fourth cell of row two: 7, lowered to 5
      {7, {3, 2}, 0},      // left of the first column
      {7, {60, 50}, 5},
      {-7, {60, 50}, 5},   // toggle mode: a pick still posts
  };
  for (const auto& c : cases) {
    StateButton* grid = MakeGrid(150, c.maximumOrToggle);
    grid->state = 1;
    PickerRun picker;
    picker.click = c.click;
    EXPECT_EQ(Open(grid, &picker), 1) << c.click.x << ", " << c.click.y;
    ASSERT_NE(picker.popup, nullptr);
    EXPECT_FALSE(IsWindow(picker.popup));
    EXPECT_EQ(grid->state, c.state) << c.click.x << ", " << c.click.y;
    EXPECT_EQ(harness.TakeCommands(), std::vector<WPARAM>{500});
    grid->Show(0);
  }
}

// The keyboard: the arrows move from the button's state, within the states
// there are; Enter or Space picks as a click does; Escape changes nothing.
TEST_F(PickerTest, KeysMoveThroughTheCellsAndPickAsAClickDoes) {
  const struct {
    std::vector<WPARAM> keys;
    int picked;  // the state after, or -1 for none picked
  } cases[] = {
      {{VK_RIGHT, VK_DOWN, VK_RETURN}, 6},
      {{VK_LEFT, VK_LEFT, VK_SPACE}, 0},   // no cell left of the first
      {{VK_DOWN, VK_DOWN, VK_RETURN}, 5},  // none below the last row
      {{VK_RIGHT, VK_ESCAPE}, -1},
  };
  for (const auto& c : cases) {
    StateButton* grid = MakeGrid(150, 7);
    grid->state = 1;
    PickerRun picker;
    picker.close = Close::Keys;
    picker.keys = c.keys;
    EXPECT_EQ(Open(grid, &picker), c.picked >= 0 ? 1 : 0);
    ASSERT_NE(picker.popup, nullptr);
    EXPECT_FALSE(IsWindow(picker.popup));
    EXPECT_EQ(grid->state, c.picked >= 0 ? c.picked : 1);
    EXPECT_EQ(harness.TakeCommands(), c.picked >= 0 ? std::vector<WPARAM>{500} : std::vector<WPARAM>{});
    grid->Show(0);
  }
}

// A screen reader learns one cell per state, named by its number, the
// button's state selected; its default action picks as a click does.
TEST_F(PickerTest, ScreenReaderLearnsEveryCell) {
  InstallPopupObjects();
  CoInitialize(nullptr);
  StateButton* grid = MakeGrid(150, 5);
  grid->state = 2;
  PickerRun picker;
  picker.close = Close::Cancel;
  picker.read = true;
  Open(grid, &picker);
  EXPECT_EQ(picker.cellNames, (std::vector<std::string>{"01", "02", "03", "04", "05", "06"}));
  EXPECT_EQ(picker.selectedCell, 3);
  CoUninitialize();
}

TEST_F(PickerTest, ClosingWithoutAChoiceChangesNothing) {
  const struct {
    Close close;
    POINT click;
  } cases[] = {{Close::LeftUp, {0, 0}}, {Close::RightDown, {}}, {Close::Cancel, {}}};
  StateButton* grid = MakeGrid(150, 7);
  for (const auto& c : cases) {
    grid->state = 3;
    PickerRun picker;
    picker.close = c.close;
    picker.click = c.click;
    EXPECT_EQ(Open(grid, &picker), 0);
    ASSERT_NE(picker.popup, nullptr);
    EXPECT_FALSE(IsWindow(picker.popup));
    EXPECT_EQ(grid->state, 3);
    EXPECT_TRUE(harness.TakeCommands().empty());
    EXPECT_EQ(pickerClick, 0);
  }
}

TEST_F(PickerTest, SizeAndPlaceFollowTheButton) {
  const POINT origin = ClientOrigin();
  const struct {
    int top;
    int32_t maximum;
    int height;
    bool below;
  } cases[] = {
      {150, 7, 86, false},
      {45, 3, 50, true},
      {60, 3, 50, false},
      {85, 7, 86, true},
      {86, 7, 86, false},
  };
  for (const auto& c : cases) {
    StateButton* grid = MakeGrid(c.top, c.maximum);
    PickerRun picker;
    picker.close = Close::Cancel;
    Open(grid, &picker);
    ASSERT_NE(picker.popup, nullptr);
    EXPECT_EQ(picker.window.right - picker.window.left, 198) << c.top;
    EXPECT_EQ(picker.window.bottom - picker.window.top, c.height) << c.top;
    // The anchor is the popup's bottom-right corner.
    EXPECT_EQ(picker.window.right, 200 + origin.x - 1) << c.top;
    const int bottom = c.below ? origin.y + grid->rect.bottom + c.height : c.top + origin.y - 1;
    EXPECT_EQ(picker.window.bottom, bottom) << c.top;
    grid->Show(0);
  }
}

TEST_F(PickerTest, OpensLeftOfTheScreenOriginWhereTheWindowIs) {
  SetWindowPos(harness.window, nullptr, -100, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const POINT origin = ClientOrigin();
  ASSERT_EQ(origin.x, -100);
  RECT r = {20, 150, 0, 0};
  StateButton* grid = new StateButton(&harness.surface, &r, test_art::kGridBitmap, 0x80008000, "", 0, 7, nullptr,
                                      500, SB_GRID, nullptr);
  PickerRun picker;
  picker.close = Close::Cancel;
  Open(grid, &picker);
  ASSERT_NE(picker.popup, nullptr);
  EXPECT_EQ(picker.window.right, 20 - 100 - 1);
  EXPECT_EQ(picker.window.left, 20 - 100 - 1 - 198);
  EXPECT_EQ(picker.window.bottom, 150 + 200 - 1);
}

TEST_F(PickerTest, PopupShowsEveryStateAndItsNumberOverTheBackground) {
  // Cell i is numbered i + 1, in two digits.
  const std::vector<TextAt> numbers = {{4, 12, "01"},  {48, 12, "02"}, {92, 12, "03"}, {136, 12, "04"},
                                       {4, 48, "05"},  {48, 48, "06"}, {92, 48, "07"}};
  for (int32_t flags : {0, SB_TRANSPOSED}) {
    StateButton* grid = MakeGrid(150, 6, flags);
    PickerRun picker;
    picker.close = Close::Cancel;
    Open(grid, &picker);
    ASSERT_TRUE(picker.pixels);
    const Canvas& shown = *picker.pixels;
    ASSERT_GE(shown.width(), 176);
    ASSERT_GE(shown.height(), 72);
    const auto texts = ExpectedText(*harness.surface.background, shown.width(), shown.height(), numbers);
    const int wrong = CountWrong(shown, {0, 0, shown.width(), shown.height()}, [&](int x, int y) {
      const int k = (x - 18) / 44, r = (y - 10) / 36, i = k + 4 * r;
      const int u0 = x - (44 * k + 18), v0 = y - (36 * r + 10);
      if (x < 18 || y < 10 || k > 3 || i > 6 || u0 >= 26 || v0 >= 26) return texts(x, y);
      const int u = (flags & SB_TRANSPOSED) ? v0 : u0, v = (flags & SB_TRANSPOSED) ? u0 : v0;
      return COLORREF(test_art::Grid(26 * k + u, 26 * r + v));
    });
    EXPECT_EQ(wrong, 0) << "flags " << flags;
    grid->Show(0);
  }
}

TEST_F(PickerTest, PaintingAndOpeningAndClosingKeepNoGdiObject) {
  StateButton* grid = MakeGrid(150, 7);
  // A DC the popup's painting keeps would go with the popup: count while
  // it is open.
  PickerRun painted;
  painted.close = Close::Cancel;
  painted.popupRepaints = 100;
  Open(grid, &painted);
  ASSERT_GT(painted.objectsBefore, 0u) << "no GDI object count from the system";
  EXPECT_EQ(painted.objectsAfter, painted.objectsBefore);

  size_t commands = 0;
  // The next popup's loop would dispatch a command left in the queue.
  auto openAndClose = [&](int i) {
    PickerRun picker;
    picker.close = i % 2 ? Close::Cancel : Close::LeftUp;
    picker.click = {60, 50};
    Open(grid, &picker);
    commands += harness.TakeCommands().size();
    return picker.popup != nullptr;
  };
  ASSERT_TRUE(openAndClose(0));
  ASSERT_TRUE(openAndClose(1));
  const DWORD before = GdiObjectCount();
  ASSERT_GT(before, 0u) << "no GDI object count from the system";
  commands = 0;
  int opened = 0;
  for (int i = 0; i < 20; ++i) opened += openAndClose(i);
  EXPECT_EQ(opened, 20);
  EXPECT_EQ(GdiObjectCount(), before);
  EXPECT_EQ(commands, 10u);
}

TEST_F(PickerTest, PaintCycleInsideThePopupLeavesTheButtonItsDc) {
  StateButton* grid = MakeGrid(150, 7);
  grid->state = 0;
  harness.Repaint();
  const int cycles = harness.paintCycles;
  PickerRun picker;
  picker.click = {9 + 44 * 3, 5 + 36};  // state 7
  picker.repaintOwner = true;
  EXPECT_EQ(Open(grid, &picker), 1);
  EXPECT_GT(harness.paintCycles, cycles);
  EXPECT_EQ(grid->state, 7);
  EXPECT_EQ(harness.surface.targetDC, nullptr);
  // The button drew its new state at once, on the routing's DC.
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, grid->rect, [](int x, int y) { return test_art::Grid(78 + x - 200, 26 + y - 150); }),
            0);
}

}  // namespace
