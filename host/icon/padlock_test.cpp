#include "icon/padlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velmora::icon {
namespace {

// The paint a drawn pixel shows most: the closest of the four, or clear
// when it is mostly transparent.
char nearest_paint(const std::uint8_t* pixel) {
  if (pixel[3] < 128) return '.';
  char best = '.';
  int best_distance = 1 << 30;
  for (const char c : std::string("gbfk")) {
    const auto paint = paint_of(c);
    int d = 0;
    for (int i = 0; i < 3; ++i) d += (pixel[i] - paint[i]) * (pixel[i] - paint[i]);
    if (d < best_distance) {
      best_distance = d;
      best = c;
    }
  }
  return best;
}

TEST(PadlockTest, PixelPictureIsTheWindowIconLayout) {
  constexpr auto kPixels = pixel_icon_rgba();
  static_assert(kPixels.size() == 1024);
  // Corner clear, shackle top gold, body face teal, keyhole dark.
  const auto at = [&](int x, int y) {
    Rgba out{};
    std::copy_n(&kPixels[static_cast<std::size_t>(y * kPixelSize + x) * 4], 4, out.begin());
    return out;
  };
  EXPECT_EQ(at(0, 0), kClear);
  EXPECT_EQ(at(7, 1), kShackle);
  EXPECT_EQ(at(4, 10), kBodyFace);
  EXPECT_EQ(at(7, 11), kKeyhole);
}

// The drawing at 16 pixels must be the pixel picture's padlock: same place,
// same way up, same parts. A shifted, flipped or mis-scaled drawing fails.
TEST(PadlockTest, DrawingAtSixteenMatchesThePixelPicture) {
  const auto drawn = draw_padlock_rgba(kPixelSize);
  ASSERT_EQ(drawn.size(), 1024u);
  int agree = 0;
  std::string differing;
  for (int y = 0; y < kPixelSize; ++y) {
    for (int x = 0; x < kPixelSize; ++x) {
      const char want = kPixelPicture[y][x];
      const char got = nearest_paint(&drawn[static_cast<std::size_t>(y * kPixelSize + x) * 4]);
      if (want == got) {
        ++agree;
      } else {
        differing += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + want + "->" + got + " ";
      }
    }
  }
  // Anti-aliased edges may round a few border pixels the other way.
  EXPECT_GE(agree, 256 - 24) << differing;
}

struct Probe {
  double x;  // fraction of the width
  double y;  // fraction of the height
  char paint;
};

class PadlockSizeTest : public ::testing::TestWithParam<int> {};

// The same parts at the same relative places at every size, and soft edges.
TEST_P(PadlockSizeTest, PartsSitWhereThePictureHasThem) {
  const int size = GetParam();
  const auto drawn = padlock_icon_rgba(size);
  ASSERT_EQ(drawn.size(), static_cast<std::size_t>(size) * size * 4);
  const Probe probes[] = {{0.02, 0.02, '.'}, {0.97, 0.97, '.'}, {0.5, 0.09, 'g'}, {0.28, 0.25, 'g'},
                          {0.5, 0.25, '.'},  {0.25, 0.7, 'f'},  {0.5, 0.75, 'k'}, {0.5, 0.91, 'b'}};
  for (const auto& probe : probes) {
    const int x = static_cast<int>(probe.x * size);
    const int y = static_cast<int>(probe.y * size);
    EXPECT_EQ(nearest_paint(&drawn[(static_cast<std::size_t>(y) * size + x) * 4]), probe.paint)
        << "at " << probe.x << "," << probe.y << " of " << size;
  }
  if (size > kPixelSize) {
    int partial = 0;
    for (std::size_t i = 3; i < drawn.size(); i += 4) partial += drawn[i] > 0 && drawn[i] < 255;
    EXPECT_GT(partial, size) << "edges are not anti-aliased";
  }
}

INSTANTIATE_TEST_SUITE_P(DesktopSizes, PadlockSizeTest, ::testing::Values(16, 32, 128, 256));

}  // namespace
}  // namespace velmora::icon
