// The skinned window: attaching, the paint cycle, mouse routing and the
// lifetime of what it owns, on a real window under Xvfb.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/bitmap_cache.h"
#include "res/resource_ids.h"
#include "skin/image_button.h"
#include "skin_harness.h"
#include "test_art.h"

using namespace testing_support;

namespace {

// A widget that records what reaches it.
struct Probe : Widget {
  // The Widget base registers the probe with the surface, so a probe made with new here is deleted
  // by the skin window, as the destructor test counts.
  Probe(SkinSurface* s, int32_t consume, std::vector<int>* log, int id)
      : Widget(s, nullptr), consume(consume), log(log), id(id) {}
  // Counts destructions across all probes so a test can check that the skin window deleted the
  // widgets it owns. Tests reset it to zero before counting.
  ~Probe() override { ++destroyed; }
  // Appends its id so routing order can be checked. It also records the DC it saw, which must be
  // the surface's target DC with the skin font selected in transparent mode.
  int32_t OnMouse(HWND, UINT, WPARAM, LPARAM) override {
    log->push_back(id);
    sawDC = surface->targetDC;
    sawSkinFont = sawDC && GetCurrentObject(sawDC, OBJ_FONT) == skinFont && GetBkMode(sawDC) == TRANSPARENT;
    // Lets a test run code in the middle of routing, such as a nested paint cycle.
    if (onMouse) onMouse();
    // A nonzero result tells the router the message was taken and routing stops after this widget,
    // as the routing test shows with ids 2 and 3 but not 4.
    return consume;
  }
  // Logs 100 + id so paint entries stay apart from mouse entries. It blacks a 5 x 5 square at x =
  // id * 10 that shows on screen whether it ran: id 1 fills x 10 to 14, id 3 fills x 30 to 34.
  void Paint(HDC dc) override {
    log->push_back(100 + id);
    RECT r = {id * 10, 0, id * 10 + 5, 5};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  int32_t consume;
  std::vector<int>* log;
  int id;
  // Stays null until the probe receives a mouse message.
  HDC sawDC = nullptr;
  bool sawSkinFont = false;
  void (*onMouse)() = nullptr;
  static int destroyed;
};
int Probe::destroyed = 0;

// Attach loads the background from the test executable, sizes the back buffer to the skin and
// selects the buffer, the skin font and transparent mode into the memory DC. The target DC stays
// null outside a paint cycle.
TEST(SkinWindow, AttachMakesBufferFontsCursorAndBackgroundFromTheInstance) {
  SkinHarness harness;
  SkinSurface& s = harness.surface;
  EXPECT_EQ(s.instance, GetModuleHandleA(nullptr));
  ASSERT_NE(s.background, nullptr);
  EXPECT_EQ(s.background->width, 500);
  EXPECT_EQ(s.background->height, 292);
  EXPECT_TRUE(EqualRect(&s.statusRect, &kInstallerStatusRect));
  EXPECT_EQ(harness.skin->extent.right, kSkinWidth);
  EXPECT_EQ(harness.skin->extent.bottom, kSkinHeight);
  BITMAP buffer = {};
  ASSERT_TRUE(GetObjectA(harness.skin->backBuffer, sizeof buffer, &buffer));
  EXPECT_EQ(buffer.bmWidth, kSkinWidth);
  EXPECT_EQ(buffer.bmHeight, kSkinHeight);
  EXPECT_EQ(GetCurrentObject(s.memoryDC, OBJ_BITMAP), harness.skin->backBuffer);
  EXPECT_EQ(GetCurrentObject(s.memoryDC, OBJ_FONT), skinFont);
  EXPECT_EQ(GetBkMode(s.memoryDC), TRANSPARENT);
  EXPECT_EQ(s.targetDC, nullptr);

  LOGFONTA font = {};
  ASSERT_TRUE(GetObjectA(skinFont, sizeof font, &font));
  EXPECT_EQ(font.lfHeight, 13);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
  ASSERT_TRUE(GetObjectA(skinLinkFont, sizeof font, &font));
  EXPECT_EQ(font.lfUnderline, 1);
  // The test executable's own cursor resource, not the system's hand.
  ICONINFO cursor = {};
  ASSERT_TRUE(GetIconInfo(skinCursor, &cursor));
  EXPECT_EQ(cursor.xHotspot, 13u);
  EXPECT_EQ(cursor.yHotspot, 10u);
  // GetIconInfo hands out its own mask and colour bitmaps, which the caller must delete, or each
  // run would keep two GDI objects.
  if (cursor.hbmMask) DeleteObject(cursor.hbmMask);
  if (cursor.hbmColor) DeleteObject(cursor.hbmColor);

  // Fonts and cursor are made once per process.
  const HFONT font1 = skinFont;
  const HCURSOR cursor1 = skinCursor;
  // A second attach in the same process must keep the global font and cursor, and must get the
  // background from the bitmap cache, so both surfaces share one DC.
  SkinHarness second;
  EXPECT_EQ(skinFont, font1);
  EXPECT_EQ(skinCursor, cursor1);
  EXPECT_EQ(second.surface.background->dc, s.background->dc);  // one shared bitmap
}

// With a null status rectangle, Attach empties surface.statusRect and overwrites the 1, 2, 3, 4
// set before it. The extent follows the window's own 120 x 80 size instead of the skin's.
TEST(SkinWindow, AttachWithoutStatusRectOrTargetDcStillWorks) {
  SkinSurface surface = {};
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
  auto* skin = new SkinWindow(&surface, GetModuleHandleA(nullptr));
  surface.statusRect = {1, 2, 3, 4};
  skin->Attach(window, IDB_BACKGROUND, IDC_HAND, nullptr);
  EXPECT_TRUE(IsRectEmpty(&surface.statusRect));
  EXPECT_EQ(surface.statusRect.left, 0);
  ASSERT_NE(surface.background, nullptr);
  EXPECT_EQ(surface.background->width, 500);
  EXPECT_EQ(skin->extent.right, 120);
  EXPECT_EQ(skin->extent.bottom, 80);
  delete skin;
  DestroyWindow(window);
}

// A second Attach must delete the first memory DC and back buffer; GetObjectType gives 0 for a
// deleted handle. It must not load the background again: one cache entry with count 1 and an
// unchanged GDI object total.
TEST(SkinWindow, SecondAttachGivesBackTheFirstBufferAndBackground) {
  SkinHarness harness;
  SkinSurface& s = harness.surface;
  const HDC firstBuffer = s.memoryDC;
  const HBITMAP firstBitmap = harness.skin->backBuffer;
  const DWORD objects = GdiObjectCount();
  ASSERT_GT(objects, 0u) << "no GDI object count from the system";

  harness.skin->Attach(harness.window, IDB_BACKGROUND, IDC_HAND, &kInstallerStatusRect);
  EXPECT_EQ(GetObjectType(firstBuffer), 0u);
  EXPECT_EQ(GetObjectType(firstBitmap), 0u);
  ASSERT_NE(s.background, nullptr);
  int entries = 0;
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i)
    if (bitmapCache.counts[i] > 0) {
      ++entries;
      EXPECT_EQ(bitmapCache.counts[i], 1) << "background loaded twice";
    }
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(GdiObjectCount(), objects);
  // The new buffer works: a repaint shows the background.
  harness.Repaint();
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {0, 0, kSkinWidth, kSkinHeight}, BackgroundAt), 0);
}

// Before Attach there is no window, so BeginSkinPaint returns null and PaintSkin, PutText and
// EndSkinPaint must all do nothing. The probe is never painted. The pause is zeroed so the call
// returns at once.
TEST(SkinWindow, PaintCycleBeforeAttachDrawsNowhere) {
  SkinSurface surface = {};
  std::vector<int> log;
  auto* skin = new SkinWindow(&surface, GetModuleHandleA(nullptr));
  Probe* probe = new Probe(&surface, 0, &log, 1);
  (void)probe;
  const DWORD pause = skinPaintPause;
  skinPaintPause = 0;
  EXPECT_EQ(skin->BeginSkinPaint(), nullptr);  // not the screen's DC
  EXPECT_EQ(surface.targetDC, nullptr);
  skin->PaintSkin();
  skin->PutText(0, 0, "nowhere");
  skin->EndSkinPaint();
  skinPaintPause = pause;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(surface.targetDC, nullptr);
  // Deleting the skin also deletes the probe registered on its surface.
  delete skin;
}

// The pause as the program starts, before any test changes it.
const DWORD pauseAtStart = skinPaintPause;

// pauseAtStart is read during static initialisation, before any test body runs, so it holds the
// built-in value even though the harness sets the pause to 0.
TEST(SkinWindow, PaintCycleStartsWithAFiftyMillisecondPause) {
  EXPECT_EQ(pauseAtStart, 50u);
  SkinHarness harness;  // runs its paint cycles without the pause
  skinPaintPause = pauseAtStart;
  InvalidateRect(harness.window, nullptr, FALSE);
  LARGE_INTEGER frequency, t0, t1, t2;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&t0);
  harness.skin->BeginSkinPaint();
  QueryPerformanceCounter(&t1);
  harness.skin->PaintSkin();
  harness.skin->EndSkinPaint();
  QueryPerformanceCounter(&t2);
  skinPaintPause = 0;
  // Counter ticks become milliseconds as ticks * 1000 / ticks per second.
  const double begin = double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(frequency.QuadPart);
  const double after = double(t2.QuadPart - t1.QuadPart) * 1000.0 / double(frequency.QuadPart);
  // Sleep may wake a little early on a coarse clock, never much.
  EXPECT_GE(begin, 45.0);
  // The 200 ms slack only allows for scheduler delay; a pause far longer than 50 ms still fails.
  EXPECT_LT(begin, 45.0 + 200.0);
  EXPECT_LT(after, 45.0);  // the pause comes first, not after the painting
}

// RectFromSize keeps each argument's low 16 bits as a signed value and sets right = x + w and
// bottom = y + h. In row four, x 0x12345 becomes 0x2345 and w 0x10003 becomes 3, so right is
// 0x2348. y 0x10002 becomes 2 and h 0x1FFFF becomes -1, so bottom is 1.
TEST(SkinWindow, RectFromSizeReadsSigned16BitInputs) {
  const struct {
    int32_t x, y, w, h;
    RECT want;
  } cases[] = {
      {65535, 0, 10, 10, {-1, 0, 9, 10}},
      {-5, 7, 3, 4, {-5, 7, -2, 11}},
      {437, 271, 0, 0, {437, 271, 437, 271}},
      {0x12345, 0x10002, 0x10003, 0x1FFFF, {0x2345, 2, 0x2348, 1}},
  };
  for (const auto& c : cases) {
    // Starts filled with 9s, so any field the function leaves unwritten shows up.
    RECT r = {9, 9, 9, 9};
    EXPECT_EQ(RectFromSize(&r, c.x, c.y, c.w, c.h), &r);
    EXPECT_TRUE(EqualRect(&r, &c.want)) << c.x << " " << c.y << " " << c.w << " " << c.h << " gave " << r.left
                                        << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// The repainted part runs past the 500-pixel skin. The cycle copies background only inside the
// update area. Probes 1 and 3 paint, 3 although disabled, while hidden probe 2 does not.
TEST(SkinWindow, PaintCycleTilesTheUpdateAreaAndPaintsVisibleWidgetsInOrder) {
  SkinHarness harness;
  std::vector<int> log;
  Probe* first = new Probe(&harness.surface, 0, &log, 1);
  Probe* hidden = new Probe(&harness.surface, 0, &log, 2);
  Probe* inert = new Probe(&harness.surface, 0, &log, 3);
  hidden->visible = 0;
  inert->enabled = 0;
  (void)first;

  // Scribble over the window, then repaint a part of it.
  HDC dc = GetDC(harness.window);
  RECT all = {0, 0, kSkinWidth, kSkinHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(harness.window, dc);
  RECT part = {290, 45, 600, 102};
  InvalidateRect(harness.window, &part, FALSE);
  UpdateWindow(harness.window);
  // 101 then 103 is registration order. 102 is absent because only visibility, not enabled, gates
  // painting.
  EXPECT_EQ(log, (std::vector<int>{101, 103}));
  EXPECT_EQ(harness.surface.targetDC, nullptr);

  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {290, 45, 500, 102}, BackgroundAt), 0);
  // Below the update area the white scribble must remain, so the cycle did not repaint the whole
  // window.
  EXPECT_EQ(CountWrong(canvas, {0, 102, 500, 292}, [](int, int) { return RGB(255, 255, 255); }), 0);
  // Widgets paint whole, outside the update area too.
  EXPECT_EQ(canvas.At(10, 0), 0u);
  EXPECT_EQ(canvas.At(30, 0), 0u);
  EXPECT_EQ(canvas.At(20, 0), RGB(255, 255, 255));
}

// With the cached background freed, the cycle must skip the background copy and still call Paint
// on each visible widget.
TEST(SkinWindow, WithoutABackgroundThePaintCycleStillPaintsTheWidgets) {
  SkinHarness harness;
  std::vector<int> log;
  new Probe(&harness.surface, 0, &log, 1);
  FreeCachedBitmap(harness.surface.background);
  HDC dc = GetDC(harness.window);
  RECT all = {0, 0, kSkinWidth, kSkinHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(harness.window, dc);
  harness.Repaint();
  EXPECT_EQ(log, std::vector<int>{101});
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(canvas.At(12, 2), 0u);  // the widget's square
  // From y 10 down nothing is drawn, so the earlier white fill stays.
  EXPECT_EQ(CountWrong(canvas, {0, 10, kSkinWidth, kSkinHeight}, [](int, int) { return RGB(255, 255, 255); }), 0);
}

// The first Repaint before the count lets one-time allocations settle. After 300 more cycles the
// GDI count must not move, and the log holds one entry per cycle, 301 in all.
TEST(SkinWindow, PaintCyclesKeepNoGdiObject) {
  SkinHarness harness;
  std::vector<int> log;
  new Probe(&harness.surface, 0, &log, 1);
  harness.Repaint();
  const DWORD before = GdiObjectCount();
  ASSERT_GT(before, 0u) << "no GDI object count from the system";
  for (int i = 0; i < 300; ++i) harness.Repaint();
  EXPECT_EQ(GdiObjectCount(), before);
  EXPECT_EQ(log.size(), 301u);
}

// Replaces GetDC as the paint cycle's DC source and always fails by returning null.
HDC WINAPI NoDC(HWND) { return nullptr; }

// Tests that replace the paint cycle's DC source; it goes back after each.
class SkinWindowDCSource : public testing::Test {
 protected:
  // Restores GetDC even when a test stops midway, so later tests do not paint with NoDC.
  void TearDown() override { getPaintDC = GetDC; }
};

// A cycle whose DC cannot be had draws nothing but still ends the paint:
// otherwise every such cycle would keep the DC BeginPaint handed out.
TEST_F(SkinWindowDCSource, PaintCycleWithoutItsDcStillEndsThePaint) {
  SkinHarness harness;
  std::vector<int> log;
  new Probe(&harness.surface, 0, &log, 1);
  harness.Repaint();
  const DWORD before = GdiObjectCount();
  ASSERT_GT(before, 0u) << "no GDI object count from the system";
  getPaintDC = NoDC;
  // Each of these 100 cycles gets a null DC. If any kept the DC from BeginPaint or a selected
  // object, the count would grow.
  for (int i = 0; i < 100; ++i) harness.Repaint();
  const DWORD during = GdiObjectCount();
  getPaintDC = GetDC;
  EXPECT_EQ(during, before);
  EXPECT_EQ(log.size(), 1u) << "nothing is painted without a DC";
  EXPECT_EQ(harness.surface.targetDC, nullptr);

  // With GetDC back the next cycle paints again, so the failed cycles left nothing that blocks
  // painting.
  harness.Repaint();
  EXPECT_EQ(log.size(), 2u);
  Canvas canvas(kSkinWidth, kSkinHeight, 0);
  harness.Capture(&canvas);
  EXPECT_EQ(CountWrong(canvas, {0, 10, kSkinWidth, kSkinHeight}, BackgroundAt), 0);
}

// PutText writes through surface.targetDC, which is set only between BeginSkinPaint and
// EndSkinPaint. Called outside a cycle, it must leave the window untouched.
TEST(SkinWindow, PutTextDrawsOnlyInsideAPaintCycle) {
  SkinHarness harness;
  harness.skin->PutText(5, 5, "outside");  // no target: nothing happens
  Canvas before(120, 40, 0), after(120, 40, 0);
  harness.Capture(&before);
  EXPECT_EQ(CountWrong(before, {0, 0, 120, 40}, BackgroundAt), 0);

  InvalidateRect(harness.window, nullptr, FALSE);
  HDC target = harness.skin->BeginSkinPaint();
  EXPECT_EQ(target, harness.surface.targetDC);
  EXPECT_EQ(GetCurrentObject(target, OBJ_FONT), skinFont);
  harness.skin->PaintSkin();
  // The colour is set on the target DC only, so red pixels can come only from the PutText inside
  // the cycle.
  SetTextColor(target, RGB(255, 0, 0));
  harness.skin->PutText(5, 5, "Inside");
  harness.skin->EndSkinPaint();
  EXPECT_EQ(harness.surface.targetDC, nullptr);
  harness.Capture(&after);
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) red += after.At(x, y) == RGB(255, 0, 0);
  EXPECT_GT(red, 10);
  // The text starts at x 5, so columns 0 to 3 stay background.
  EXPECT_EQ(CountWrong(after, {0, 0, 4, 40}, BackgroundAt), 0);
}

// RouteMouse hands a message to each enabled widget in registration order, hidden ones included,
// until one returns nonzero. It returns that result, or 0 if no widget takes it.
TEST(SkinWindow, RouteMouseTakesOnlyMouseMessagesToEnabledWidgetsInOrder) {
  SkinHarness harness;
  std::vector<int> log;
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, 1, 1), 0);  // no widget yet

  Probe* disabled = new Probe(&harness.surface, 1, &log, 1);
  Probe* unseen = new Probe(&harness.surface, 0, &log, 2);
  Probe* consumer = new Probe(&harness.surface, 1, &log, 3);
  Probe* late = new Probe(&harness.surface, 1, &log, 4);
  disabled->enabled = 0;
  unseen->visible = 0;  // still receives messages
  (void)late;

  const struct {
    UINT message;
    bool routed;
  } cases[] = {
      {0x1FF, false},           {WM_MOUSEMOVE, true},  {WM_LBUTTONDOWN, true}, {WM_MBUTTONDBLCLK, true},
      {0x20A /* wheel */, false}, {WM_PAINT, false},    {0x10201, true},        {0x1020A, false},
  };
  // By the table, only messages whose low 16 bits fall in 0x200 to 0x209 are routed. 0x10201 goes
  // through like WM_LBUTTONDOWN, while 0x1FF, the wheel's 0x20A and 0x1020A do not.
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(harness.Mouse(c.message, 5, 5), c.routed ? 1 : 0) << std::hex << c.message;
    // Probe 1 is disabled and skipped, and probe 3 consumes, so probe 4 never sees the message.
    EXPECT_EQ(log, (c.routed ? std::vector<int>{2, 3} : std::vector<int>{})) << std::hex << c.message;
    EXPECT_EQ(harness.surface.targetDC, nullptr);
  }
  EXPECT_NE(consumer->sawDC, nullptr);
  EXPECT_TRUE(consumer->sawSkinFont);

  consumer->consume = 0;
  log.clear();
  // With 3 no longer consuming, routing reaches 4, which takes the message and returns 1. Once 4
  // also declines, nothing takes it and the result is 0.
  EXPECT_EQ(harness.Mouse(WM_MOUSEMOVE, 5, 5), 1);
  EXPECT_EQ(log, (std::vector<int>{2, 3, 4}));
  late->consume = 0;
  EXPECT_EQ(harness.Mouse(WM_MOUSEMOVE, 5, 5), 0);
  EXPECT_EQ(harness.surface.targetDC, nullptr);
}

// These are globals because onMouse is a plain function pointer, and a captureless lambda cannot
// reach the test's locals.
SkinHarness* nestedHarness;
HDC routingDC;
HDC afterNestedPaint;

TEST(SkinWindow, PaintCycleInsideARoutingCallGivesTheRoutingItsDcBack) {
  SkinHarness harness;
  nestedHarness = &harness;
  std::vector<int> log;
  Probe* probe = new Probe(&harness.surface, 1, &log, 1);
  probe->onMouse = [] {
    routingDC = nestedHarness->surface.targetDC;
    nestedHarness->Repaint();  // a paint cycle runs in here, as in a modal loop
    afterNestedPaint = nestedHarness->surface.targetDC;
  };
  const int cycles = harness.paintCycles;
  EXPECT_EQ(harness.Mouse(WM_LBUTTONDOWN, 3, 3), 1);
  // One nested cycle ran. Afterwards targetDC must hold the routing DC again rather than null, so
  // the rest of routing still has a DC. It is cleared only when routing returns.
  EXPECT_EQ(harness.paintCycles, cycles + 1);
  EXPECT_NE(routingDC, nullptr);
  EXPECT_EQ(afterNestedPaint, routingDC);
  EXPECT_EQ(harness.surface.targetDC, nullptr);
}

// Leaving the block destroys the harness and its skin window. That must delete every registered
// widget, free the memory DC and back buffer, and release the background until every cache count
// is zero.
TEST(SkinWindow, DestructorDeletesWidgetsAndFreesBufferAndBackground) {
  std::vector<int> log;
  Probe::destroyed = 0;
  HDC memoryDC;
  HBITMAP buffer;
  HDC backgroundDC;
  {
    SkinHarness harness;
    for (int i = 0; i < 3; ++i) new Probe(&harness.surface, 0, &log, i);
    memoryDC = harness.surface.memoryDC;
    buffer = harness.skin->backBuffer;
    backgroundDC = harness.surface.background->dc;
  }
  EXPECT_EQ(Probe::destroyed, 3);
  EXPECT_EQ(GetObjectType(memoryDC), 0u);
  EXPECT_EQ(GetObjectType(buffer), 0u);
  EXPECT_EQ(GetObjectType(backgroundDC), 0u);
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i) EXPECT_EQ(bitmapCache.counts[i], 0);
}

// Widgets past MAX_WIDGETS are not registered. extra lives on the stack so the skin window, which
// deletes what it registered, never touches it. Routing reaches only the MAX_WIDGETS registered
// probes.
TEST(SkinWindow, RegistrationStopsAtTheTableSize) {
  std::vector<int> log;
  SkinHarness harness;
  for (int i = 0; i < MAX_WIDGETS; ++i) new Probe(&harness.surface, 0, &log, i);
  Probe extra(&harness.surface, 0, &log, 999);  // not registered: owned here
  EXPECT_EQ(harness.surface.widgetCount, MAX_WIDGETS);
  EXPECT_NE(harness.surface.widgets[MAX_WIDGETS - 1], &extra);
  log.clear();
  harness.Mouse(WM_MOUSEMOVE, 1, 1);
  EXPECT_EQ(log.size(), size_t(MAX_WIDGETS));
}

}  // namespace
