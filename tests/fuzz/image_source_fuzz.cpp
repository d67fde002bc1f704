// The image-source parser on any text: a source it takes gives rows * 160 bytes of allowed
// characters and colours without the blink bit; one it refuses gets a message that names a
// place inside the image and holds no control bytes. The first byte picks the row count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "screens/source_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int rows = 1 + data[0] % 50;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const screens::ParseResult result = screens::ParseImageSource(text, rows);
  if (result.error) {
    FUZZ_CHECK(result.bytes.empty());
    FUZZ_CHECK(result.error->row >= 0 && result.error->row <= rows + 1);
    FUZZ_CHECK(result.error->column >= 0 && result.error->column <= 81);
    const std::string message = screens::FormatSourceError("fuzz.txt", *result.error);
    FUZZ_CHECK(message.size() < 400);
    for (char byte : message) FUZZ_CHECK(static_cast<unsigned char>(byte) >= 0x20);
    return 0;
  }
  FUZZ_CHECK(result.bytes.size() == static_cast<std::size_t>(rows) * 160);
  for (std::size_t at = 0; at < result.bytes.size(); at += 2) {
    FUZZ_CHECK(screens::IsAllowedImageCharacter(result.bytes[at]));
    FUZZ_CHECK((result.bytes[at + 1] & 0x80) == 0);
  }
  return 0;
}
