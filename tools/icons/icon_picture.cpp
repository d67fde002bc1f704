#include "tools/icons/icon_picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace icons {

Picture CutSquare(const Picture& source, int x, int y, int width, int height, int sizePx) {
  Picture out{sizePx, sizePx,
              std::vector<std::uint8_t>(static_cast<std::size_t>(sizePx) * sizePx * 3)};
  const double stepX = static_cast<double>(width) / sizePx;
  const double stepY = static_cast<double>(height) / sizePx;
  for (int outY = 0; outY < sizePx; ++outY) {
    const double top = y + outY * stepY;
    const double bottom = top + stepY;
    for (int outX = 0; outX < sizePx; ++outX) {
      const double left = x + outX * stepX;
      const double right = left + stepX;
      double sum[3] = {0, 0, 0};
      double area = 0;
      for (int sy = static_cast<int>(std::floor(top)); sy < bottom; ++sy) {
        const double coverY = std::min<double>(sy + 1, bottom) - std::max<double>(sy, top);
        for (int sx = static_cast<int>(std::floor(left)); sx < right; ++sx) {
          const double cover =
              coverY * (std::min<double>(sx + 1, right) - std::max<double>(sx, left));
          if (cover <= 0) continue;
          const std::size_t at = (static_cast<std::size_t>(sy) * source.widthPx + sx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += cover * source.rgb[at + c];
          area += cover;
        }
      }
      const std::size_t at = (static_cast<std::size_t>(outY) * sizePx + outX) * 3;
      for (int c = 0; c < 3; ++c) {
        out.rgb[at + c] = static_cast<std::uint8_t>(std::lround(sum[c] / area));
      }
    }
  }
  return out;
}

bool WritePng(const std::string& path, const Picture& picture) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by longjmp; nothing with a destructor is created below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, picture.widthPx, picture.heightPx, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < picture.heightPx; ++row) {
    png_write_row(png, const_cast<png_bytep>(
                           &picture.rgb[static_cast<std::size_t>(row) * picture.widthPx * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

bool WriteHeader(const std::string& path, const Picture& picture, const std::string& name,
                 const std::string& space) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!file) return false;
  std::FILE* out = file.get();
  std::fprintf(out, "// Written at build time by the icon tools: do not edit.\n#pragma once\n\n");
  std::fprintf(out, "namespace %s {\n\ninline constexpr int %sSizePx = %d;\n", space.c_str(),
               name.c_str(), picture.widthPx);
  std::fprintf(out, "inline constexpr unsigned char %s[%zu] = {", name.c_str(), picture.rgb.size());
  for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", picture.rgb[i]);
  }
  std::fprintf(out, "\n};\n\n}  // namespace %s\n", space.c_str());
  return std::fflush(out) == 0 && !std::ferror(out);
}

int WriteIconFromCommandLine(int argc, char** argv, const char* usage, Picture (*cut)(int sizePx)) {
  const bool header = argc == 6 && std::strcmp(argv[1], "--header") == 0;
  if (argc != 3 && !header) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  const char* path = header ? argv[2] : argv[1];
  const int sizePx = std::atoi(header ? argv[3] : argv[2]);
  if (sizePx <= 0) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  const Picture icon = cut(sizePx);
  if (icon.rgb.empty()) return 1;  // the tool has said why
  const bool written = header ? WriteHeader(path, icon, argv[4], argv[5]) : WritePng(path, icon);
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace icons
