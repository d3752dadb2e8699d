// Draws the installer's artwork into the folder given on the command line:
// the window background, the button faces, the logo, the check box strip
// (24-bit .bmp, pure white marking transparent pixels), the hand cursor
// (monochrome .cur) and the application icon (.ico, 32-bit with alpha).
//
// Everything is computed here, so the files are the same on every build.
// Text is set in a small stroke font defined below and drawn with
// anti-aliasing; shapes are drawn with 4 x 4 supersampling.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- colours

struct Rgb {
  float r, g, b;
};

Rgb Hex(uint32_t v) { return {float((v >> 16) & 255), float((v >> 8) & 255), float(v & 255)}; }
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float Smooth(float t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}

// An image with straight alpha. Opaque art leaves alpha at 1; the keyed
// bitmaps turn alpha 0 into pure white when written.
struct Image {
  int w, h;
  std::vector<Rgb> px;
  std::vector<float> alpha;
  Image(int width, int height, Rgb fill, float a = 1)
      : w(width), h(height), px(size_t(width) * height, fill), alpha(size_t(width) * height, a) {}
  Rgb& At(int x, int y) { return px[size_t(y) * w + x]; }
  float& A(int x, int y) { return alpha[size_t(y) * w + x]; }
  // Paints colour over (x, y) with the given coverage ("over" compositing).
  void Blend(int x, int y, Rgb c, float cover) {
    if (x < 0 || y < 0 || x >= w || y >= h || cover <= 0) return;
    cover = Clamp01(cover);
    float& a = A(x, y);
    const float outA = cover + a * (1 - cover);
    Rgb& p = At(x, y);
    if (outA > 0) {
      p.r = (c.r * cover + p.r * a * (1 - cover)) / outA;
      p.g = (c.g * cover + p.g * a * (1 - cover)) / outA;
      p.b = (c.b * cover + p.b * a * (1 - cover)) / outA;
    }
    a = outA;
  }
};

// ---------------------------------------------------------------- shapes

struct Pt {
  float x, y;
};

bool InsidePolygon(const std::vector<Pt>& poly, float x, float y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i].y > y) != (poly[j].y > y) &&
        x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  }
  return in;
}

// Coverage of each pixel by an inside test, 4 x 4 samples per pixel.
template <typename Inside>
void FillShape(Image& img, int x0, int y0, int x1, int y1, Rgb c, float opacity, Inside inside) {
  for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < img.h; ++y)
    for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < img.w; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) ++hits;
      if (hits) img.Blend(x, y, c, opacity * hits / 16.0f);
    }
}

void FillPolygon(Image& img, const std::vector<Pt>& poly, Rgb c, float opacity = 1) {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const Pt& p : poly) {
    minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
    minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
  }
  FillShape(img, int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)), int(std::ceil(maxY)), c,
            opacity, [&](float x, float y) { return InsidePolygon(poly, x, y); });
}

bool InsideRoundRect(float x, float y, float l, float t, float r, float b, float radius) {
  if (x < l || x > r || y < t || y > b) return false;
  const float cx = x < l + radius ? l + radius : (x > r - radius ? r - radius : x);
  const float cy = y < t + radius ? t + radius : (y > b - radius ? b - radius : y);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

void FillRoundRect(Image& img, float l, float t, float r, float b, float radius, Rgb c, float opacity = 1) {
  FillShape(img, int(l), int(t), int(std::ceil(r)), int(std::ceil(b)), c, opacity,
            [&](float x, float y) { return InsideRoundRect(x, y, l, t, r, b, radius); });
}

// A vertical gradient inside a rounded rectangle.
void FillRoundRectGradient(Image& img, float l, float t, float r, float b, float radius, Rgb top, Rgb bottom) {
  for (int y = int(t); y < int(std::ceil(b)); ++y) {
    const Rgb c = Mix(top, bottom, Clamp01((y + 0.5f - t) / (b - t)));
    FillShape(img, int(l), y, int(std::ceil(r)), y, c, 1,
              [&](float x, float yy) { return InsideRoundRect(x, yy, l, t, r, b, radius); });
  }
}

// ---------------------------------------------------------------- stroke font
//
// Glyphs are strokes on a grid where the capitals are 10 units high, the
// lower case 7, descenders reach -3, y pointing up from the baseline. 'L' is
// a line (x0 y0 x1 y1), 'A' an elliptic arc (cx cy rx ry from-degree
// to-degree, counter-clockwise). Round letters share the 7-unit circle of
// the lower case, which gives the face its geometric look.

struct Stroke {
  char kind;
  float v[6];
};

struct Glyph {
  char ch;
  float advance;
  std::vector<Stroke> strokes;
};

const std::vector<Glyph>& Font() {
  static const std::vector<Glyph> glyphs = {
      {' ', 2.6f, {}},
      {'-', 3.2f, {{'L', {0.2f, 3.6f, 3.0f, 3.6f}}}},
      {'.', 0.4f, {{'L', {0.2f, 0.25f, 0.2f, 0.3f}}}},
      {'3', 6.0f, {{'A', {3.0f, 7.55f, 2.6f, 2.45f, -90, 160}}, {'A', {3.0f, 2.65f, 3.0f, 2.65f, 200, 450}}}},
      {'B', 6.4f,
       {{'L', {0, 0, 0, 10}},
        {'L', {0, 10, 3.6f, 10}},
        {'A', {3.6f, 7.6f, 2.4f, 2.4f, -90, 90}},
        {'L', {0, 5.2f, 3.8f, 5.2f}},
        {'A', {3.8f, 2.6f, 2.6f, 2.6f, -90, 90}},
        {'L', {3.8f, 0, 0, 0}}}},
      {'D', 7.2f,
       {{'L', {0, 0, 0, 10}}, {'L', {0, 10, 2.4f, 10}}, {'A', {2.4f, 5, 4.8f, 5, -90, 90}}, {'L', {2.4f, 0, 0, 0}}}},
      {'E', 5.8f, {{'L', {0, 0, 0, 10}}, {'L', {0, 10, 5.8f, 10}}, {'L', {0, 5.1f, 5.0f, 5.1f}}, {'L', {0, 0, 5.8f, 0}}}},
      {'F', 5.6f, {{'L', {0, 0, 0, 10}}, {'L', {0, 10, 5.6f, 10}}, {'L', {0, 5.1f, 4.8f, 5.1f}}}},
      {'P', 6.2f,
       {{'L', {0, 0, 0, 10}},
        {'L', {0, 10, 3.4f, 10}},
        {'A', {3.4f, 7.3f, 2.8f, 2.7f, -90, 90}},
        {'L', {3.4f, 4.6f, 0, 4.6f}}}},
      {'Q', 10.0f, {{'A', {5, 5, 5, 5, 0, 360}}, {'L', {6.6f, 2.4f, 10.0f, -0.8f}}}},
      {'T', 7.0f, {{'L', {0, 10, 7, 10}}, {'L', {3.5f, 10, 3.5f, 0}}}},
      {'a', 7.0f, {{'A', {3.5f, 3.5f, 3.5f, 3.5f, 0, 360}}, {'L', {7, 0, 7, 7}}}},
      {'d', 7.0f, {{'A', {3.5f, 3.5f, 3.5f, 3.5f, 0, 360}}, {'L', {7, 0, 7, 10.2f}}}},
      {'e', 7.0f, {{'L', {0.1f, 3.5f, 6.95f, 3.5f}}, {'A', {3.5f, 3.5f, 3.5f, 3.5f, 0, 318}}}},
      {'f', 3.6f, {{'L', {1.3f, 0, 1.3f, 8.3f}}, {'A', {3.2f, 8.3f, 1.9f, 1.9f, 90, 180}}, {'L', {0, 7, 3.4f, 7}}}},
      {'g', 7.0f,
       {{'A', {3.5f, 3.5f, 3.5f, 3.5f, 0, 360}}, {'L', {7, 7, 7, -0.6f}}, {'A', {3.5f, -0.6f, 3.5f, 2.4f, 205, 360}}}},
      {'h', 6.0f, {{'L', {0, 0, 0, 10.2f}}, {'A', {3, 4, 3, 3, 0, 180}}, {'L', {6, 0, 6, 4}}}},
      {'i', 0.4f, {{'L', {0.2f, 0, 0.2f, 7}}, {'L', {0.2f, 9.3f, 0.2f, 9.35f}}}},
      {'l', 0.4f, {{'L', {0.2f, 0, 0.2f, 10.2f}}}},
      {'m', 10.0f,
       {{'L', {0, 0, 0, 7}},
        {'A', {2.5f, 4.5f, 2.5f, 2.5f, 0, 180}},
        {'L', {5, 0, 5, 4.5f}},
        {'A', {7.5f, 4.5f, 2.5f, 2.5f, 0, 180}},
        {'L', {10, 0, 10, 4.5f}}}},
      {'n', 6.0f, {{'L', {0, 0, 0, 7}}, {'A', {3, 4, 3, 3, 0, 180}}, {'L', {6, 0, 6, 4}}}},
      {'o', 7.0f, {{'A', {3.5f, 3.5f, 3.5f, 3.5f, 0, 360}}}},
      {'p', 7.0f, {{'A', {3.5f, 3.5f, 3.5f, 3.5f, 0, 360}}, {'L', {0, 7, 0, -3}}}},
      {'r', 3.6f, {{'L', {0, 0, 0, 7}}, {'A', {3.6f, 3.2f, 3.6f, 3.8f, 93, 180}}}},
      {'s', 5.6f, {{'A', {2.8f, 5.25f, 2.6f, 1.75f, 25, 270}}, {'A', {2.8f, 1.75f, 2.8f, 1.75f, 200, 450}}}},
      {'t', 3.6f, {{'L', {1.3f, 9.2f, 1.3f, 1.6f}}, {'A', {2.9f, 1.6f, 1.6f, 1.6f, 180, 270}}, {'L', {0, 7, 3.4f, 7}}}},
      {'u', 6.0f, {{'L', {0, 7, 0, 3}}, {'A', {3, 3, 3, 3, 180, 360}}, {'L', {6, 7, 6, 0}}}},
      {'w', 8.4f, {{'L', {0, 7, 2.1f, 0}}, {'L', {2.1f, 0, 4.2f, 7}}, {'L', {4.2f, 7, 6.3f, 0}}, {'L', {6.3f, 0, 8.4f, 7}}}},
      {'x', 6.0f, {{'L', {0, 0, 6, 7}}, {'L', {0, 7, 6, 0}}}},
  };
  return glyphs;
}

const Glyph& FindGlyph(char ch) {
  for (const Glyph& g : Font())
    if (g.ch == ch) return g;
  std::fprintf(stderr, "make_art: no glyph for '%c'\n", ch);
  std::exit(1);
}

struct Segment {
  float x0, y0, x1, y1;
};

struct TextStyle {
  float size;      // pixels per unit: capitals are 10 * size high
  float weight;    // stroke width in pixels
  float tracking;  // extra space between letters, in units
};

float GlyphGap(const TextStyle& s) { return s.tracking + s.weight / s.size; }

float TextWidth(const std::string& text, const TextStyle& s) {
  float units = 0;
  for (size_t i = 0; i < text.size(); ++i) units += FindGlyph(text[i]).advance + (i + 1 < text.size() ? GlyphGap(s) : 0);
  return units * s.size + s.weight;
}

// The strokes of a text as segments in image pixels, starting at the left
// edge of the first stem (x) on the baseline (y).
std::vector<Segment> Layout(const std::string& text, float x, float baseline, const TextStyle& s) {
  std::vector<Segment> out;
  float pen = x + s.weight / 2;
  for (char ch : text) {
    const Glyph& g = FindGlyph(ch);
    auto map = [&](float gx, float gy) { return Pt{pen + gx * s.size, baseline - gy * s.size}; };
    for (const Stroke& st : g.strokes) {
      if (st.kind == 'L') {
        const Pt a = map(st.v[0], st.v[1]), b = map(st.v[2], st.v[3]);
        out.push_back({a.x, a.y, b.x, b.y});
      } else {
        const float from = st.v[4], to = st.v[5];
        const int steps = int(std::ceil((to - from) / 6));
        Pt prev{};
        for (int i = 0; i <= steps; ++i) {
          const double deg = from + (to - from) * i / steps, rad = deg * 3.14159265358979 / 180;
          const Pt p = map(st.v[0] + st.v[2] * float(std::cos(rad)), st.v[1] + st.v[3] * float(std::sin(rad)));
          if (i) out.push_back({prev.x, prev.y, p.x, p.y});
          prev = p;
        }
      }
    }
    pen += (g.advance + GlyphGap(s)) * s.size;
  }
  return out;
}

float SegmentDistance(const Segment& s, float x, float y) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / len2 : 0;
  t = Clamp01(t);
  const float ex = s.x0 + t * dx - x, ey = s.y0 + t * dy - y;
  return std::sqrt(ex * ex + ey * ey);
}

// Strokes with round ends; coverage from the distance to the nearest
// stroke, which smooths the edges over about one pixel.
// With inside set, only pixels already painted are touched, in proportion
// to their cover, so lines that run to a shape's edge stay inside it.
void DrawSegments(Image& img, const std::vector<Segment>& segs, float weight, Rgb c, float opacity = 1,
                  bool inside = false) {
  if (segs.empty()) return;
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const Segment& s : segs) {
    minX = std::fmin(minX, std::fmin(s.x0, s.x1)), maxX = std::fmax(maxX, std::fmax(s.x0, s.x1));
    minY = std::fmin(minY, std::fmin(s.y0, s.y1)), maxY = std::fmax(maxY, std::fmax(s.y0, s.y1));
  }
  const int pad = int(weight) + 2;
  for (int y = int(minY) - pad; y <= int(maxY) + pad; ++y)
    for (int x = int(minX) - pad; x <= int(maxX) + pad; ++x) {
      float d = 1e9f;
      for (const Segment& s : segs) d = std::fmin(d, SegmentDistance(s, x + 0.5f, y + 0.5f));
      const float cover = Clamp01(weight / 2 + 0.5f - d);
      if (cover <= 0 || x < 0 || y < 0 || x >= img.w || y >= img.h) continue;
      if (!inside) {
        img.Blend(x, y, c, cover * opacity);
      } else {
        const float a = img.A(x, y);
        img.At(x, y) = Mix(img.At(x, y), c, cover * opacity * a);
      }
    }
}

void DrawText(Image& img, const std::string& text, float x, float baseline, const TextStyle& s, Rgb c,
              float opacity = 1) {
  DrawSegments(img, Layout(text, x, baseline, s), s.weight, c, opacity);
}

// ---------------------------------------------------------------- palette

const Rgb kNavyTop = Hex(0x13213B), kNavyBottom = Hex(0x1F3D69);
const Rgb kFaceTop = Hex(0x7AD3E3), kFaceLeft = Hex(0x3A8DC6), kFaceRight = Hex(0x245893);
const Rgb kTeal = Hex(0x38B6CB);
const Rgb kLightTop = Hex(0xF6F8FB), kLightBottom = Hex(0xE6EBF2);
const Rgb kBandTop = Hex(0x1C2E4D), kBandBottom = Hex(0x111D33);
const Rgb kFrame = Hex(0x3A4E6E);

constexpr int kWidth = 500, kHeight = 292;
constexpr int kPanelRight = 256, kPanelBottom = 194;  // the dark title panel
constexpr int kBandTopY = 263;                         // the dark strip with the buttons
constexpr int kButtonY = 271;                          // where the buttons sit on it

// ---------------------------------------------------------------- the cube motif

// One isometric cube of edge e whose top vertex is at (x, y): three rhombi.
void DrawCube(Image& img, float x, float y, float e, Rgb top, Rgb left, Rgb right, float opacity) {
  const float dx = e * 0.8660254f, dy = e * 0.5f;
  FillPolygon(img, {{x, y}, {x + dx, y + dy}, {x, y + 2 * dy}, {x - dx, y + dy}}, top, opacity);
  FillPolygon(img, {{x - dx, y + dy}, {x, y + 2 * dy}, {x, y + 2 * dy + e}, {x - dx, y + dy + e}}, left, opacity);
  FillPolygon(img, {{x + dx, y + dy}, {x, y + 2 * dy}, {x, y + 2 * dy + e}, {x + dx, y + dy + e}}, right, opacity);
}

uint32_t Hash(int a, int b) {
  uint32_t h = uint32_t(a) * 0x9E3779B1u ^ (uint32_t(b) + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Tumbling blocks over the panel, strongest in its upper right and fading
// towards the title, with a few cubes lit or left out so it reads as a
// mosaic rather than wallpaper.
void DrawMotif(Image& img) {
  const float e = 15, dx = e * 0.8660254f;
  for (int row = -2; row < 14; ++row)
    for (int col = -2; col < 20; ++col) {
      const float x = col * 2 * dx + ((row & 1) ? dx : 0), y = row * 1.5f * e - 8;
      const float cx = x, cy = y + e;
      const float dist = std::sqrt((cx - 236) * (cx - 236) * 0.55f + (cy - 8) * (cy - 8));
      float strength = 1 - Smooth((dist - 20) / 150);
      if (cy > 95) strength *= 1 - Smooth((cy - 95) / 20);
      if (strength <= 0.01f) continue;
      const uint32_t h = Hash(row, col);
      if (h % 11 == 0) {  // a lit tile
        DrawCube(img, x, y, e, Hex(0xA6EAF2), Hex(0x4FB3D6), Hex(0x2F7BB4), strength);
        continue;
      }
      const float lift = (h >> 8) % 5 == 0 ? 1.0f : 0.55f + ((h >> 12) % 100) / 400.0f;
      DrawCube(img, x, y, e, kFaceTop, kFaceLeft, kFaceRight, strength * lift * 0.9f);
    }
}

// ---------------------------------------------------------------- the background

Image MakeBackground() {
  Image img(kWidth, kHeight, kLightTop);
  // Light ground for everything drawn in black: the right column, the prompt
  // and the folder list.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) img.At(x, y) = Mix(kLightTop, kLightBottom, Smooth(y / float(kBandTopY)));

  // Faint blocks in the lower right corner of the right column; light enough
  // for the completion text that is drawn over them.
  {
    const float e = 13, dx = e * 0.8660254f;
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 24; ++col) {
        const float x = kPanelRight + col * 2 * dx + ((row & 1) ? dx : 0), y = row * 1.5f * e - 4;
        const float d = std::sqrt((x - 500) * (x - 500) + (y + e - 196) * (y + e - 196));
        const float strength = 1 - Smooth((d - 10) / 150);
        if (strength <= 0) continue;
        DrawCube(img, x, y, e, Hex(0xFAFCFE), Hex(0xDCE5EF), Hex(0xCDD8E5), strength * 0.4f);
      }
  }

  // The title panel, drawn on its own so the blocks stop at its edges.
  Image panel(kPanelRight, kPanelBottom, kNavyTop);
  for (int y = 0; y < kPanelBottom; ++y)
    for (int x = 0; x < kPanelRight; ++x)
      panel.At(x, y) = Mix(kNavyTop, kNavyBottom, Clamp01((y * 0.8f + (kPanelRight - x) * 0.35f) / 230));
  DrawMotif(panel);
  for (int y = 0; y < kPanelBottom; ++y)
    for (int x = 0; x < kPanelRight; ++x) img.At(x, y) = panel.At(x, y);
  // A soft shadow below and right of the panel, then its accent edges.
  for (int y = 0; y < kPanelBottom + 6; ++y)
    for (int x = 0; x < kPanelRight + 6; ++x) {
      if (x < kPanelRight && y < kPanelBottom) continue;
      const float d = std::fmax(float(x - kPanelRight + 1), float(y - kPanelBottom + 1));
      img.Blend(x, y, Hex(0x0A1A33), 0.16f * (1 - d / 6.5f));
    }
  for (int x = 0; x < kPanelRight + 2; ++x) img.Blend(x, kPanelBottom, kTeal, 1), img.Blend(x, kPanelBottom + 1, kTeal, 0.5f);
  for (int y = 0; y < kPanelBottom + 2; ++y) img.Blend(kPanelRight, y, kTeal, 1), img.Blend(kPanelRight + 1, y, kTeal, 0.5f);

  // Maker, product and what it is.
  const TextStyle maker{1.0f, 1.25f, 0.9f}, title{2.25f, 3.0f, 1.1f}, tagline{0.95f, 1.1f, 0.7f};
  const float left = 22;
  DrawText(img, "Quenwold Plugins", left + 1, 112, maker, Hex(0x9CCBE6));
  DrawText(img, "Tesserella", left, 150, title, Hex(0xFAFCFE));
  DrawText(img, "3D", left + TextWidth("Tesserella ", title) - title.weight, 150, title, kFaceTop);
  DrawText(img, "Filter plug-in for image editors", left + 1, 174, tagline, Hex(0xB8C7DA));

  // The dark strip along the bottom: the status line's white hints and the
  // buttons sit on it.
  for (int y = kBandTopY; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) img.At(x, y) = Mix(kBandTop, kBandBottom, (y - kBandTopY) / float(kHeight - kBandTopY));
  for (int x = 0; x < kWidth; ++x) img.At(x, kBandTopY) = kTeal, img.Blend(x, kBandTopY + 1, kTeal, 0.35f);
  // The well the hints are written into: (20, 273)-(355, 293) holds them.
  FillRoundRect(img, 13.5f, 268.5f, 361.5f, 290.5f, 3.5f, Hex(0x2A3F62));
  FillRoundRect(img, 14.5f, 269.5f, 360.5f, 289.5f, 3, Hex(0x0C172A));
  // A hairline frame, so the borderless window keeps its edge on a light
  // desktop.
  for (int x = 0; x < kWidth; ++x) img.Blend(x, 0, kFrame, 0.8f), img.Blend(x, kHeight - 1, kFrame, 0.8f);
  for (int y = 1; y < kHeight - 1; ++y) img.Blend(0, y, kFrame, 0.8f), img.Blend(kWidth - 1, y, kFrame, 0.8f);
  return img;
}

// ---------------------------------------------------------------- buttons

// A rounded button face whose corners are transparent; the edge pixels are
// mixed with the strip beneath, so they need no transparency of their own.
Image MakeButton(int w, int h, const std::string& word, Rgb top, Rgb bottom, Rgb border, Rgb textColour) {
  Image img(w, h, Hex(0), 0);
  const float radius = 4.5f;
  FillRoundRect(img, 0, 0, float(w), float(h), radius, border);
  FillRoundRectGradient(img, 1, 1, float(w) - 1, float(h) - 1, radius - 1, top, bottom);
  // A highlight along the top inner edge.
  FillRoundRect(img, 1.5f, 1, float(w) - 1.5f, 2, 0.5f, Hex(0xFFFFFF), 0.28f);
  const TextStyle s{0.9f, 1.55f, 0.75f};
  const float tw = TextWidth(word, s);
  // The first stem and the baseline on pixel centres keep the word crisp.
  const float x = std::floor((w - tw) / 2 + 0.5f) + 0.5f - s.weight / 2, baseline = 13.5f;
  DrawText(img, word, x, baseline + 1, s, Hex(0x000000), 0.25f);
  DrawText(img, word, x, baseline, s, textColour);
  return img;
}

// Flattens the edge pixels of a keyed image onto the colour that will be
// beneath it, and leaves fully transparent pixels transparent.
void SettleOnto(Image& img, const Image& ground, int gx, int gy) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      float& a = img.A(x, y);
      if (a < 0.06f) {
        a = 0;
        continue;
      }
      img.At(x, y) = Mix(ground.px[size_t(gy + y) * ground.w + gx + x], img.At(x, y), a);
      a = 1;
    }
}

// ---------------------------------------------------------------- logo and icon

// The mark: a cube of three shaded faces built from nine smaller rhombi on
// each face, drawn into a square of side n with a transparent surround.
Image MakeMark(int n) {
  Image img(n, n, Hex(0), 0);
  const float cx = n / 2.0f, e = n * 0.5f, dx = e * 0.8660254f, top = n / 2.0f - e;
  const Pt t{cx, top}, r{cx + dx, top + e / 2}, c{cx, top + e}, l{cx - dx, top + e / 2};
  const Pt rb{cx + dx, top + 1.5f * e}, b{cx, top + 2 * e}, lb{cx - dx, top + 1.5f * e};
  FillPolygon(img, {t, r, c, l}, kFaceTop);
  FillPolygon(img, {l, c, b, lb}, kFaceLeft);
  FillPolygon(img, {r, c, b, rb}, kFaceRight);
  if (n >= 24) {
    // Facet lines in thirds, so the cube reads as tiles.
    const float w = n >= 40 ? 1.0f : 0.8f;
    auto lerp = [](Pt a, Pt z, float k) { return Pt{a.x + (z.x - a.x) * k, a.y + (z.y - a.y) * k}; };
    std::vector<Segment> lines;
    auto grid = [&](Pt o, Pt u, Pt v) {  // the parallelogram o, o+u, o+u+v, o+v
      for (float k : n >= 40 ? std::vector<float>{1 / 3.0f, 2 / 3.0f} : std::vector<float>{0.5f}) {
        const Pt a = lerp(o, u, k), z{a.x + v.x - o.x, a.y + v.y - o.y};
        lines.push_back({a.x, a.y, z.x, z.y});
        const Pt p = lerp(o, v, k), q{p.x + u.x - o.x, p.y + u.y - o.y};
        lines.push_back({p.x, p.y, q.x, q.y});
      }
    };
    grid(t, r, l);
    grid(l, c, lb);
    grid(c, r, b);
    DrawSegments(img, lines, w, Hex(0x10284A), 0.4f, true);
    DrawSegments(img, {{c.x, c.y, b.x, b.y}, {l.x, l.y, c.x, c.y}, {c.x, c.y, r.x, r.y}}, w, Hex(0xE8F8FB), 0.55f,
                 true);
  }
  return img;
}

// ---------------------------------------------------------------- check box

// One 13 x 13 cell: the box with its rounded corners settled onto the
// background at the check box's place, so the strip needs no transparency.
void DrawCheckCell(Image& strip, int cell, bool pressed, bool ticked, const Image& ground, int gx, int gy) {
  Image c(13, 13, Hex(0), 0);
  FillRoundRect(c, 0, 0, 13, 13, 2.5f, Hex(0x4F6688));
  FillRoundRectGradient(c, 1, 1, 12, 12, 1.5f, pressed ? Hex(0xC9D5E4) : Hex(0xFDFEFE),
                        pressed ? Hex(0xDDE5EF) : Hex(0xE4EAF2));
  if (ticked) DrawSegments(c, {{3.0f, 6.6f, 5.4f, 9.2f}, {5.4f, 9.2f, 10.0f, 3.6f}}, 1.9f, Hex(0x166A94));
  SettleOnto(c, ground, gx, gy);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 13; ++x) {
      // A corner pixel left transparent shows the background beneath.
      strip.At(cell * 13 + x, y) = c.A(x, y) > 0 ? c.At(x, y) : ground.px[size_t(gy + y) * ground.w + gx + x];
      strip.A(cell * 13 + x, y) = 1;
    }
}

// ---------------------------------------------------------------- writers

void Put16(std::vector<uint8_t>& o, uint32_t v) { o.push_back(uint8_t(v)), o.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& o, uint32_t v) { Put16(o, v & 0xFFFF), Put16(o, v >> 16); }

uint8_t Channel(float v) {
  const float r = std::floor(v + 0.5f);
  return uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
}

void InfoHeader(std::vector<uint8_t>& o, int w, int h, int bits, uint32_t imageBytes, uint32_t colours) {
  Put32(o, 40), Put32(o, uint32_t(w)), Put32(o, uint32_t(h)), Put16(o, 1), Put16(o, uint32_t(bits));
  Put32(o, 0), Put32(o, imageBytes), Put32(o, 2835), Put32(o, 2835), Put32(o, colours), Put32(o, 0);
}

// 24-bit bottom-up .bmp. With keyed set, transparent pixels become pure
// white; pure white anywhere else would vanish on screen, so it is nudged.
std::vector<uint8_t> Bmp(const Image& img, bool keyed) {
  const uint32_t stride = (uint32_t(img.w) * 3 + 3) & ~3u, bytes = stride * img.h;
  std::vector<uint8_t> o;
  o.push_back('B'), o.push_back('M');
  Put32(o, 54 + bytes), Put32(o, 0), Put32(o, 54);
  InfoHeader(o, img.w, img.h, 24, bytes, 0);
  for (int y = img.h - 1; y >= 0; --y) {
    for (int x = 0; x < img.w; ++x) {
      const Rgb& p = img.px[size_t(y) * img.w + x];
      uint8_t r = Channel(p.r), g = Channel(p.g), b = Channel(p.b);
      if (keyed && img.alpha[size_t(y) * img.w + x] <= 0) {
        r = g = b = 255;
      } else if (r == 255 && g == 255 && b == 255) {
        b = 254;
      }
      o.push_back(b), o.push_back(g), o.push_back(r);
    }
    for (uint32_t i = uint32_t(img.w) * 3; i < stride; ++i) o.push_back(0);
  }
  return o;
}

// .ico with one 32-bit image per size; the AND mask is kept for old
// readers and marks the fully transparent pixels.
std::vector<uint8_t> Ico(const std::vector<Image>& images) {
  std::vector<std::vector<uint8_t>> blobs;
  for (const Image& img : images) {
    const uint32_t maskStride = ((uint32_t(img.w) + 31) / 32) * 4;
    std::vector<uint8_t> b;
    InfoHeader(b, img.w, img.h * 2, 32, uint32_t(img.w * img.h * 4) + maskStride * img.h, 0);
    for (int y = img.h - 1; y >= 0; --y)
      for (int x = 0; x < img.w; ++x) {
        const Rgb& p = img.px[size_t(y) * img.w + x];
        const uint8_t a = Channel(img.alpha[size_t(y) * img.w + x] * 255);
        // Premultiplied colour is not wanted in icons: straight alpha, and
        // black under fully transparent pixels.
        b.push_back(a ? Channel(p.b) : 0), b.push_back(a ? Channel(p.g) : 0), b.push_back(a ? Channel(p.r) : 0);
        b.push_back(a);
      }
    for (int y = img.h - 1; y >= 0; --y) {
      std::vector<uint8_t> row(maskStride, 0);
      for (int x = 0; x < img.w; ++x)
        if (Channel(img.alpha[size_t(y) * img.w + x] * 255) == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      b.insert(b.end(), row.begin(), row.end());
    }
    blobs.push_back(b);
  }
  std::vector<uint8_t> o;
  Put16(o, 0), Put16(o, 1), Put16(o, uint32_t(images.size()));
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    o.push_back(uint8_t(images[i].w)), o.push_back(uint8_t(images[i].h)), o.push_back(0), o.push_back(0);
    Put16(o, 1), Put16(o, 32), Put32(o, uint32_t(blobs[i].size())), Put32(o, offset);
    offset += uint32_t(blobs[i].size());
  }
  for (const auto& b : blobs) o.insert(o.end(), b.begin(), b.end());
  return o;
}

// The hand cursor, 32 x 32: '#' black, 'o' white, '.' transparent. The tip of
// the index finger is the hot spot (13, 10).
const char* const kHand[32] = {
    "................................",  // 0
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",  // 5
    "................................",
    "................................",
    "................................",
    "................................",
    "............###.................",  // 10
    "...........#ooo#................",
    "...........#ooo#................",
    "...........#ooo#................",
    "...........#ooo#................",
    "...........#ooo####.............",  // 15
    "...........#ooo#ooo####.........",
    "...........#ooo#ooo#ooo#........",
    "...........#ooo#ooo#ooo###......",
    "...........#ooo#ooo#ooo#oo#.....",
    "....###....#ooo#ooo#ooo#oo#.....",  // 20
    "...#ooo#...#oooooooooooooo#.....",
    "...#oooo#..#oooooooooooooo#.....",
    "....#oooo#.#oooooooooooooo#.....",
    ".....#oooo##oooooooooooooo#.....",
    "......#ooooooooooooooooooo#.....",  // 25
    ".......#oooooooooooooooooo#.....",
    "........#ooooooooooooooooo#.....",
    ".........#ooooooooooooooo#......",
    "..........#ooooooooooooo#.......",
    "..........#ooooooooooooo#.......",  // 30
    "..........###############.......",
};

std::vector<uint8_t> Cur() {
  std::vector<uint8_t> image;
  InfoHeader(image, 32, 64, 1, 2 * 4 * 32, 2);
  Put32(image, 0x000000), Put32(image, 0xFFFFFF);  // palette: black, white
  for (int y = 31; y >= 0; --y) {                  // XOR: 1 where white
    uint32_t bits = 0;
    for (int x = 0; x < 32; ++x)
      if (kHand[y][x] == 'o') bits |= 0x80000000u >> x;
    for (int k = 3; k >= 0; --k) image.push_back(uint8_t(bits >> (8 * k)));
  }
  for (int y = 31; y >= 0; --y) {  // AND: 1 where transparent
    uint32_t bits = 0;
    for (int x = 0; x < 32; ++x)
      if (kHand[y][x] == '.') bits |= 0x80000000u >> x;
    for (int k = 3; k >= 0; --k) image.push_back(uint8_t(bits >> (8 * k)));
  }
  std::vector<uint8_t> o;
  Put16(o, 0), Put16(o, 2), Put16(o, 1);
  o.push_back(32), o.push_back(32), o.push_back(2), o.push_back(0);
  Put16(o, 13), Put16(o, 10), Put32(o, uint32_t(image.size())), Put32(o, 22);
  o.insert(o.end(), image.begin(), image.end());
  return o;
}

// ---------------------------------------------------------------- checks

uint32_t Get16(const std::vector<uint8_t>& d, size_t at) { return d[at] | (d[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& d, size_t at) { return Get16(d, at) | (Get16(d, at + 2) << 16); }

bool Fail(const std::string& what) {
  std::fprintf(stderr, "make_art: %s\n", what.c_str());
  return false;
}

// Re-reads what a loader would see, so a layout slip fails the build.
bool CheckBmp(const std::string& name, const std::vector<uint8_t>& d, int w, int h) {
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return Fail(name + ": not a bitmap");
  if (Get32(d, 2) != d.size()) return Fail(name + ": file size field");
  if (int(Get32(d, 18)) != w || int(Get32(d, 22)) != h || Get16(d, 28) != 24)
    return Fail(name + ": not " + std::to_string(w) + " x " + std::to_string(h) + " at 24 bits");
  if (d.size() != 54 + size_t((w * 3 + 3) & ~3) * h) return Fail(name + ": pixel data size");
  return true;
}

bool CheckIco(const std::vector<uint8_t>& d) {
  if (Get16(d, 0) != 0 || Get16(d, 2) != 1 || Get16(d, 4) != 2) return Fail("icon: header");
  for (int i = 0; i < 2; ++i) {
    const size_t e = 6 + 16 * i, at = Get32(d, e + 12);
    const int n = i == 0 ? 32 : 16;
    if (d[e] != n || d[e + 1] != n || Get16(d, e + 6) != 32 || at + Get32(d, e + 8) > d.size())
      return Fail("icon: directory entry " + std::to_string(i));
    if (int(Get32(d, at + 4)) != n || int(Get32(d, at + 8)) != 2 * n || Get16(d, at + 14) != 32)
      return Fail("icon: image " + std::to_string(i));
  }
  return true;
}

bool CheckCur(const std::vector<uint8_t>& d) {
  if (Get16(d, 2) != 2 || Get16(d, 4) != 1 || d[6] != 32 || d[7] != 32) return Fail("cursor: header");
  if (Get16(d, 10) != 13 || Get16(d, 12) != 10) return Fail("cursor: hot spot");
  if (Get32(d, 22 + 4) != 32 || Get32(d, 22 + 8) != 64 || Get16(d, 22 + 14) != 1) return Fail("cursor: image");
  if (kHand[10][13] == '.') return Fail("cursor: hot spot on a transparent pixel");
  return true;
}

float Luma(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// The texts the program draws on the background need contrast: black text
// on light ground, the white hints on dark ground.
bool CheckGround(const Image& img, const char* what, int l, int t, int r, int b, float minLuma, float maxLuma) {
  for (int y = t; y < b && y < img.h; ++y)
    for (int x = l; x < r && x < img.w; ++x) {
      const float v = Luma(img.px[size_t(y) * img.w + x]);
      if (v < minLuma || v > maxLuma)
        return Fail(std::string("background: too little contrast for ") + what + " at " + std::to_string(x) + ", " +
                    std::to_string(y));
    }
  return true;
}

bool Write(const std::string& path, const std::vector<uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Fail("cannot write " + path);
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return (std::fclose(f) == 0 && ok) || Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_art OUTPUT-FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";

  const Image background = MakeBackground();
  bool ok = CheckGround(background, "the prompt", 20, 206, 300, 220, 200, 255) &&
            CheckGround(background, "the site link", 300, 20, 470, 34, 200, 255) &&
            CheckGround(background, "the check box label", 310, 45, 420, 58, 200, 255) &&
            CheckGround(background, "the completion text", 274, 100, 496, 150, 190, 255) &&
            CheckGround(background, "the hints", 20, 273, 355, 290, 0, 60);

  // Button faces: exit quiet, begin and finish in the accent colour.
  const Rgb slateTop = Hex(0x6A7C96), slateBottom = Hex(0x44536B), slateEdge = Hex(0x0B1424);
  const Rgb tealTop = Hex(0x34A6C0), tealBottom = Hex(0x166B8E), tealEdge = Hex(0x0A1F36);
  Image exitFace = MakeButton(58, 19, "Exit", slateTop, slateBottom, slateEdge, Hex(0xF4F7FB));
  Image beginFace = MakeButton(60, 19, "Begin", tealTop, tealBottom, tealEdge, Hex(0xFDFEFE));
  Image finishFace = MakeButton(60, 19, "Finish", tealTop, tealBottom, tealEdge, Hex(0xFDFEFE));
  SettleOnto(exitFace, background, 437, kButtonY);
  SettleOnto(beginFace, background, 375, kButtonY);
  SettleOnto(finishFace, background, 435, kButtonY);

  Image logo = MakeMark(40);
  SettleOnto(logo, background, 6, 6);

  Image checkbox(52, 13, Hex(0));
  for (int cell = 0; cell < 4; ++cell) DrawCheckCell(checkbox, cell, cell & 1, cell >= 2, background, 290, 45);

  const std::vector<uint8_t> bmps[] = {Bmp(background, false), Bmp(exitFace, true), Bmp(beginFace, true),
                                       Bmp(finishFace, true),  Bmp(logo, true),     Bmp(checkbox, false)};
  const char* const names[] = {"background", "exit", "begin", "finish", "logo", "checkbox"};
  const int sizes[][2] = {{500, 292}, {58, 19}, {60, 19}, {60, 19}, {40, 40}, {52, 13}};
  for (int i = 0; i < 6; ++i) ok = CheckBmp(names[i], bmps[i], sizes[i][0], sizes[i][1]) && ok;
  const std::vector<uint8_t> icon = Ico({MakeMark(32), MakeMark(16)}), cursor = Cur();
  ok = CheckIco(icon) && CheckCur(cursor) && ok;
  // Nothing is written unless everything passed, so a failed run leaves no
  // files that a later build would take as up to date.
  if (!ok) return 1;
  for (int i = 0; i < 6; ++i) ok = Write(dir + names[i] + ".bmp", bmps[i]) && ok;
  ok = Write(dir + "quenwold.ico", icon) && ok;
  ok = Write(dir + "hand.cur", cursor) && ok;
  return ok ? 0 : 1;
}
