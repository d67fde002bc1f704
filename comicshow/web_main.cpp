// comicshow in a browser page: the show on the page's canvas, speaker and keyboard.
#include <emscripten.h>

#include "comicshow/machine/machine.h"
#include "comicshow/show.h"
#include "comicshow/web/web_backend.h"

EM_JS(void, PageProgramEnded, (int exitCode), { Page.programEnded(exitCode); });

int main() {
  comicshow::WebBackend backend;
  comicshow::Machine machine(backend, nullptr);
  const int exitCode = comicshow::PlayShow(machine);
  PageProgramEnded(exitCode);
  return exitCode;
}
