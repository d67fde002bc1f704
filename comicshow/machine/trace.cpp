#include "comicshow/machine/trace.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "comicshow/machine/speaker.h"

namespace comicshow {

std::string FormatSampleTimeMs(std::int64_t sample) {
  const std::int64_t microseconds = sample * 1000000 / SampleRateHz;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(microseconds / 1000),
                static_cast<long long>(microseconds % 1000));
  return text;
}

Trace::Trace(std::FILE* file, int openErrno) : file_(file) {
  if (!file_) error_ = openErrno != 0 ? openErrno : EIO;
}

Trace::~Trace() {
  Close();
}

bool Trace::Close() {
  if (file_ && std::fclose(std::exchange(file_, nullptr)) != 0 && error_ == 0) error_ = errno;
  return error_ == 0;
}

void Trace::Write(std::int64_t sample, std::string_view event, std::string_view arguments) {
  if (!file_) return;
  // A tone is logged at the sample it is queued to start on, which may lie a
  // block or two ahead of the clock; later events never go back before it.
  lastSample_ = std::max(lastSample_, sample);
  const std::string time = FormatSampleTimeMs(lastSample_);
  const bool written =
      std::fprintf(file_, "%s %.*s %.*s\n", time.c_str(), static_cast<int>(event.size()),
                   event.data(), static_cast<int>(arguments.size()), arguments.data()) >= 0;
  // Flushed per line, so a run that is killed still leaves its log behind.
  if ((!written || std::fflush(file_) != 0) && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

}  // namespace comicshow
