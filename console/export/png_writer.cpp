/*
 * Writes an RGB picture row by row through libpng and returns any failure as a message. Two
 * owners, one for the stream and one for the libpng structures, clean up on each early return.
 * Success is reported only after the flush and the close have both worked, since buffered bytes
 * can still fail there.
 */
#include "console/export/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/posix/output_file.h"

namespace console {

namespace {

// libpng would print its own line on standard error; the caller reports the failure once,
// naming the file.
[[noreturn]] void QuietPngError(png_structp png, png_const_charp) {
  // libpng requires its error handler not to return; this lands in the setjmp branch of
  // WritePngFile.
  png_longjmp(png, 1);
}
void QuietPngWarning(png_structp, png_const_charp) {}

// Declared after the file in WritePngFile, so it is destroyed first, while the stream is still
// open on the error paths. info may still be null if its creation failed.
struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteState() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

std::string WritePngFile(const std::filesystem::path& path, const RgbImage& image) {
  if (image.widthPx <= 0 || image.heightPx <= 0) return "cannot write an empty picture";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenOutputStream(path.string()),
                                                       &std::fclose);
  if (!file) return "cannot write " + path.string() + ": " + std::strerror(errno);

  PngWriteState state;
  state.png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError, QuietPngWarning);
  if (!state.png) return "cannot write " + path.string() + ": out of memory";
  state.info = png_create_info_struct(state.png);
  if (!state.info) return "cannot write " + path.string() + ": out of memory";
  // libpng reports its failures by jumping back here; nothing with a destructor is made
  // between this point and the jump.
  if (setjmp(png_jmpbuf(state.png))) {
    return "cannot write " + path.string() + ": " +
           (errno != 0 ? std::strerror(errno) : "PNG encoding failed");
  }
  // Cleared so that a nonzero errno after a jump points to a system call since here, and zero to
  // the encoder itself.
  errno = 0;
  png_init_io(state.png, file.get());
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(image.widthPx),
               static_cast<png_uint_32>(image.heightPx), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(state.png, 9);
  png_write_info(state.png, state.info);
  for (int y = 0; y < image.heightPx; ++y) {
    // Rows are packed at 3 bytes a pixel without padding: at 720 pixels wide, row 2 starts at byte
    // 4320.
    png_write_row(state.png, image.rgb.data() + static_cast<std::size_t>(y * image.widthPx * 3));
  }
  png_write_end(state.png, nullptr);
  if (std::fflush(file.get()) != 0) {
    return "cannot write " + path.string() + ": " + std::strerror(errno);
  }
  // Released first, so that the result of fclose can be checked without the owner closing the
  // stream a second time.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  return {};
}

}  // namespace console
