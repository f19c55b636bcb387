// The application's padlock: a 16 x 16 pixel picture (the window icon,
// compiled in) and a vector drawing of the same padlock for the larger
// desktop icons. No GTK here; the shell and a build-time tool both use it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::icon {

using Rgba = std::array<std::uint8_t, 4>;

// The four paints of the padlock.
inline constexpr Rgba kShackle{0xF2, 0xC1, 0x4E, 0xFF};  // gold
inline constexpr Rgba kBodyEdge{0x1F, 0x4E, 0x5F, 0xFF};
inline constexpr Rgba kBodyFace{0x2A, 0x7F, 0x8F, 0xFF};  // teal
inline constexpr Rgba kKeyhole{0x12, 0x1E, 0x26, 0xFF};
inline constexpr Rgba kClear{0, 0, 0, 0};

inline constexpr int kPixelSize = 16;

// One character per pixel: g shackle, b body edge, f body face, k keyhole.
inline constexpr std::string_view kPixelPicture[kPixelSize] = {
    "................", ".....gggggg.....", "....gg....gg....", "....g......g....",
    "....g......g....", "....g......g....", "..bbbbbbbbbbbb..", "..bffffffffffb..",
    "..bffffkkffffb..", "..bfffkkkkfffb..", "..bffffkkffffb..", "..bffffkkffffb..",
    "..bffffkkffffb..", "..bffffffffffb..", "..bbbbbbbbbbbb..", "................",
};

constexpr Rgba paint_of(char c) {
  switch (c) {
    case 'g':
      return kShackle;
    case 'b':
      return kBodyEdge;
    case 'f':
      return kBodyFace;
    case 'k':
      return kKeyhole;
    default:
      return kClear;
  }
}

inline constexpr std::size_t kPixelIconBytes = std::size_t{kPixelSize} * kPixelSize * 4;
using PixelIcon = std::array<std::uint8_t, kPixelIconBytes>;

// The 16 x 16 picture as RGBA rows, top row first (1024 bytes).
constexpr PixelIcon pixel_icon_rgba() {
  PixelIcon out{};
  for (int y = 0; y < kPixelSize; ++y) {
    for (int x = 0; x < kPixelSize; ++x) {
      const auto rgba = paint_of(kPixelPicture[y][x]);
      for (int i = 0; i < 4; ++i) out[(y * kPixelSize + x) * 4 + i] = rgba[i];
    }
  }
  return out;
}

// The padlock drawn from its shapes at `size` x `size` pixels, anti-aliased,
// as straight (not premultiplied) RGBA rows, top row first.
std::vector<std::uint8_t> draw_padlock_rgba(int size);

// The picture for a desktop icon of `size` pixels: the pixel picture at 16,
// the drawing at every other size.
std::vector<std::uint8_t> padlock_icon_rgba(int size);

}  // namespace velmora::icon
