#include "comicshow/record/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "comicshow/record/image_files.h"

namespace comicshow {

namespace {

// One line naming the file and the reason; ok tells whether there was nothing to say.
bool Report(bool ok, const std::string& path) {
  if (!ok) {
    std::fprintf(stderr, "comicshow: cannot write %s: %s\n", path.c_str(),
                 errno != 0 ? std::strerror(errno) : "the picture or sound could not be encoded");
  }
  return ok;
}

}  // namespace

Recorder::Recorder(std::string directory, std::function<std::vector<std::int16_t>()> sound)
    : directory_(std::move(directory)), sound_(std::move(sound)) {}

void Recorder::ScreenDone(std::string_view name, const Screen& screen) {
  const std::string path =
      (std::filesystem::path(directory_) / (std::string(name) + ".png")).string();
  errno = 0;
  if (!Report(WriteScreenPng(path, screen), path)) throw ProgramEnd{ExitOutputFailed};
}

int Recorder::AtEnd(int exitCode) {
  const std::string path = (std::filesystem::path(directory_) / RecordedSoundName).string();
  errno = 0;
  return Report(WriteWav(path, sound_()), path) ? exitCode : ExitOutputFailed;
}

}  // namespace comicshow
