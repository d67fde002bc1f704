/*
 * Settles the device in two steps: the preprocessor picks browser or desktop, then
 * options.headless picks a headless run or the window. Only the window branch can return nullopt.
 */
#include "comicshow/backend.h"

#ifdef __EMSCRIPTEN__
#include "comicshow/web/web_backend.h"
#else
#include "comicshow/headless/headless_backend.h"
#include "comicshow/record/recorder.h"
#include "comicshow/window/window_module.h"
#endif

namespace comicshow {

std::optional<ShowBackend> OpenBackend(const Options& options, std::string& error) {
  ShowBackend opened;
#ifdef __EMSCRIPTEN__
  // In a browser the page is the only device there is: its canvas, speaker and keyboard.
  (void)options;
  (void)error;
  opened.backend = std::make_unique<WebBackend>();
#else
  if (options.headless) {
    HeadlessSettings settings;
    settings.loopKeyTone = options.loopTones;
    settings.answers = options.answers;
    auto headless = std::make_unique<HeadlessBackend>(std::move(settings));
    if (!options.recordDirectory.empty()) {
      // The recorder's callback keeps this reference after the unique_ptr is moved below. The move
      // leaves the object at its address, and ShowBackend, which declares recorder last, destroys
      // it before the backend.
      HeadlessBackend& sound = *headless;
      opened.recorder = std::make_unique<Recorder>(
          options.recordDirectory,
          [&sound](std::int64_t fromSample) { return sound.Sound(fromSample); });
    }
    opened.backend = std::move(headless);
  } else {
    opened.backend = LoadWindowBackend(error);
    if (!opened.backend) return std::nullopt;
  }
#endif
  return opened;
}

}  // namespace comicshow
