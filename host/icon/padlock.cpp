/*
 * Draws the padlock at a chosen size by testing sample points against shapes laid out in a 16-unit
 * square and averaging the paints found there. `paint_at` decides which shape owns a point,
 * `draw_padlock_rgba` scales pixels into that square, and `padlock_icon_rgba` uses the ready-made
 * picture instead at 16 pixels.
 */
#include "icon/padlock.h"

#include <algorithm>
#include <cmath>

namespace velmora::icon {
namespace {

// Shapes in the 16-unit square of the pixel picture, painted in this order.
struct Point {
  double x;
  double y;
};

bool in_rounded_rect(Point p, double left, double top, double right, double bottom, double radius) {
  if (p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  // The nearest point of the rectangle shrunk by the radius. Along the straight sides the distance
  // is at most the radius anyway, so just the corners get cut.
  const double cx = std::clamp(p.x, left + radius, right - radius);
  const double cy = std::clamp(p.y, top + radius, bottom - radius);
  const double dx = p.x - cx;
  const double dy = p.y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

// A U of stroke width 1.5 whose legs run down into the body.
bool in_shackle(Point p) {
  constexpr double kCentreX = 8.0;
  constexpr double kCentreY = 5.0;
  constexpr double kRadius = 3.5;  // of the stroke's middle line
  constexpr double kHalfWidth = 0.75;
  constexpr double kLegEnd = 7.5;
  // The upper half-ring takes points from 2.75 to 4.25 units off the centre; at x = 8 that spans y
  // = 0.75 to 2.25.
  if (p.y <= kCentreY) {
    const double d = std::hypot(p.x - kCentreX, p.y - kCentreY);
    return std::abs(d - kRadius) <= kHalfWidth;
  }
  if (p.y > kLegEnd) return false;
  return std::abs(std::abs(p.x - kCentreX) - kRadius) <= kHalfWidth;
}

bool in_body_edge(Point p) { return in_rounded_rect(p, 2.0, 6.0, 14.0, 15.0, 1.3); }
bool in_body_face(Point p) { return in_rounded_rect(p, 2.95, 6.95, 13.05, 14.05, 0.6); }

// A round head and a slot that widens slightly towards the bottom.
bool in_keyhole(Point p) {
  constexpr double kHeadX = 8.0;
  constexpr double kHeadY = 9.3;
  constexpr double kHeadRadius = 1.35;
  const double dx = p.x - kHeadX;
  const double dy = p.y - kHeadY;
  if (dx * dx + dy * dy <= kHeadRadius * kHeadRadius) return true;
  constexpr double kSlotBottom = 12.9;
  if (p.y < kHeadY || p.y > kSlotBottom) return false;
  // Runs from 0 at the head's centre to 1 at the bottom, so the slot's half-width grows from 0.55
  // to 0.8.
  const double t = (p.y - kHeadY) / (kSlotBottom - kHeadY);
  return std::abs(dx) <= 0.55 + 0.25 * t;
}

Rgba paint_at(Point p) {
  // Topmost shape first: the edge test accepts the whole body, so the keyhole and the face must be
  // tried before it.
  if (in_keyhole(p) && in_body_face(p)) return kKeyhole;
  if (in_body_face(p)) return kBodyFace;
  if (in_body_edge(p)) return kBodyEdge;
  if (in_shackle(p)) return kShackle;
  return kClear;
}

}  // namespace

std::vector<std::uint8_t> draw_padlock_rgba(int size) {
  if (size <= 0) return {};
  // Each pixel averages a grid of samples: coverage gives soft edges.
  constexpr int kSamples = 8;
  const double unit = static_cast<double>(kPixelSize) / size;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double premultiplied[3] = {0, 0, 0};
      double alpha = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Point p{(x + (sx + 0.5) / kSamples) * unit, (y + (sy + 0.5) / kSamples) * unit};
          const Rgba paint = paint_at(p);
          const double a = paint[3] / 255.0;
          // Weighted by alpha, so clear samples do not darken the colour at an edge.
          for (int i = 0; i < 3; ++i) premultiplied[i] += paint[i] * a;
          alpha += a;
        }
      }
      std::uint8_t* pixel = &out[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int i = 0; i < 3; ++i)
        pixel[i] = alpha > 0 ? static_cast<std::uint8_t>(std::lround(premultiplied[i] / alpha)) : 0;
      // With half of the 64 samples covered, 255 * 32 / 64 = 127.5 rounds to 128.
      pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * alpha / (kSamples * kSamples)));
    }
  }
  return out;
}

std::vector<std::uint8_t> padlock_icon_rgba(int size) {
  if (size == kPixelSize) {
    constexpr auto kPixels = pixel_icon_rgba();
    return {kPixels.begin(), kPixels.end()};
  }
  return draw_padlock_rgba(size);
}

}  // namespace velmora::icon
