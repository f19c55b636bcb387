/*
 * Turns a character picture into RGBA bytes at compile time and gives them to a window as its icon
 * when it is realized. The picture's letters pass through `colour` into `rasterise`, and
 * `on_realize` wraps the finished array in a texture.
 */
#include "shell/window_icon.h"

#include <string_view>

namespace velmora::shell {
namespace {

// A gold padlock with a teal body and a dark keyhole.
constexpr std::string_view kPicture[kIconSize] = {
    "................", ".....gggggg.....", "....gg....gg....", "....g......g....",
    "....g......g....", "....g......g....", "..bbbbbbbbbbbb..", "..bffffffffffb..",
    "..bffffkkffffb..", "..bfffkkkkfffb..", "..bffffkkffffb..", "..bffffkkffffb..",
    "..bffffkkffffb..", "..bffffffffffb..", "..bbbbbbbbbbbb..", "................",
};

constexpr std::array<std::uint8_t, 4> colour(char c) {
  switch (c) {
    case 'g':
      return {0xF2, 0xC1, 0x4E, 0xFF};
    case 'b':
      return {0x1F, 0x4E, 0x5F, 0xFF};
    case 'f':
      return {0x2A, 0x7F, 0x8F, 0xFF};
    case 'k':
      return {0x12, 0x1E, 0x26, 0xFF};
    default:
      return {0, 0, 0, 0};
  }
}

// Rows run top to bottom with 4 bytes a pixel. The `g` at x = 7, y = 1 starts at (1 * 16 + 7) * 4
// = 92, so bytes 92 to 95 hold the shackle's gold.
constexpr std::array<std::uint8_t, kIconSize * kIconSize * 4> rasterise() {
  std::array<std::uint8_t, kIconSize * kIconSize * 4> out{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const auto rgba = colour(kPicture[y][x]);
      for (int i = 0; i < 4; ++i) out[(y * kIconSize + x) * 4 + i] = rgba[i];
    }
  }
  return out;
}

void on_realize(GtkWidget* widget, gpointer) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!GDK_IS_TOPLEVEL(surface)) return;
  // The array has static storage, so the GBytes can point at it without a copy.
  g_autoptr(GBytes) bytes = g_bytes_new_static(kWindowIconRgba.data(), kWindowIconRgba.size());
  g_autoptr(GdkTexture) texture =
      gdk_memory_texture_new(kIconSize, kIconSize, GDK_MEMORY_R8G8B8A8, bytes, kIconSize * 4);
  GList icons{texture, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &icons);
}

}  // namespace

constexpr std::array<std::uint8_t, kIconSize* kIconSize* 4> kWindowIconRgba = rasterise();
static_assert(kWindowIconRgba.size() == 1024);

void attach_window_icon(GtkWindow* window) {
  // Connected to run after the window's own realize handler, which creates the surface that
  // `on_realize` asks for.
  g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), nullptr);
}

}  // namespace velmora::shell
