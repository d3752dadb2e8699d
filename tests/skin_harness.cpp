/*
 * Hosts a SkinWindow in a popup test window so that tests can paint it and feed it mouse messages.
 * The file-wide current pointer lets the window procedure reach the live harness, so one harness
 * is meant to exist at a time. Pump dispatches every message except WM_SKINCOMMAND, which stays
 * queued until TakeCommands collects it. ExpectedText draws a reference image of the tiled
 * background with text on it, to compare pixels against.
 */
#include "skin_harness.h"

#include <gtest/gtest.h>

#include <memory>

#include "res/resource_ids.h"
#include "test_art.h"

namespace testing_support {

namespace {

// Set by the constructor and cleared by the destructor.
SkinHarness* current;

LRESULT CALLBACK HarnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SkinHarness* harness = current;
  // Messages sent before the skin exists, or to other windows, go to the default handling.
  if (harness && harness->skin && harness->surface.window == window) {
    if (harness->skin->RouteMouse(window, message, wParam, lParam)) return 0;
    if (message == WM_PAINT) {
      harness->skin->BeginSkinPaint();
      harness->skin->PaintSkin();
      harness->skin->EndSkinPaint();
      ++harness->paintCycles;
      return 0;
    }
  }
  if (message == WM_ERASEBKGND) return 1;  // the paint cycle covers everything
  return DefWindowProcA(window, message, wParam, lParam);
}

const char kClassName[] = "QuenwoldSkinHarness";

}  // namespace

SkinHarness::SkinHarness() {
  HINSTANCE self = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HarnessProc;
  windowClass.hInstance = self;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);  // fails harmlessly once registered

  // Set before CreateWindowExA, since creation already sends messages to HarnessProc.
  current = this;
  // The pause of every paint cycle is tested on its own; here it would only
  // make the suite slow.
  skinPaintPause = 0;
  skin = new SkinWindow(&surface, self);
  window = CreateWindowExA(0, kClassName, "", WS_POPUP, 40, 60, kSkinWidth, kSkinHeight, nullptr, nullptr, self,
                           nullptr);
  // Wine's desktop started without a display makes every window fail.
  if (!window) ADD_FAILURE() << "no test window (error " << GetLastError() << ")";
  // Attach draws through surface.targetDC, so a DC is lent for that call only.
  surface.targetDC = GetDC(window);
  skin->Attach(window, IDB_BACKGROUND, IDC_HAND, &kInstallerStatusRect);
  ReleaseDC(window, surface.targetDC);
  surface.targetDC = nullptr;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  // Lets the first WM_PAINT run before any test looks at the window.
  Pump();
}

SkinHarness::~SkinHarness() {
  Pump();
  // Drops pending skin commands, so they cannot reach the next test's queue.
  TakeCommands();
  delete skin;
  skin = nullptr;
  DestroyWindow(window);
  current = nullptr;
}

int SkinHarness::Mouse(UINT message, int x, int y, WPARAM keys) {
  return skin->RouteMouse(window, message, keys, MAKELPARAM(x, y));
}

void SkinHarness::Repaint() {
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

void SkinHarness::Pump() {
  MSG message;
  // The two ranges skip WM_SKINCOMMAND, leaving those messages for TakeCommands.
  while (PeekMessageA(&message, nullptr, 0, WM_SKINCOMMAND - 1, PM_REMOVE) ||
         PeekMessageA(&message, nullptr, WM_SKINCOMMAND + 1, 0xFFFFFFFF, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

std::vector<WPARAM> SkinHarness::TakeCommands() {
  std::vector<WPARAM> ids;
  MSG message;
  while (PeekMessageA(&message, window, WM_SKINCOMMAND, WM_SKINCOMMAND, PM_REMOVE)) {
    EXPECT_EQ(message.lParam, 0);
    ids.push_back(message.wParam);
  }
  return ids;
}

// The background wraps at the skin's size, as tiling does.
COLORREF BackgroundAt(int x, int y) { return test_art::Background(x % kSkinWidth, y % kSkinHeight); }

std::function<COLORREF(int, int)> ExpectedText(const CachedBitmap& background, int width, int height,
                                               const std::vector<TextAt>& texts, COLORREF colour, HFONT font) {
  // The shared_ptr keeps the canvas alive for as long as the returned function is held.
  std::shared_ptr<Canvas> canvas(new Canvas(width, height, 0));
  background.Tile(canvas->dc(), 0, 0, width, height);
  // Falls back to skinFont when no font is given; the previous font is put back once the text is
  // drawn.
  HGDIOBJ previous = SelectObject(canvas->dc(), font ? font : skinFont);
  SetBkMode(canvas->dc(), TRANSPARENT);
  SetTextColor(canvas->dc(), colour);
  for (const TextAt& t : texts) TextOutA(canvas->dc(), t.x, t.y, t.text, lstrlenA(t.text));
  SelectObject(canvas->dc(), previous);
  return [canvas](int x, int y) { return canvas->At(x, y); };
}

}  // namespace testing_support
