// The image button: its rectangle and hit area, the press/move/release
// table with the commands it posts, and what it draws in each state.
#include <gtest/gtest.h>

#include <vector>

#include "res/resource_ids.h"
#include "skin/image_button.h"
#include "skin_harness.h"
#include "test_art.h"

using namespace testing_support;

namespace {

constexpr int kX = 375, kY = 271;  // the begin button's place
// These are the begin image's width and height. With one pixel of press shift, the rectangle is
// one larger each way.
constexpr int kW = 60, kH = 19;

// What the window shows over the button: its face, moved by `shift`, with
// the background where the face is white or absent.
auto ButtonLook(int shift) {
  // u and v place the window point on the face, so shift 1 checks the face drawn one pixel right
  // and down. A point off the face, or on a white face pixel, expects the background.
  return [shift](int x, int y) {
    const int u = x - kX - shift, v = y - kY - shift;
    if (u >= 0 && u < kW && v >= 0 && v < kH) {
      const COLORREF c = test_art::Face(IDB_BEGIN, u, v);
      if (c != test_art::kWhite) return c;
    }
    return BackgroundAt(x, y);
  };
}

class ImageButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    RECT origin;
    RectFromSize(&origin, kX, kY, 0, 0);
    // The origin is zero-sized, so the rectangle takes its size from the image. With one id for
    // both looks, the pressed look is the same face moved by the press shift. Command 219 is
    // posted on release.
    button = new ImageButton(&harness.surface, &origin, IDB_BEGIN, IDB_BEGIN, 219, "Click to begin", nullptr,
                             nullptr);
    harness.Repaint();
  }
  // 0: normal look, 1: pressed look, -1: neither.
  int Look() {
    Canvas canvas(kSkinWidth, kSkinHeight, 0);
    harness.Capture(&canvas);
    // The area reaches two pixels left of and above the face and past its shifted edge, so a
    // misplaced face or leftovers of the other look count as wrong.
    const RECT area = {kX - 2, kY - 2, kX + kW + 3, kY + kH + 1};
    if (CountWrong(canvas, area, ButtonLook(0)) == 0) return 0;
    if (CountWrong(canvas, area, ButtonLook(1)) == 0) return 1;
    return -1;
  }
  SkinHarness harness;
  ImageButton* button = nullptr;
};

TEST_F(ImageButtonTest, RectangleIsTheImagePlusOnePixelWithOneImage) {
  EXPECT_EQ(button->rect.left, kX);
  EXPECT_EQ(button->rect.top, kY);
  // The rectangle ends at 375 + 60 + 1 = 436 across and 271 + 19 + 1 = 291 down.
  EXPECT_EQ(button->rect.right, kX + kW + 1);
  EXPECT_EQ(button->rect.bottom, kY + kH + 1);
  EXPECT_EQ(button->pressShift, 1);
  EXPECT_EQ(button->command, 219);
  EXPECT_EQ(button->normalImage->dc, button->pressedImage->dc);  // one shared bitmap
  EXPECT_EQ(Look(), 0);
}

// A hit must lie strictly inside the rectangle: x runs from kX + 1 to kX + kW, and y from kY + 1
// to kY + kH. A press only sets pressState 1 where HitInside answers 1.
TEST_F(ImageButtonTest, OnlyTheInnerPointsAreInside) {
  const struct {
    int x, y;
    bool inside;
  } cases[] = {
      {kX, kY + 5, false},          {kX + 5, kY, false},          {kX + 1, kY + 1, true},
      {kX + kW, kY + kH, true},     {kX + kW + 1, kY + 5, false}, {kX + 5, kY + kH + 1, false},
      {kX + 30, kY + 10, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(button->HitInside(MAKELPARAM(c.x, c.y), kX, kY), c.inside ? 1 : 0) << c.x << ", " << c.y;
    harness.Mouse(WM_LBUTTONDOWN, c.x, c.y);
    EXPECT_EQ(button->pressState, c.inside ? 1 : 0) << c.x << ", " << c.y;
    harness.Mouse(WM_MOUSEMOVE, 0, 0);  // cancels a press
    // This is reset by hand, so the next point starts unpressed whatever the move did.
    button->pressState = 0;
  }
}

struct Step {
  UINT message;
  int x, y;
  int returns;
  int pressState;
  int look;  // 0 normal, 1 pressed
};

// A press inside gives state 1 and the pressed look. A release then returns 1, sets state 3,
// restores the normal look and posts 219, even when it lands outside. Leaving while pressed drops
// to state 0, so the release then neither returns 1 nor posts. A press outside, a lone release, a
// double click and the right button change nothing.
TEST_F(ImageButtonTest, PressMoveReleaseTable) {
  const int in = kX + 20, inY = kY + 8, out = kX - 30;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<WPARAM> commands;
  } cases[] = {
      {"click", {{WM_LBUTTONDOWN, in, inY, 0, 1, 1}, {WM_LBUTTONUP, in, inY, 1, 3, 0}}, {219}},
      {"press, leave, release",
       {{WM_LBUTTONDOWN, in, inY, 0, 1, 1}, {WM_MOUSEMOVE, out, inY, 0, 0, 0}, {WM_LBUTTONUP, in, inY, 0, 0, 0}},
       {}},
      {"press outside, enter, release",
       {{WM_LBUTTONDOWN, out, inY, 0, 0, 0}, {WM_MOUSEMOVE, in, inY, 0, 0, 0}, {WM_LBUTTONUP, in, inY, 0, 0, 0}},
       {}},
      {"press, release outside", {{WM_LBUTTONDOWN, in, inY, 0, 1, 1}, {WM_LBUTTONUP, out, 5, 1, 3, 0}}, {219}},
      {"press twice, move inside",
       {{WM_LBUTTONDOWN, in, inY, 0, 1, 1}, {WM_LBUTTONDOWN, in, inY, 0, 1, 1}, {WM_MOUSEMOVE, in + 3, inY, 0, 1, 1},
        {WM_LBUTTONUP, in, inY, 1, 3, 0}},
       {219}},
      {"release after a click", {{WM_LBUTTONUP, in, inY, 0, 0, 0}}, {}},
      {"double click and right button",
       {{WM_LBUTTONDBLCLK, in, inY, 0, 0, 0}, {WM_RBUTTONDOWN, in, inY, 0, 0, 0}, {WM_RBUTTONUP, in, inY, 0, 0, 0}},
       {}},
  };
  for (const auto& c : cases) {
    // Each case starts unpressed, even after a case that ended in state 3.
    button->pressState = 0;
    int index = 0;
    for (const Step& step : c.steps) {
      EXPECT_EQ(harness.Mouse(step.message, step.x, step.y), step.returns) << c.name << " step " << index;
      EXPECT_EQ(button->pressState, step.pressState) << c.name << " step " << index;
      EXPECT_EQ(Look(), step.look) << c.name << " step " << index;
      ++index;
    }
    // TakeCommands empties the posted commands, so the next case starts with none.
    EXPECT_EQ(harness.TakeCommands(), c.commands) << c.name;
  }
}

TEST_F(ImageButtonTest, RepaintWhilePressedShowsTheNormalImage) {
  harness.Mouse(WM_LBUTTONDOWN, kX + 5, kY + 5);
  EXPECT_EQ(Look(), 1);
  harness.Repaint();
  EXPECT_EQ(Look(), 0);
  EXPECT_EQ(button->pressState, 1);
}

TEST_F(ImageButtonTest, CommandZeroChangesLooksButPostsNothing) {
  button->command = 0;
  harness.Mouse(WM_LBUTTONDOWN, kX + 5, kY + 5);
  EXPECT_EQ(Look(), 1);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONUP, kX + 5, kY + 5), 1);
  EXPECT_EQ(Look(), 0);
  EXPECT_TRUE(harness.TakeCommands().empty());
}

TEST_F(ImageButtonTest, HoverShowsTheHintOnce) {
  harness.Mouse(WM_MOUSEMOVE, kX + 5, kY + 5);
  EXPECT_EQ(button->hintMode, 1);
  harness.Mouse(WM_MOUSEMOVE, kX - 5, kY + 5);
  EXPECT_EQ(button->hintMode, 0);
}

// The first click is left out of the count, so anything it creates is already in the before count.
// Its command is taken too, so exactly the 1000 looped clicks are posted.
TEST_F(ImageButtonTest, ThousandClicksLeakNoGdiObject) {
  auto click = [&] {
    harness.Mouse(WM_MOUSEMOVE, kX + 5, kY + 5);
    harness.Mouse(WM_LBUTTONDOWN, kX + 5, kY + 5);
    harness.Mouse(WM_LBUTTONUP, kX + 5, kY + 5);
    harness.Mouse(WM_MOUSEMOVE, 5, 5);
  };
  click();  // anything made once per process is made now
  harness.TakeCommands();
  const DWORD before = GdiObjectCount();
  ASSERT_GT(before, 0u) << "no GDI object count from the system";
  for (int i = 0; i < 1000; ++i) click();
  EXPECT_EQ(GdiObjectCount(), before);
  EXPECT_EQ(harness.TakeCommands().size(), 1000u);
}

// Shares of `id` held in the cache; 0 when it is not loaded.
int SharesOf(uint32_t id) {
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i)
    if (bitmapCache.counts[i] > 0 && bitmapCache.ids[i] == id) return bitmapCache.counts[i];
  return 0;
}

TEST(ImageButton, LoadingImagesAgainGivesTheFormerOnesBack) {
  {
    SkinHarness harness;
    RECT origin = {100, 100, 0, 0};
    ImageButton* button = new ImageButton(&harness.surface, &origin, IDB_BEGIN, IDB_BEGIN, 219, nullptr, nullptr,
                                          nullptr);
    // The normal and pressed images each hold one share of the same bitmap, hence 2.
    ASSERT_EQ(SharesOf(IDB_BEGIN), 2);
    button->LoadImages(&origin, IDB_BEGIN, IDB_BEGIN, 219);
    // Loading the same ids again leaves 2 shares, so the former shares are given back rather than
    // added to.
    EXPECT_EQ(SharesOf(IDB_BEGIN), 2);
    button->LoadImages(&origin, IDB_EXIT, IDB_FINISH, 2);
    EXPECT_EQ(SharesOf(IDB_BEGIN), 0);
    EXPECT_EQ(SharesOf(IDB_EXIT), 1);
    EXPECT_EQ(SharesOf(IDB_FINISH), 1);
    EXPECT_EQ(button->pressShift, 0);
    // The right edge is origin 100 plus the exit image's 58 pixels.
    EXPECT_EQ(button->rect.right, 158);  // the exit image's width, no extra pixel
  }
  // Once the harness goes out of scope, every slot's count is 0.
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i) EXPECT_EQ(bitmapCache.counts[i], 0) << "entry " << i;
}

TEST(ImageButton, MissingImagesDrawNothingButTheButtonStillPosts) {
  SkinHarness harness;
  RECT origin = {50, 50, 70, 60};
  // Id 0 loads no image, so the rectangle is the given one plus one pixel: 70 + 1 and 60 + 1.
  ImageButton* none = new ImageButton(&harness.surface, &origin, 0, 0, 7, nullptr, nullptr, nullptr);
  EXPECT_EQ(none->normalImage, nullptr);
  EXPECT_EQ(none->rect.right, 71);
  EXPECT_EQ(none->rect.bottom, 61);
  harness.Repaint();
  harness.Mouse(WM_LBUTTONDOWN, 60, 55);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONUP, 60, 55), 1);
  EXPECT_EQ(harness.TakeCommands(), std::vector<WPARAM>{7});
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {40, 40, 90, 70}, BackgroundAt), 0);

  // Different ids: no shift, and without a pressed image no state drawing.
  RECT origin2 = {100, 150, 0, 0};
  ImageButton* half = new ImageButton(&harness.surface, &origin2, IDB_EXIT, 0, 8, nullptr, nullptr, nullptr);
  EXPECT_EQ(half->pressShift, 0);
  EXPECT_EQ(half->rect.right, 158);
  EXPECT_EQ(half->rect.bottom, 169);
  harness.Repaint();
  harness.Capture(&canvas);
  harness.Mouse(WM_LBUTTONDOWN, 120, 160);
  Canvas pressed(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&pressed);
  // The pressed capture must equal the one taken before the press, pixel for pixel.
  EXPECT_EQ(CountWrong(pressed, {90, 140, 170, 180}, [&](int x, int y) { return canvas.At(x, y); }), 0);
}

TEST(ImageButton, DirectLogoAndLabelPaint) {
  SkinHarness harness;
  RECT origin = {6, 6, 0, 0};
  ImageButton* logo = new ImageButton(&harness.surface, &origin, IDB_LOGO, IDB_LOGO, 1, nullptr, nullptr, nullptr);
  logo->direct = 1;
  RECT origin2 = {100, 100, 0, 0}, place = {70, 2, 40, 16};
  // The label's place is left 70, top 2, width 40 and height 16, counted from the button's origin.
  // The text is therefore looked for in x 170 to 209 and y 102 to 117.
  new ImageButton(&harness.surface, &origin2, IDB_EXIT, IDB_EXIT, 2, nullptr, "Label", &place);
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {0, 0, 60, 60},
                       [](int x, int y) {
                         const int u = x - 6, v = y - 6;
                         const COLORREF c = (u >= 0 && u < 40 && v >= 0 && v < 40) ? test_art::Face(IDB_LOGO, u, v)
                                                                                 : test_art::kWhite;
                         return c != test_art::kWhite ? c : BackgroundAt(x, y);
                       }),
            0);
  int text = 0;
  for (int y = 102; y < 118; ++y)
    for (int x = 170; x < 210; ++x) text += canvas.At(x, y) != BackgroundAt(x, y);
  EXPECT_GT(text, 5);
  // The strip right of the label's 40 pixels stays background, so the text stays within its place.
  EXPECT_EQ(CountWrong(canvas, {210, 95, 260, 125}, BackgroundAt), 0);
}

}  // namespace
