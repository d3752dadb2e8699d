/*
 * Implements a skinned push button drawn from one or two bitmap resources. LoadImages sizes the
 * button's rectangle to the normal image. OnMouse turns mouse messages into a press state and
 * posts the command when a release ends a press. DrawState and Paint build the image and the
 * optional label in the surface's memory DC before copying them out. When both ids are the same,
 * the pressed look is that one bitmap drawn a pixel lower and to the right.
 */
#include "skin/image_button.h"

#include <new>

#include "base/bounded_text.h"

namespace {

// Id 0 means no image; a failed allocation also yields null, which DrawState and Paint allow for.
CachedBitmap* LoadImage(SkinSurface* surface, uint32_t id) {
  if (!id) return nullptr;
  return new (std::nothrow) CachedBitmap(surface->instance, surface->targetDC, id);
}

}  // namespace

ImageButton::ImageButton(SkinSurface* skinSurface, const RECT* origin, uint32_t normalId, uint32_t pressedId,
                         int32_t commandId, const char* hintText, const char* labelText, const RECT* labelPlace)
    : Widget(skinSurface, hintText) {
  CopyText(label, sizeof label, labelText ? labelText : "");
  // labelPlace holds an offset from origin in left/top and a size in right/bottom: origin (100,50)
  // with {10,5,60,14} gives labelRect (110,55)-(170,69).
  if (labelPlace) {
    labelRect.left = origin->left + labelPlace->left;
    labelRect.top = origin->top + labelPlace->top;
    labelRect.right = labelRect.left + labelPlace->right;
    labelRect.bottom = labelRect.top + labelPlace->bottom;
  }
  LoadImages(origin, normalId, pressedId, commandId);
}

ImageButton::~ImageButton() {
  FreeCachedBitmap(pressedImage);
  FreeCachedBitmap(normalImage);
}

void ImageButton::LoadImages(const RECT* origin, uint32_t normalId, uint32_t pressedId, int32_t commandId) {
  rect = *origin;
  // Loaded again: the new records first, so that an image kept shares its
  // entry instead of being freed and loaded anew.
  CachedBitmap* oldNormal = normalImage;
  CachedBitmap* oldPressed = pressedImage;
  normalImage = LoadImage(surface, normalId);
  pressedImage = LoadImage(surface, pressedId);
  FreeCachedBitmap(oldPressed);
  FreeCachedBitmap(oldNormal);
  originX = origin->left;
  originY = origin->top;
  if (normalImage) {
    rect.right = originX + normalImage->width;
    rect.bottom = originY + normalImage->height;
  }
  // One image for both looks: the pressed look is the image moved by a pixel.
  if (normalId == pressedId) {
    // The extra pixel keeps the shifted pressed image inside rect, so TileBackground and BlitRect
    // cover all of it.
    rect.right += 1;
    rect.bottom += 1;
    pressShift = 1;
  } else {
    pressShift = 0;
  }
  pressState = 0;
  command = commandId;
}

int32_t ImageButton::HitInside(LPARAM lParam, int32_t x0, int32_t y0) const {
  const int32_t x = LOWORD(lParam);
  const int32_t y = HIWORD(lParam);
  // The comparisons are strict, so a point on the button's edge counts as outside; coordinates are
  // read unsigned from the client-relative lParam.
  return x0 < x && x < x0 + (rect.right - rect.left) && y0 < y && y < y0 + (rect.bottom - rect.top);
}

int32_t ImageButton::OnMouse(HWND window, UINT message, WPARAM, LPARAM lParam) {
  const bool inside = HitInside(lParam, originX, originY);
  switch (message & 0xFFFF) {
    case WM_MOUSEMOVE:
      if (inside) {
        ShowHint(1);
      } else {
        // Leaving while pressed cancels the press, so a later release posts no command.
        if (pressState == 1) {
          DrawState(0);
          pressState = 0;
        }
        ShowHint(0);
      }
      return 0;
    case WM_LBUTTONDOWN:
      if (inside) {
        DrawState(1);
        pressState = 1;
      }
      return 0;
    case WM_LBUTTONUP:
      // Only a release that ends a press still held posts the command and returns 1; any other
      // release resets the state to 0.
      if (pressState == 1) {
        DrawState(0);
        if (command) PostSkinCommand(window, command);
        pressState = 3;
        return 1;
      }
      pressState = 0;
      return 0;
    default:
      return 0;
  }
}

void ImageButton::DrawState(int32_t pressed) {
  // Both images are needed; the frame is built in the memory DC, then copied to the target DC when
  // the surface has one.
  if (!pressedImage || !normalImage) return;
  HDC buffer = surface->memoryDC;
  TileBackground(buffer, rect);
  if (pressed)
    pressedImage->DrawCentreOut(buffer, originX, originY, pressShift, pressShift);
  else
    normalImage->DrawCentreOut(buffer, originX, originY, 0, 0);
  if (surface->targetDC) BlitRect(surface->targetDC, buffer, rect);
  if (label[0]) PaintLabel(surface->targetDC);
}

void ImageButton::Paint(HDC dc) {
  if (!visible) {
    TileBackground(dc, rect);
  } else if (normalImage) {
    TileBackground(surface->memoryDC, rect);
    if (direct) {
      normalImage->DrawCentreOutDirect(dc, originX, originY, 0, 0);
    } else {
      normalImage->DrawCentreOut(surface->memoryDC, originX, originY, 0, 0);
      BlitRect(dc, surface->memoryDC, rect);
    }
  }
  if (label[0]) PaintLabel(dc);
}

void ImageButton::PaintLabel(HDC dc) {
  TileBackground(surface->memoryDC, labelRect);
  TextOutAt(surface->memoryDC, labelRect.left, labelRect.top, label);
  if (dc) BlitRect(dc, surface->memoryDC, labelRect);
}
