// The installer's dress on a skinned window with the test artwork: the six
// widgets paint exactly the background, the button faces, the check box
// square and the two texts; after the change of dress only the finish
// button, the link and the logo show, and only the finish button and the
// link react.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/installer_dress.h"
#include "res/resource_ids.h"
#include "skin/status_line.h"
#include "skin_harness.h"
#include "test_art.h"

using namespace testing_support;

namespace {

struct Face {
  int id, x, y, width, height;
};
constexpr Face kExit = {IDB_EXIT, 437, 271, 58, 19};
constexpr Face kBegin = {IDB_BEGIN, 375, 271, 60, 19};
constexpr Face kFinish = {IDB_FINISH, 435, 271, 60, 19};
constexpr Face kLogo = {IDB_LOGO, 6, 6, 40, 40};

// The face's pixel at (x, y), or false where it shows the background.
bool FacePixel(const Face& f, int x, int y, COLORREF* colour) {
  const int u = x - f.x, v = y - f.y;
  if (u < 0 || v < 0 || u >= f.width || v >= f.height) return false;
  const COLORREF c = test_art::Face(f.id, u, v);
  if (c == test_art::kWhite) return false;
  *colour = c;
  return true;
}

// The completion dress makes fonts that outlive the harness's back buffer.
struct CompletionFontsFreed {
  ~CompletionFontsFreed() { ReleaseCompletionFonts(); }
};

class ToolkitInInstallerLayout : public testing::Test {
 protected:
  void SetUp() override {
    harness.surface.targetDC = GetDC(harness.window);
    ASSERT_TRUE(BuildInstallerDress(&harness.surface));
    box = componentSlots[0];
    ReleaseDC(harness.window, harness.surface.targetDC);
    harness.surface.targetDC = nullptr;
    harness.Repaint();
  }

  // Every pixel of the window against what the dress prescribes. Text
  // areas may hold only the background or the text's colour, and must
  // hold some text.
  void ExpectWindow(bool installed) {
    Canvas canvas(kSkinWidth, kSkinHeight, 0);
    harness.Capture(&canvas);
    const RECT link = siteLink->rect;
    const RECT label = {310, 45, 400, 58};
    int wrong = 0, linkText = 0, labelText = 0;
    for (int y = 0; y < kSkinHeight; ++y)
      for (int x = 0; x < kSkinWidth; ++x) {
        const COLORREF shown = canvas.At(x, y);
        const POINT p = {x, y};
        COLORREF want = BackgroundAt(x, y);
        if (PtInRect(&link, p) && shown == kLinkColour) {
          ++linkText;
          continue;
        }
        if (!installed) {
          if (PtInRect(&label, p) && shown == 0) {
            ++labelText;
            continue;
          }
          if (x >= 290 && x < 303 && y >= 45 && y < 58) want = test_art::CheckBox(26 + x - 290, y - 45);
          FacePixel(kExit, x, y, &want);
          FacePixel(kBegin, x, y, &want);
        } else {
          FacePixel(kFinish, x, y, &want);
          FacePixel(kLogo, x, y, &want);
        }
        if (shown != want && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << std::hex << " shows " << shown << ", not " << want;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(linkText, 50);
    if (!installed) {
      EXPECT_GT(labelText, 20);
    }
  }

  CompletionFontsFreed fonts;  // after the harness has gone
  SkinHarness harness;
  StateButton* box = nullptr;
};

TEST_F(ToolkitInInstallerLayout, WidgetsTakeTheirPlacesFromTheBackground) {
  EXPECT_EQ(backgroundWidth, 500);
  EXPECT_EQ(backgroundHeight, 292);
  const RECT status = {20, 273, 355, 293};
  EXPECT_TRUE(EqualRect(&harness.surface.statusRect, &status));
  EXPECT_EQ(statusTextColor, COLORREF(0xFFFFFF));
  EXPECT_EQ(layout.promptX, 20);
  EXPECT_EQ(layout.promptY, 206);

  // Registration order is painting and routing order.
  const Widget* order[] = {exitButton, beginButton, finishButton, siteLink, logo, box};
  ASSERT_EQ(harness.surface.widgetCount, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(harness.surface.widgets[i], order[i]) << i;

  const struct {
    const ImageButton* button;
    RECT rect;
    WPARAM command;
    const char* hint;
  } buttons[] = {
      {exitButton, {437, 271, 496, 291}, CMD_EXIT, "Click to exit"},
      {beginButton, {375, 271, 436, 291}, CMD_BEGIN_INSTALL, "Click to begin the installation"},
      {finishButton, {435, 271, 496, 291}, CMD_EXIT, "Click to finish the installation"},
      {logo, {6, 6, 47, 47}, 1, ""},
  };
  for (const auto& b : buttons) {
    EXPECT_TRUE(EqualRect(&b.button->rect, &b.rect)) << b.hint;
    EXPECT_EQ(WPARAM(b.button->command), b.command) << b.hint;
    EXPECT_STREQ(b.button->hint, b.hint);
  }
  EXPECT_EQ(finishButton->visible + finishButton->enabled, 0);
  EXPECT_EQ(logo->direct, 1);
  EXPECT_EQ(logo->visible + logo->enabled, 0);
  EXPECT_EQ(siteLink->rect.left, 300);
  EXPECT_EQ(siteLink->rect.top, 20);
  EXPECT_EQ(WPARAM(siteLink->command), CMD_VISIT_SITE);

  const RECT boxRect = {290, 45, 303, 58}, erase = {290, 45, 600, 102};
  EXPECT_TRUE(EqualRect(&box->rect, &boxRect));
  EXPECT_TRUE(EqualRect(&box->eraseRect, &erase));
  EXPECT_EQ(box->state, 2);
  EXPECT_EQ(box->toggle, 1);
  EXPECT_EQ(box->maximum, 3);
  EXPECT_EQ(box->labelDx, 20);
  EXPECT_EQ(box->labelDy, 0);
  EXPECT_STREQ(box->key, "Tesserella3D");
  EXPECT_EQ(WPARAM(box->command), CMD_COMPONENT_CHANGED);
  for (int i = 1; i < kComponentSlotCount; ++i) EXPECT_EQ(componentSlots[i], nullptr);

  PayloadComponent components[kComponentSlotCount];
  ReadComponents(components);
  EXPECT_TRUE(components[0].present);
  EXPECT_STREQ(components[0].key, "Tesserella3D");
  EXPECT_EQ(components[0].value, 2);
  EXPECT_FALSE(components[1].present);
  box->state = 0;
  EXPECT_EQ(ComponentSum(), 0);
  ReadComponents(components);
  EXPECT_EQ(components[0].value, 0);
}

TEST(InstallerDress, MissingArtworkIsReportedNotDrawnBlank) {
  // The bitmap cache hands out a blank bitmap for a missing resource; the
  // dress must notice. kernel32 carries no skin at all; the module beside
  // the tests carries everything but the logo.
  HMODULE noLogo = LoadLibraryA((TestDirectory() + "skin_no_logo.dll").c_str());
  ASSERT_NE(noLogo, nullptr);
  const struct {
    HMODULE module;
    int widgets;  // built before the fault showed
  } cases[] = {{GetModuleHandleA("kernel32.dll"), 0}, {noLogo, 6}};
  for (const auto& c : cases) {
    SkinSurface surface = {};
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 500, 292, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
      SkinWindow skin(&surface, c.module);
      surface.targetDC = GetDC(window);
      skin.Attach(window, IDB_BACKGROUND, IDC_HAND, nullptr);
      EXPECT_FALSE(BuildInstallerDress(&surface)) << c.widgets;
      EXPECT_EQ(surface.widgetCount, c.widgets);
      ReleaseDC(window, surface.targetDC);
      surface.targetDC = nullptr;
    }
    DestroyWindow(window);
  }
  FreeLibrary(noLogo);
}

TEST_F(ToolkitInInstallerLayout, ChoosingScreenPaintsExactly) {
  ExpectWindow(false);
  // A click on each reacting widget posts its command.
  const struct {
    int x, y;
    WPARAM command;
  } clicks[] = {{460, 280, CMD_EXIT}, {400, 280, CMD_BEGIN_INSTALL}, {295, 50, CMD_COMPONENT_CHANGED},
                {305, 25, CMD_VISIT_SITE}, {20, 20, 0}};
  for (const auto& click : clicks) {
    harness.Mouse(WM_LBUTTONDOWN, click.x, click.y);
    harness.Mouse(WM_LBUTTONUP, click.x, click.y);
    EXPECT_EQ(harness.TakeCommands(), click.command ? std::vector<WPARAM>{click.command} : std::vector<WPARAM>{})
        << click.x << ", " << click.y;
  }
}

// The dress's own words as the user reads them: each hint in the status
// strip while the pointer rests on its widget, the check box's label beside
// the box. Every pixel is compared, so a changed letter shows.
TEST_F(ToolkitInInstallerLayout, HintsAndLabelReadAsWritten) {
  const RECT strip = harness.surface.statusRect;
  const HFONT hintFont = static_cast<HFONT>(GetCurrentObject(harness.surface.memoryDC, OBJ_FONT));
  const struct {
    POINT over;
    const char* hint;
  } hovers[] = {
      {{siteLink->rect.left + 5, siteLink->rect.top + 5}, "Visit Quenwold Plugins Home Page"},
      {{295, 50}, "Select to install Tesserella 3D filter"},
  };
  for (const auto& h : hovers) {
    harness.Mouse(WM_MOUSEMOVE, h.over.x, h.over.y);
    Canvas canvas(kSkinWidth, kSkinHeight, 0);
    harness.Capture(&canvas);
    const auto expected = ExpectedText(*harness.surface.background, kSkinWidth, kSkinHeight,
                                       {{strip.left, strip.top, h.hint}}, statusTextColor, hintFont);
    EXPECT_EQ(CountWrong(canvas, strip, expected), 0) << "the status strip does not read \"" << h.hint << "\"";
    harness.Mouse(WM_MOUSEMOVE, 150, 150);
  }

  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  const RECT besideBox = {304, 40, kSkinWidth, 70};
  EXPECT_EQ(CountWrong(canvas, besideBox,
                       ExpectedText(*harness.surface.background, kSkinWidth, kSkinHeight, {{310, 45, "Tesserella 3D"}})),
            0)
      << "the label does not read \"Tesserella 3D\"";
}

TEST_F(ToolkitInInstallerLayout, CompletionScreenShowsFinishLinkAndLogoOnly) {
  HFONT textFont = skinFont;
  DressForCompletion();
  EXPECT_NE(skinFont, textFont);
  // The hints keep their size: the back buffer still draws with the old font.
  EXPECT_EQ(GetCurrentObject(harness.surface.memoryDC, OBJ_FONT), HGDIOBJ(textFont));
  // The font the completion text is drawn in: the one a paint cycle selects.
  InvalidateRect(harness.window, nullptr, FALSE);
  HDC target = harness.skin->BeginSkinPaint();
  LOGFONTA larger = {};
  const int described = GetObjectA(GetCurrentObject(target, OBJ_FONT), sizeof larger, &larger);
  harness.skin->PaintSkin();
  harness.skin->EndSkinPaint();
  ASSERT_GT(described, 0);
  EXPECT_STREQ(larger.lfFaceName, "ms sans serif");
  EXPECT_EQ(larger.lfHeight, 16);
  EXPECT_FALSE(larger.lfUnderline);
  harness.Repaint();
  ExpectWindow(true);

  const POINT ignored[] = {{400, 280}, {295, 50}, {20, 20}};
  for (const POINT& p : ignored) {
    harness.Mouse(WM_LBUTTONDOWN, p.x, p.y);
    harness.Mouse(WM_LBUTTONUP, p.x, p.y);
  }
  EXPECT_TRUE(harness.TakeCommands().empty());
  harness.Mouse(WM_LBUTTONDOWN, 470, 280);
  harness.Mouse(WM_LBUTTONUP, 470, 280);
  harness.Mouse(WM_LBUTTONDOWN, 305, 25);
  EXPECT_EQ(harness.TakeCommands(), (std::vector<WPARAM>{CMD_EXIT, CMD_VISIT_SITE}));
  // The status line still shows the finish button's hint.
  harness.Mouse(WM_MOUSEMOVE, 470, 280);
  EXPECT_EQ(finishButton->hintMode, 1);
}

}  // namespace
