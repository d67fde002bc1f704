// comicshow in a browser page: the show on the page's canvas, speaker and keyboard.
#include <emscripten.h>

#include <optional>
#include <string>

#include "comicshow/backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/show.h"

EM_JS(void, PageProgramEnded, (int exitCode), { Page.programEnded(exitCode); });

int main() {
  std::string error;
  std::optional<comicshow::ShowBackend> opened =
      comicshow::OpenBackend(comicshow::Options{}, error);
  comicshow::Machine machine(*opened->backend, nullptr);
  const int exitCode = comicshow::PlayShow(machine);
  PageProgramEnded(exitCode);
  return exitCode;
}
