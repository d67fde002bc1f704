/*
 * Reads PNG files through two libpng interfaces. ReadPng uses the simplified one, which converts
 * to 8-bit RGB, and reports failure as an empty image; ReadIndexedPng uses the row-by-row one,
 * which keeps the stored bytes and palette, and reports failure by throwing.
 */
#include "tests/support/png_reader.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

console::RgbImage ReadPng(const std::filesystem::path& path, PngStorage storage) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Before the conversion: format is still what the file stores.
  if (storage == PngStorage::Rgb8 && image.format != PNG_FORMAT_RGB) {
    // png_image_finish_read would release the reader's memory itself; leaving before it requires
    // this call.
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  console::RgbImage picture;
  // The size macro works from format, so format must be set first: 3 bytes a pixel here.
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
  picture.widthPx = static_cast<int>(image.width);
  picture.heightPx = static_cast<int>(image.height);
  return picture;
}

IndexedPng ReadIndexedPng(const std::filesystem::path& path) {
  IndexedPng image;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back here, so failures in the
  // calls below share this cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("bad PNG " + path.string());
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.bitDepth = png_get_bit_depth(png, info);
  image.colorType = png_get_color_type(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colors, &count) & PNG_INFO_PLTE) {
    for (int i = 0; i < count; ++i) {
      image.palette.push_back(PaletteEntry{colors[i].red, colors[i].green, colors[i].blue});
    }
  }
  // Rows keep their packed bits: 10 palette pixels at 4 bits take 5 bytes, so At suits only one
  // byte a pixel.
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  image.pixels.resize(rowBytes * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) png_read_row(png, &image.pixels[y * rowBytes], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return image;
}

}  // namespace testsupport
