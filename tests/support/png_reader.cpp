#include "tests/support/png_reader.h"

#include <png.h>

namespace testsupport {

console::RgbImage ReadPng(const std::filesystem::path& path, PngStorage storage) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Before the conversion: format is still what the file stores.
  if (storage == PngStorage::Rgb8 && image.format != PNG_FORMAT_RGB) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  console::RgbImage picture;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
  picture.widthPx = static_cast<int>(image.width);
  picture.heightPx = static_cast<int>(image.height);
  return picture;
}

}  // namespace testsupport
