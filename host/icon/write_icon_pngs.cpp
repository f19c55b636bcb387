// Build-time tool: writes the desktop icons as PNG files.
//
//   write_icon_pngs <folder> <size> [<size>...]
//
// writes <folder>/<size>.png for each size.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "icon/padlock.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: write_icon_pngs <folder> <size>...\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (!end || *end != '\0' || size < 1 || size > 1024) {
      std::cerr << "write_icon_pngs: not a size: " << argv[i] << "\n";
      return 2;
    }
    const auto pixels = velmora::icon::padlock_icon_rgba(static_cast<int>(size));
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    // Written beside the target and renamed, so a broken run leaves no half a file.
    const auto target = folder / (std::to_string(size) + ".png");
    const auto temp = folder / (std::to_string(size) + ".png.tmp");
    if (!png_image_write_to_file(&image, temp.c_str(), 0, pixels.data(), 0, nullptr)) {
      std::cerr << "write_icon_pngs: " << temp.string() << ": " << image.message << "\n";
      return 1;
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) {
      std::cerr << "write_icon_pngs: " << target.string() << ": " << ec.message() << "\n";
      return 1;
    }
  }
  return 0;
}
