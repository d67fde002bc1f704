#include "comicshow/window/window_fit.h"

#include <algorithm>

namespace comicshow {

namespace {

constexpr WindowSize UsualSize{960, 720};
constexpr WindowSize FourThreePicture{640, 480};  // 640x350 shown at 4:3, pixel for pixel
constexpr WindowSize LeastSize{320, 240};

}  // namespace

WindowSize OpeningWindowSize(WindowRoom room) {
  if (room.width >= UsualSize.width && room.height >= UsualSize.height) return UsualSize;
  const int times =
      std::min(room.width / FourThreePicture.width, room.height / FourThreePicture.height);
  if (times > 0) return {FourThreePicture.width * times, FourThreePicture.height * times};
  // Smaller than the picture itself: by quarters of the height, so the sides keep 4:3.
  const int quarters = std::max(std::min(room.width / 4, room.height / 3), LeastSize.height / 3);
  return {quarters * 4, quarters * 3};
}

}  // namespace comicshow
