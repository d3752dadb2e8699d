// The state button: the installer's check box with its toggle table and
// label, counter stepping, value clamping, and the drawing modes.
#include <gtest/gtest.h>

#include "res/resource_ids.h"
#include "gfx/bitmap_cache.h"
#include "skin/state_button.h"
#include "skin_harness.h"
#include "test_art.h"

using namespace testing_support;

namespace {

// Top-left corner of the box; the erase rectangle {290, 45, 600, 102} starts at the same point.
constexpr int kBoxX = 290, kBoxY = 45;

// Buttons without an image: the strip in (0, 0, 90, 60) leaves the
// background, the grid at (100, 100) in state 7 shows only its number "07".
void ExpectImagelessButtonsShowBackgroundAndNumber(SkinHarness& harness) {
  // The strip, with flags 0, draws nothing without an image, so its area keeps the background.
  // ExpectedText renders the grid's number over the background to compare with the grid's area.
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {0, 0, 90, 60}, BackgroundAt), 0);
  EXPECT_EQ(CountWrong(canvas, {100, 100, 126, 126},
                       ExpectedText(*harness.surface.background, kSkinWidth, kSkinHeight, {{100, 100, "07"}})),
            0);
}

class CheckBoxTest : public testing::Test {
 protected:
  // The arguments 0 and -3 make a toggle box with states 0 to 3, the label sits 20 right of the
  // box, and command 2000 goes with the key. Setting state 2 and repainting puts a known square on
  // screen before each test.
  void SetUp() override {
    RECT r = {kBoxX, kBoxY, 310, 57};
    box = new StateButton(&harness.surface, &r, IDB_CHECKBOX, 0x80148000, "Tesserella 3D", 0, -3,
                          "Select to install Tesserella 3D filter", 2000, 0, "Tesserella3D");
    box->state = 2;
    harness.Repaint();
  }
  // The square of `state` (13 x 13, white drawn) at the box's place.
  int WrongSquare(const Canvas& canvas, int state) {
    return CountWrong(canvas, {kBoxX, kBoxY, kBoxX + 13, kBoxY + 13},
                      [state](int x, int y) { return test_art::CheckBox(13 * state + x - kBoxX, y - kBoxY); });
  }
  // Returns the first state from 0 to 3 whose square matches the screen, or -1 when none does. The
  // strip lays states 13 pixels apart.
  int Shown() {
    Canvas canvas(kSkinWidth, kSkinHeight, 0);
    harness.Capture(&canvas);
    for (int s = 0; s < 4; ++s)
      if (WrongSquare(canvas, s) == 0) return s;
    return -1;
  }
  SkinHarness harness;
  StateButton* box = nullptr;
};

// right and bottom come from the 13 x 13 cell, not the 310, 57 passed in: 290 + 13 = 303 and 45 +
// 13 = 58. A negative count, -3, gives maximum 3 with toggle set.
TEST_F(CheckBoxTest, InstallerCheckBoxGeometryAndLook) {
  EXPECT_EQ(box->rect.left, 290);
  EXPECT_EQ(box->rect.top, 45);
  EXPECT_EQ(box->rect.right, 303);
  EXPECT_EQ(box->rect.bottom, 58);
  const RECT erase = {290, 45, 600, 102};
  EXPECT_TRUE(EqualRect(&box->eraseRect, &erase));
  EXPECT_EQ(box->labelDx, 20);
  EXPECT_EQ(box->labelDy, 0);
  EXPECT_EQ(box->maximum, 3);
  EXPECT_EQ(box->toggle, 1);
  EXPECT_EQ(box->minimum, 0);
  EXPECT_EQ(box->command, 2000);
  EXPECT_STREQ(box->key, "Tesserella3D");
  EXPECT_STREQ(box->label, "Tesserella 3D");

  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(WrongSquare(canvas, 2), 0);
  // The label starts 20 pixels right of the box, level with its top.
  EXPECT_EQ(CountWrong(canvas, {303, 40, 310, 65}, BackgroundAt), 0);
  EXPECT_EQ(CountWrong(canvas, {303, 35, 420, 45}, BackgroundAt), 0);
  // A few non-background pixels in the label's first ten columns show the text was drawn there.
  int text = 0;
  for (int y = 45; y < 58; ++y)
    for (int x = 310; x < 320; ++x) text += canvas.At(x, y) != BackgroundAt(x, y);
  EXPECT_GT(text, 5);
}

// Even states rest and odd states are pressed. A left press takes 0 to 1 and its release takes 1
// to 2, posting 2000, while a right press runs the other way from 0 to 3. Leaving the box while
// pressed falls back without posting, 1 to 0 and 3 to 2. Any other message leaves the state and
// returns 0.
TEST_F(CheckBoxTest, ToggleTable) {
  const int inX = kBoxX + 6, inY = kBoxY + 6;
  const struct {
    int from;
    UINT message;
    bool inside;
    int to;
    int returns;
    bool posts;
  } cases[] = {
      {0, WM_LBUTTONDOWN, true, 1, 1, false}, {1, WM_LBUTTONUP, true, 2, 1, true},
      {2, WM_LBUTTONDOWN, true, 3, 1, false}, {3, WM_LBUTTONUP, true, 0, 1, true},
      {0, WM_RBUTTONDOWN, true, 3, 1, false}, {3, WM_RBUTTONUP, true, 2, 1, true},
      {2, WM_RBUTTONDOWN, true, 1, 1, false}, {1, WM_RBUTTONUP, true, 0, 1, true},
      {1, WM_MOUSEMOVE, false, 0, 0, false},  {3, WM_LBUTTONUP, false, 2, 0, false},
      {3, WM_LBUTTONDOWN, false, 2, 0, false}, {2, WM_LBUTTONUP, true, 2, 0, false},
      {0, WM_RBUTTONUP, true, 0, 0, false},   {2, WM_MOUSEMOVE, true, 2, 0, false},
      {1, WM_LBUTTONDBLCLK, true, 1, 0, false}, {2, WM_RBUTTONDOWN, false, 2, 0, false},
  };
  for (const auto& c : cases) {
    box->state = c.from;
    harness.Repaint();
    // Outside messages go to 350, 150, clear of both the box and its label.
    const int x = c.inside ? inX : 350, y = c.inside ? inY : 150;
    EXPECT_EQ(harness.Mouse(c.message, x, y), c.returns) << c.from << " msg " << std::hex << c.message;
    EXPECT_EQ(box->state, c.to) << c.from << " msg " << std::hex << c.message;
    // Shown reads the screen, so the box must have repainted itself inside the mouse call.
    EXPECT_EQ(Shown(), c.to) << c.from << " msg " << std::hex << c.message;
    EXPECT_EQ(harness.TakeCommands(), c.posts ? std::vector<WPARAM>{2000} : std::vector<WPARAM>{})
        << c.from << " msg " << std::hex << c.message;
  }
}

// Only the box rect is hit, not the label. 303, 58 is the rect's right and bottom corner, which
// PtInRect would exclude, yet the hit test counts it.
TEST_F(CheckBoxTest, ClickOnTheLabelDoesNothingAndEdgesCount) {
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, 320, 50), 0);
  EXPECT_EQ(box->state, 2);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, 303, 58), 1);  // right and bottom count as inside
  EXPECT_EQ(box->state, 3);
}

// Show(0) must erase the whole erase rectangle to background and also disable the box. Show(1)
// brings state 2 back on screen.
TEST_F(CheckBoxTest, HiddenCoversTheEraseRectangle) {
  box->Show(0);
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {285, 40, 500, 110}, BackgroundAt), 0);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, kBoxX + 5, kBoxY + 5), 0);  // disabled
  box->Show(1);
  EXPECT_EQ(Shown(), 2);
}

// Moving onto the box sets hintMode to 1 and moving away sets it back to 0.
TEST_F(CheckBoxTest, HoverShowsTheHint) {
  harness.Mouse(WM_MOUSEMOVE, kBoxX + 5, kBoxY + 5);
  EXPECT_EQ(box->hintMode, 1);
  harness.Mouse(WM_MOUSEMOVE, 10, 10);
  EXPECT_EQ(box->hintMode, 0);
}

// Each click is hover, press, release, leave. From state 2 it goes to 3 and then 0, and the next
// click to 1 and then 2, each release posting once. After 300 clicks the GDI count is unchanged,
// the state is 2 and 300 commands were posted.
TEST_F(CheckBoxTest, TogglesKeepNoGdiObject) {
  auto click = [&] {
    harness.Mouse(WM_MOUSEMOVE, kBoxX + 5, kBoxY + 5);
    harness.Mouse(WM_LBUTTONDOWN, kBoxX + 5, kBoxY + 5);
    harness.Mouse(WM_LBUTTONUP, kBoxX + 5, kBoxY + 5);
    harness.Mouse(WM_MOUSEMOVE, 5, 5);
  };
  click();
  click();
  harness.TakeCommands();
  const DWORD before = GdiObjectCount();
  ASSERT_GT(before, 0u) << "no GDI object count from the system";
  for (int i = 0; i < 300; ++i) click();
  EXPECT_EQ(GdiObjectCount(), before);
  EXPECT_EQ(box->state, 2);
  EXPECT_EQ(harness.TakeCommands().size(), 300u);
}

// Per the table, each 16-bit half of packed is offset from 0x8000. The high half gives labelDx, so
// 0x8014 is 20 and 0x7FD8 is -40. The low half gives labelDy, so 0x800A is 10 and 0x7FF0 is -16. A
// positive dy moves the label up, so its box starts at 100 - dy.
TEST(StateButton, LabelOffsetMovesTheLabelRightAndUp) {
  const struct {
    uint32_t packed;
    int32_t dx, dy;
  } cases[] = {
      {0x80148000, 20, 0},
      {0x7FD8800A, -40, 10},  // left and up
      {0x80147FF0, 20, -16},  // down
  };
  for (const auto& c : cases) {
    SkinHarness harness;
    RECT r = {100, 100, 0, 0};
    StateButton* box = new StateButton(&harness.surface, &r, IDB_CHECKBOX, c.packed, "Mm", 0, -3, nullptr, 0, 0,
                                       nullptr);
    EXPECT_EQ(box->labelDx, c.dx) << std::hex << c.packed;
    EXPECT_EQ(box->labelDy, c.dy) << std::hex << c.packed;
    harness.Repaint();
    Canvas canvas(kSkinWidth, kSkinHeight, 0);
    harness.Capture(&canvas);
    const RECT label = {100 + c.dx, 100 - c.dy, 100 + c.dx + 30, 100 - c.dy + 16};
    int inside = 0, elsewhere = 0;
    for (int y = 60; y < 150; ++y)
      for (int x = 40; x < 200; ++x) {
        const POINT p = {x, y};
        // Pixels of the box and untouched background are skipped; every other pixel must lie in
        // the expected 30 x 16 label area.
        if (PtInRect(&box->rect, p) || canvas.At(x, y) == BackgroundAt(x, y)) continue;
        ++(PtInRect(&label, p) ? inside : elsewhere);
      }
    EXPECT_GT(inside, 5) << std::hex << c.packed;
    EXPECT_EQ(elsewhere, 0) << std::hex << c.packed;
  }
}

// Bitmap id 0 must leave image null and must not take a cache entry under id 0. Both buttons then
// draw as imageless ones do.
TEST(StateButton, BitmapIdZeroLoadsNothing) {
  SkinHarness harness;
  RECT r1 = {20, 20, 0, 0}, r2 = {100, 100, 0, 0};
  StateButton* strip = new StateButton(&harness.surface, &r1, 0, 0x80148000, "Label", 0, 3, nullptr, 0, 0, nullptr);
  StateButton* grid = new StateButton(&harness.surface, &r2, 0, 0x80008000, "", 0, 7, nullptr, 0, SB_GRID, nullptr);
  EXPECT_EQ(strip->image, nullptr);
  EXPECT_EQ(grid->image, nullptr);
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i)
    EXPECT_FALSE(bitmapCache.counts[i] > 0 && bitmapCache.ids[i] == 0) << "entry " << i << " in use under id 0";
  grid->state = 7;
  ExpectImagelessButtonsShowBackgroundAndNumber(harness);
}

// Cells beyond the bitmap must show background, not stale buffer content. Grid state 9 lands in a
// row the bitmap lacks, and the transposed double-width cell is 26 wide while the transposed
// square fills only 13.
TEST(StateButton, CellsOutsideTheBitmapShowTheBackground) {
  SkinHarness harness;
  RECT r1 = {100, 100, 0, 0}, r2 = {200, 100, 0, 0};
  StateButton* grid = new StateButton(&harness.surface, &r1, test_art::kGridBitmap, 0x80008000, "", 0, 11, nullptr,
                                      0, SB_GRID, nullptr);
  StateButton* wide = new StateButton(&harness.surface, &r2, IDB_CHECKBOX, 0x80008000, "", 0, 1, nullptr, 0,
                                      SB_TRANSPOSED | SB_DOUBLE_WIDTH, nullptr);
  grid->state = 9;  // the third row: the bitmap has two
  // SB_DOUBLE_WIDTH gives a 26-pixel-wide rect: 200 + 26 = 226.
  ASSERT_EQ(wide->rect.right, 226);
  // What the back buffer held there before must not show.
  for (const RECT* area : {&grid->rect, &wide->rect})
    FillRect(harness.surface.memoryDC, area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, grid->rect, BackgroundAt), 0);
  // The transposed square covers the left half of the double-width state.
  EXPECT_EQ(CountWrong(canvas, wide->rect,
                       [](int x, int y) {
                         const int u = x - 200, v = y - 100;
                         return u < 13 ? COLORREF(test_art::CheckBox(v, u)) : BackgroundAt(x, y);
                       }),
            0);
}

// 2 and 5 make a counter with toggle 0, running from 2 to 5 and starting at 2. A right press steps
// 2 down to 1, below the minimum, and wraps only from 0 up to 5. A left press at the maximum 5
// wraps to the minimum 2. Each press posts command 77, releases return 0 and post nothing, and
// command 0 posts nothing.
TEST(StateButton, CounterStepsWrapAgainstZeroAndMaximum) {
  SkinHarness harness;
  RECT r = {100, 100, 0, 0};
  StateButton* counter = new StateButton(&harness.surface, &r, IDB_CHECKBOX, 0x80008000, "", 2, 5, nullptr, 77, 0,
                                         nullptr);
  EXPECT_EQ(counter->toggle, 0);
  EXPECT_EQ(counter->state, 2);
  EXPECT_EQ(harness.Mouse(WM_RBUTTONDOWN, 105, 105), 1);
  EXPECT_EQ(counter->state, 1);  // below the minimum, but not below 0
  counter->state = 5;
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, 105, 105), 1);
  EXPECT_EQ(counter->state, 2);
  counter->state = 0;
  harness.Mouse(WM_RBUTTONDOWN, 105, 105);
  EXPECT_EQ(counter->state, 5);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONUP, 105, 105), 0);
  EXPECT_EQ(harness.Mouse(WM_RBUTTONUP, 105, 105), 0);
  EXPECT_EQ(harness.TakeCommands(), (std::vector<WPARAM>{77, 77, 77}));
  counter->command = 0;
  harness.Mouse(WM_LBUTTONDOWN, 105, 105);
  EXPECT_TRUE(harness.TakeCommands().empty());
}

// SetValue stores value + minimum clamped to the range, and GetValue returns state - minimum. For
// two, with range 2 to 6, 3 stores 5 and reads 3. 9 gives 11, clamped to 6, and reads 4. -4 gives
// -2, clamped to 2, and reads 0.
TEST(StateButton, SetValueClampsAndGetValueSubtractsTheMinimum) {
  SkinHarness harness;
  RECT r = {100, 100, 0, 0};
  StateButton* zero = new StateButton(&harness.surface, &r, IDB_CHECKBOX, 0x80008000, "", 0, 3, nullptr, 0, 0,
                                      nullptr);
  StateButton* two = new StateButton(&harness.surface, &r, IDB_CHECKBOX, 0x80008000, "", 2, 6, nullptr, 0, 0,
                                     nullptr);
  const struct {
    StateButton* button;
    int32_t value, state, got;
  } cases[] = {
      {zero, 5, 3, 3}, {zero, -1, 0, 0}, {zero, 2, 2, 2}, {two, 0, 2, 0}, {two, 3, 5, 3}, {two, 9, 6, 4}, {two, -4, 2, 0},
  };
  for (const auto& c : cases) {
    c.button->SetValue(c.value);
    EXPECT_EQ(c.button->state, c.state) << c.value;
    EXPECT_EQ(c.button->GetValue(), c.got) << c.value;
  }
}

// With SB_VALUE_ONLY the state starts at 0, and there is no image and no command, though the key
// is kept. SetValue(42) is stored above maximum 9 and read back without subtracting minimum 1. The
// button draws nothing, so the whole window stays background.
TEST(StateButton, ValueOnlyHoldsAValueAndNothingElse) {
  SkinHarness harness;
  RECT r = {100, 100, 130, 130};
  StateButton* value = new StateButton(&harness.surface, &r, IDB_CHECKBOX, 0x80148000, "Label", 1, 9, "Hint", 55,
                                       SB_VALUE_ONLY, "Key");
  EXPECT_EQ(value->state, 0);
  EXPECT_EQ(value->GetValue(), 0);
  EXPECT_EQ(value->image, nullptr);
  EXPECT_EQ(value->command, 0);
  EXPECT_STREQ(value->key, "Key");
  value->SetValue(42);
  EXPECT_EQ(value->GetValue(), 42);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, 0, 0), 0);
  EXPECT_EQ(value->state, 42);
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {0, 0, kSkinWidth, kSkinHeight}, BackgroundAt), 0);
}

// SB_KEYED shows the bitmap's white as background. SB_TRANSPOSED reads the strip with x and y
// swapped, so state 2 starts at strip x 26. SB_DOUBLE_WIDTH draws a 26-wide cell, so state 1
// starts at strip x 26.
TEST(StateButton, StripModes) {
  SkinHarness harness;
  RECT r1 = {20, 20, 0, 0}, r2 = {60, 20, 0, 0}, r3 = {100, 20, 0, 0};
  StateButton* keyed = new StateButton(&harness.surface, &r1, IDB_CHECKBOX, 0x80008000, "", 0, 3, nullptr, 0,
                                       SB_KEYED, nullptr);
  StateButton* transposed = new StateButton(&harness.surface, &r2, IDB_CHECKBOX, 0x80008000, "", 0, 3, nullptr, 0,
                                            SB_TRANSPOSED, nullptr);
  StateButton* wide = new StateButton(&harness.surface, &r3, IDB_CHECKBOX, 0x80008000, "", 0, 3, nullptr, 0,
                                      SB_DOUBLE_WIDTH, nullptr);
  keyed->state = 1;
  transposed->state = 2;
  wide->state = 1;
  // Width 26 gives 100 + 26 = 126, and height 13 gives 20 + 13 = 33.
  EXPECT_EQ(wide->rect.right, 126);
  EXPECT_EQ(wide->rect.bottom, 33);
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {20, 20, 33, 33},
                       [](int x, int y) {
                         const COLORREF c = test_art::CheckBox(13 + x - 20, y - 20);
                         return c == test_art::kWhite ? BackgroundAt(x, y) : c;
                       }),
            0);
  EXPECT_EQ(CountWrong(canvas, {60, 20, 73, 33},
                       [](int x, int y) { return test_art::CheckBox(26 + (y - 20), x - 60); }),
            0);
  EXPECT_EQ(CountWrong(canvas, {100, 20, 126, 33},
                       [](int x, int y) { return test_art::CheckBox(26 + x - 100, y - 20); }),
            0);

  // A state past the end of the strip draws nothing at all.
  wide->state = 2;
  // Painting straight onto black in the window DC shows that state 2 touched no pixel.
  HDC dc = GetDC(harness.window);
  RECT area = {100, 20, 126, 33};
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  wide->Paint(dc);
  ReleaseDC(harness.window, dc);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, area, [](int, int) { return COLORREF(0); }), 0);
}

// Releasing and deleting each image record leaves both buttons without one. As with bitmap id 0,
// the strip must draw nothing and the grid its number.
TEST(StateButton, WithoutAnImageRecordAStripDrawsNothingAndAGridItsNumber) {
  SkinHarness harness;
  RECT r1 = {20, 20, 0, 0}, r2 = {100, 100, 0, 0};
  StateButton* strip = new StateButton(&harness.surface, &r1, IDB_CHECKBOX, 0x80148000, "Label", 0, 3, nullptr, 0,
                                       0, nullptr);
  StateButton* grid = new StateButton(&harness.surface, &r2, test_art::kGridBitmap, 0x80008000, "", 0, 7, nullptr, 0,
                                      SB_GRID, nullptr);
  for (StateButton* b : {strip, grid}) {
    b->image->Release();
    delete b->image;
    b->image = nullptr;
  }
  grid->state = 7;
  ExpectImagelessButtonsShowBackgroundAndNumber(harness);
}

// A grid cell is 26 x 26, so state 6 shows the bitmap's cell at (52, 26). A right press on a grid
// keeps the state, returns 0 and posts command + 1, here 501.
TEST(StateButton, GridShowsItsCellAndRightPressPostsTheNextCommand) {
  SkinHarness harness;
  RECT r = {100, 100, 0, 0};
  StateButton* grid = new StateButton(&harness.surface, &r, test_art::kGridBitmap, 0x80008000, "", 0, 7, nullptr,
                                      500, SB_GRID, nullptr);
  EXPECT_EQ(grid->rect.right, 126);
  EXPECT_EQ(grid->rect.bottom, 126);
  grid->state = 6;
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {100, 100, 126, 126},
                       [](int x, int y) { return test_art::Grid(52 + x - 100, 26 + y - 100); }),
            0);
  EXPECT_EQ(harness.Mouse(WM_RBUTTONDOWN, 110, 110), 0);
  EXPECT_EQ(grid->state, 6);
  EXPECT_EQ(harness.TakeCommands(), std::vector<WPARAM>{501});
  EXPECT_EQ(harness.Mouse(WM_LBUTTONUP, 110, 110), 0);
}

}  // namespace
