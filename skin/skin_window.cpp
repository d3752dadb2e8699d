/*
 * Binds a SkinSurface to one window. Attach sets up fonts, cursor, status strip, back buffer and
 * background. The paint cycle points the surface's targetDC at a DC for the widgets to draw on,
 * and RouteMouse does the same around each mouse message. Both save the targetDC they find and put
 * it back, so a cycle nested inside routing leaves the outer DC in place. The window deletes the
 * widgets registered on its surface.
 */
#include "skin/skin_window.h"

#include <new>

#include "skin/widget.h"

DWORD skinPaintPause = 50;
SkinDCSource getPaintDC = GetDC;

// Widgets register on the surface as they are built, so they must be created after this
// constructor, which sets the count to 0.
SkinWindow::SkinWindow(SkinSurface* skinSurface, HINSTANCE instance) : surface(skinSurface) {
  surface->instance = instance;
  surface->widgetCount = 0;
  surface->window = nullptr;
  surface->background = nullptr;
  surface->targetDC = nullptr;
  surface->memoryDC = nullptr;
  backBuffer = nullptr;
  paintInfo = PAINTSTRUCT();
  extent = RECT();
}

SkinWindow::~SkinWindow() {
  FreeCachedBitmap(surface->background);
  // The DC is deleted before the bitmap selected into it, since GDI will not delete a bitmap still
  // selected into a DC.
  if (surface->memoryDC) DeleteDC(surface->memoryDC);
  if (backBuffer) DeleteObject(backBuffer);
  surface->memoryDC = nullptr;
  backBuffer = nullptr;
  for (int i = 0; i < surface->widgetCount; ++i) delete surface->widgets[i];
}

HFONT SkinWindow::CreateSkinFont(const char* face, int height, int underline) {
  LOGFONTA font = {};
  font.lfHeight = height;
  font.lfUnderline = BYTE(underline ? 1 : 0);
  lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectA(&font);
}

void SkinWindow::Attach(HWND window, uint32_t backgroundId, uint32_t cursorId, const RECT* status) {
  surface->window = window;
  // Fonts and cursor are made only while still null, so later Attach calls reuse them.
  if (!skinFont) skinFont = CreateSkinFont("MS Sans Serif", 13, 0);
  if (!skinLinkFont) skinLinkFont = CreateSkinFont("MS Sans Serif", 13, 1);
  if (!skinCursor) skinCursor = LoadCursorA(surface->instance, MAKEINTRESOURCEA(cursorId & 0xFFFF));
  if (status)
    surface->statusRect = *status;
  else
    SetRectEmpty(&surface->statusRect);
  CreateBackBuffer(window);

  FreeCachedBitmap(surface->background);  // attached before: give the old one back
  HDC reference = surface->targetDC;
  // Outside a paint or routing call there is no target DC, so a window DC is borrowed to load the
  // bitmap and then released.
  HDC own = reference ? nullptr : GetDC(window);
  // With nothrow the background can be null; PaintSkin and Widget::TileBackground then skip the
  // tiling.
  surface->background = new (std::nothrow) CachedBitmap(surface->instance, reference ? reference : own, backgroundId);
  if (own) ReleaseDC(window, own);
}

void SkinWindow::CreateBackBuffer(HWND window) {
  if (surface->memoryDC) DeleteDC(surface->memoryDC);
  if (backBuffer) DeleteObject(backBuffer);

  GetWindowRect(window, &extent);
  // Only the bottom-right corner is converted: a window at screen (100,100)-(600,400) whose client
  // starts at (104,130) gives an extent of 0,0-496,270.
  POINT corner = {extent.right, extent.bottom};
  ScreenToClient(window, &corner);
  extent.left = 0;
  extent.top = 0;
  extent.right = corner.x;
  extent.bottom = corner.y;

  HDC windowDC = GetDC(window);
  backBuffer = CreateTopDownBitmap(windowDC, extent.right, extent.bottom);
  surface->memoryDC = CreateCompatibleDC(windowDC);
  SelectObject(surface->memoryDC, backBuffer);
  PrepareSkinDC(surface->memoryDC);
  ReleaseDC(window, windowDC);
}

HDC SkinWindow::BeginSkinPaint() {
  if (skinPaintPause) Sleep(skinPaintPause);
  // Restored by EndSkinPaint, so a cycle run inside RouteMouse hands the routing's DC back.
  outerDC = surface->targetDC;
  paintDC = nullptr;
  // Not attached yet: GetDC of no window would paint the screen.
  if (surface->window) {
    painting = BeginPaint(surface->window, &paintInfo) != nullptr;
    paintDC = getPaintDC(surface->window);
    if (paintDC) PrepareSkinDC(paintDC);
  }
  // A failed GetDC leaves targetDC null, which PaintSkin and PutText take as nothing to draw.
  surface->targetDC = paintDC;
  return paintDC;
}

void SkinWindow::PaintSkin() {
  HDC dc = surface->targetDC;
  if (!dc) return;
  if (surface->background) {
    const RECT& area = paintInfo.rcPaint;
    surface->background->Tile(dc, area.left, area.top, area.right, area.bottom);
  }
  for (int i = 0; i < surface->widgetCount; ++i)
    if (surface->widgets[i]->visible) surface->widgets[i]->Paint(dc);
}

void SkinWindow::PutText(int x, int y, const char* text) {
  if (surface->targetDC) TextOutAt(surface->targetDC, x, y, text);
}

void SkinWindow::EndSkinPaint() {
  if (paintDC) ReleaseDC(surface->window, paintDC);
  if (painting) EndPaint(surface->window, &paintInfo);
  painting = false;
  paintDC = nullptr;
  surface->targetDC = outerDC;
  outerDC = nullptr;
}

int32_t SkinWindow::RouteMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const unsigned kind = message & 0xFFFF;
  // Only WM_MOUSEMOVE through WM_MBUTTONDBLCLK are routed; anything else returns 0 untouched.
  if (kind < WM_MOUSEMOVE || kind > WM_MBUTTONDBLCLK) return 0;
  if (surface->widgetCount <= 0) return 0;

  HDC outer = surface->targetDC;
  HDC dc = PrepareSkinDC(GetDC(window));
  surface->targetDC = dc;
  int32_t consumed = 0;
  // Stops at the first widget that consumes the message, so the earlier registration wins where
  // widgets overlap.
  for (int i = 0; i < surface->widgetCount && !consumed; ++i) {
    Widget* widget = surface->widgets[i];
    if (widget->enabled && widget->OnMouse(window, message, wParam, lParam)) consumed = 1;
  }
  ReleaseDC(window, dc);
  surface->targetDC = outer;
  return consumed;
}
