/*
 * Keeps the process-wide table of shared skin bitmaps and lets each CachedBitmap take and give
 * back a share. Load reuses an in-use entry with the same id, or loads the resource (or makes a
 * blank bitmap) into a new memory DC and records it in a free entry. Release finds the entry by DC
 * and frees both handles when the count reaches zero.
 */
#include "gfx/bitmap_cache.h"

BitmapCache bitmapCache;

BitmapCache::BitmapCache() {
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i) {
    ids[i] = 0;
    counts[i] = 0;
    widths[i] = 0;
    heights[i] = 0;
    dcs[i] = nullptr;
    bitmaps[i] = nullptr;
  }
}

CachedBitmap::CachedBitmap(HINSTANCE instance, HDC referenceDC, uint32_t id) {
  loadedFresh = Load(instance, referenceDC, id);
}

int CachedBitmap::Load(HINSTANCE instance, HDC referenceDC, uint32_t id) {
  BitmapCache& cache = bitmapCache;
  privateCopy = 0;
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i) {
    // The count test is needed because a freed entry keeps its old DC and sizes.
    if (cache.counts[i] > 0 && cache.ids[i] == id) {
      dc = cache.dcs[i];
      bitmap = cache.bitmaps[i];
      width = cache.widths[i];
      height = cache.heights[i];
      viewX = viewY = 0;
      viewWidth = width;
      viewHeight = height;
      ++cache.counts[i];
      return 0;
    }
  }

  // Without a reference DC (a widget made outside painting and routing)
  // the screen stands in: a null DC would give a monochrome bitmap.
  HDC screen = referenceDC ? nullptr : GetDC(nullptr);
  if (screen) referenceDC = screen;
  bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(id & 0xFFFF));
  dc = CreateCompatibleDC(referenceDC);
  if (bitmap) {
    SelectObject(dc, bitmap);
    BITMAP description = {};
    GetObjectA(bitmap, sizeof description, &description);
    width = description.bmWidth;
    height = description.bmHeight;
  } else {
    // Example: id 0x00200040 with no such resource gives height 0x20 = 32 and width 0x40 = 64.
    height = (id >> 16) & 0x3FF;
    width = id & 0x3FF;
    bitmap = CreateTopDownBitmap(referenceDC, width, height);
    SelectObject(dc, bitmap);
  }
  if (screen) ReleaseDC(nullptr, screen);
  viewX = viewY = 0;
  viewWidth = width;
  viewHeight = height;

  // An entry is found again by its DC on release: one without a DC could be
  // taken for another failed load's.
  for (int i = 0; dc && i < MAX_CACHED_BITMAPS; ++i) {
    if (cache.counts[i] == 0) {
      cache.ids[i] = id;
      cache.counts[i] = 1;
      cache.dcs[i] = dc;
      cache.bitmaps[i] = bitmap;
      cache.widths[i] = width;
      cache.heights[i] = height;
      return 1;
    }
  }
  // Reached when no entry is free or the DC could not be made.
  privateCopy = 1;
  return 1;
}

void CachedBitmap::Release() {
  if (privateCopy) {
    // No entry knows these handles: nobody else can free them.
    privateCopy = 0;
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
    return;
  }
  BitmapCache& cache = bitmapCache;
  for (int i = 0; i < MAX_CACHED_BITMAPS; ++i) {
    // Every share of one id holds the same DC, so any of them releases the same entry.
    if (cache.counts[i] > 0 && cache.dcs[i] == dc) {
      if (--cache.counts[i] == 0) {
        DeleteDC(dc);
        DeleteObject(bitmap);
        // Setting id 0 with count 0 marks the entry free for the next load.
        cache.ids[i] = 0;
      }
      return;
    }
  }
}

void FreeCachedBitmap(CachedBitmap*& record) {
  if (!record) return;
  record->Release();
  delete record;
  record = nullptr;
}

HBITMAP CreateTopDownBitmap(HDC reference, int32_t width, int32_t height) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  // A negative height makes the first row the top one.
  header.biHeight = -height;  // top-down
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  return CreateDIBitmap(reference, &header, 0, nullptr, reinterpret_cast<const BITMAPINFO*>(&header),
                        DIB_RGB_COLORS);
}
