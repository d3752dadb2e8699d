// The link: its extent measured at paint, its colours, the hand cursor, and
// the command posted on the press.
#include <gtest/gtest.h>

#include "skin/link_label.h"
#include "skin_harness.h"

using namespace testing_support;

namespace {

// The link's top-left corner in the harness window; every hit test and pixel scan below is
// measured from this point.
constexpr int kX = 300, kY = 20;
// The colour the caption is drawn in until the link is pressed.
constexpr COLORREF kBlue = RGB(0, 0, 255);
// The colour the caption is drawn in once `visited` is set and the link has been repainted.
constexpr COLORREF kPurple = RGB(128, 0, 128);
// The caption; the first test measures it with `skinLinkFont` and expects exactly that extent
// after painting.
const char kCaption[] = "www.quenwold.example";

class LinkLabelTest : public testing::Test {
 protected:
  // The origin rectangle has right and bottom of 0, yet the link's rect starts as the point (kX,
  // kY). 1029 is the command that a press posts.
  void SetUp() override {
    RECT origin = {kX, kY, 0, 0};
    link = new LinkLabel(&harness.surface, &origin, kCaption, 1029, "Visit Quenwold Plugins Home Page");
  }
  // Pixels of `colour` around the link, and pixels that are neither that
  // colour nor the background.
  void CountColours(COLORREF colour, int* matching, int* other) {
    Canvas canvas(kSkinWidth, kSkinHeight, 0);
    harness.Capture(&canvas);
    *matching = *other = 0;
    // The scan runs from 5 pixels above and left of the origin to 30 rows below and the window's
    // right edge, so `other` counts stray drawing anywhere near the link.
    for (int y = kY - 5; y < kY + 30; ++y)
      for (int x = kX - 5; x < kSkinWidth; ++x) {
        const COLORREF c = canvas.At(x, y);
        if (c == colour)
          ++*matching;
        else if (c != BackgroundAt(x, y))
          ++*other;
      }
  }
  SkinHarness harness;
  LinkLabel* link = nullptr;
};

TEST_F(LinkLabelTest, ExtentIsAPointUntilPaintedThenTheCaption) {
  EXPECT_EQ(link->rect.right, kX);
  EXPECT_EQ(link->rect.bottom, kY);
  // The empty rect still hits at its own corner because HitTest's bounds are inclusive, yet a move
  // at kX + 1 is not consumed.
  EXPECT_EQ(Widget::HitTest(link->rect.left, link->rect.top, link->rect.right, link->rect.bottom,
                            MAKELPARAM(kX, kY)),
            1);
  EXPECT_EQ(harness.Mouse(WM_MOUSEMOVE, kX + 1, kY), 0);

  harness.Repaint();
  // The caption is measured with the same font the link paints with; the DC's previous font is put
  // back before the DC is released.
  HDC dc = GetDC(harness.window);
  HGDIOBJ old = SelectObject(dc, skinLinkFont);
  SIZE size = {};
  GetTextExtentPoint32A(dc, kCaption, lstrlenA(kCaption), &size);
  SelectObject(dc, old);
  ReleaseDC(harness.window, dc);
  // This makes sure the measurement is real before the extent is compared with it.
  ASSERT_GT(size.cx, 50);
  EXPECT_EQ(link->rect.right, kX + size.cx);
  EXPECT_EQ(link->rect.bottom, kY + size.cy);

  // Bounds are inclusive: with size.cx = 120, x = kX + 120 is consumed and kX + 121 is not.
  const struct {
    int x, y;
    int consumed;
  } moves[] = {
      {kX, kY, 1},
      {kX + size.cx, kY + size.cy, 1},  // one beyond the text, still inside
      {kX + size.cx + 1, kY, 0},
      {kX - 1, kY + 2, 0},
      {kX + 4, kY + size.cy + 1, 0},
  };
  for (const auto& m : moves) EXPECT_EQ(harness.Mouse(WM_MOUSEMOVE, m.x, m.y), m.consumed) << m.x << ", " << m.y;
}

TEST_F(LinkLabelTest, BlueUntilPressedThenPurpleAndTheDcIsLeftBlack) {
  harness.Repaint();
  int blue, other;
  CountColours(kBlue, &blue, &other);
  EXPECT_GT(blue, 50);
  EXPECT_EQ(other, 0);

  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, kX + 5, kY + 5), 1);
  EXPECT_EQ(link->visited, 1);
  // `blue` is reused to count purple pixels; the press alone draws nothing.
  CountColours(kPurple, &blue, &other);
  EXPECT_EQ(blue, 0);  // not repainted on the press
  harness.Repaint();
  int purple;
  CountColours(kPurple, &purple, &other);
  EXPECT_GT(purple, 50);
  EXPECT_EQ(other, 0);

  // Paint is given a DC whose text colour is green. Afterwards the colour is black, not green,
  // while the font that was selected is back in place.
  HDC dc = GetDC(harness.window);
  SetTextColor(dc, RGB(0, 255, 0));
  const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  link->Paint(dc);
  EXPECT_EQ(GetTextColor(dc), 0u);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  ReleaseDC(harness.window, dc);
}

TEST_F(LinkLabelTest, CaptionIsUnderlined) {
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  const int width = link->rect.right - link->rect.left;
  ASSERT_GT(width, 50);
  // One row of the caption's extent is blue nearly from end to end.
  int longest = 0;
  for (int y = link->rect.top; y < link->rect.bottom; ++y) {
    int blue = 0;
    for (int x = link->rect.left; x < link->rect.right; ++x) blue += canvas.At(x, y) == kBlue;
    if (blue > longest) longest = blue;
  }
  // The underline must span at least 90% of the width; for a width of 120 that is 108 pixels in
  // one row.
  EXPECT_GE(longest, width * 9 / 10);
}

TEST_F(LinkLabelTest, PressPostsAtOnceAndTheReleaseGoesOn) {
  harness.Repaint();
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, kX + 5, kY + 5), 1);
  EXPECT_EQ(harness.TakeCommands(), std::vector<WPARAM>{1029});
  EXPECT_EQ(harness.Mouse(WM_LBUTTONUP, kX + 5, kY + 5), 0);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, kX - 20, kY + 5), 0);
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, kX + 5, kY + 5), 1);  // visited: posts again
  EXPECT_EQ(harness.TakeCommands(), std::vector<WPARAM>{1029});

  // With command 0 a press is still consumed and marks the link visited, but nothing is posted.
  link->command = 0;
  link->visited = 0;
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, kX + 5, kY + 5), 1);
  EXPECT_EQ(link->visited, 1);
  EXPECT_TRUE(harness.TakeCommands().empty());
}

TEST_F(LinkLabelTest, HoverSetsTheHandCursorAndShowsTheHint) {
  harness.Repaint();
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(harness.Mouse(WM_MOUSEMOVE, kX + 5, kY + 5), 1);
  // Hovering replaces the arrow set just above with `skinCursor` and turns the hint on; leaving
  // the link turns it off again.
  EXPECT_EQ(GetCursor(), skinCursor);
  EXPECT_EQ(link->hintMode, 1);
  EXPECT_EQ(harness.Mouse(WM_MOUSEMOVE, 5, 5), 0);
  EXPECT_EQ(link->hintMode, 0);
}

TEST_F(LinkLabelTest, HiddenLinkIsCoveredWithTheBackground) {
  harness.Repaint();
  // Hiding the link repaints its area with the background at once, and showing it draws the blue
  // caption again without a call to Repaint.
  link->Show(0);
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {kX - 5, kY - 5, kSkinWidth, kY + 30}, BackgroundAt), 0);
  link->Show(1);
  int blue, other;
  CountColours(kBlue, &blue, &other);
  EXPECT_GT(blue, 50);
}

}  // namespace
