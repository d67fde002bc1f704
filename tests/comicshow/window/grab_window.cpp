// Reads a window's pixels back from the X server, as the user sees them, and
// writes them as a binary PPM. Usage: comicshow_grab_window WINDOW_ID OUT.ppm
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The position of a mask's lowest set bit and its width, to take a channel out of a pixel.
void MaskShape(unsigned long mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  // An empty mask has no set bit to stop at, so the loop below would shift forever.
  if (mask == 0) return;
  while (!(mask & 1UL)) {
    mask >>= 1;
    ++shift;
  }
  // The lowest set bit is now at position 0, so the run of ones is the width: 0xF800 gives shift
  // 11 and 5 bits.
  while (mask & 1UL) {
    mask >>= 1;
    ++bits;
  }
}

// Brings a channel of any width to 0..255. Wider ones drop their low bits; narrower ones are
// stretched so that full stays full: of 5 bits, 31 gives 255 and 16 gives 131.
unsigned Channel(unsigned long pixel, int shift, int bits) {
  const unsigned long value = (pixel >> shift) & ((1UL << bits) - 1);
  return static_cast<unsigned>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1UL << bits) - 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: comicshow_grab_window WINDOW_ID OUT.ppm\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "comicshow_grab_window: cannot open the display\n");
    return 1;
  }
  // Base 0 takes the id in decimal or, with a leading 0x, in hexadecimal.
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) {
    std::fprintf(stderr, "comicshow_grab_window: no window %s\n", argv[1]);
    return 1;
  }
  // The X server grants this only for a window that is mapped and lies wholly on the screen.
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "comicshow_grab_window: cannot read the window's pixels\n");
    return 1;
  }
  int redShift, redBits, greenShift, greenBits, blueShift, blueBits;
  // The masks come from the image itself, so no channel order or depth is assumed.
  MaskShape(image->red_mask, redShift, redBits);
  MaskShape(image->green_mask, greenShift, greenBits);
  MaskShape(image->blue_mask, blueShift, blueBits);
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<std::size_t>(image->width) * image->height * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb.push_back(static_cast<unsigned char>(Channel(pixel, redShift, redBits)));
      rgb.push_back(static_cast<unsigned char>(Channel(pixel, greenShift, greenBits)));
      rgb.push_back(static_cast<unsigned char>(Channel(pixel, blueShift, blueBits)));
    }
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  bool ok = out != nullptr;
  if (ok) {
    ok = std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height) > 0 &&
         std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    // The close comes first in the condition so that it runs even after a failed write; it also
    // flushes, so a full disk may show only here.
    ok = std::fclose(out) == 0 && ok;
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  if (!ok) {
    std::fprintf(stderr, "comicshow_grab_window: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
