// recording_files_reference [DIR]: what a headless recording's files take from the system, with
// none of their pictures or sound worked out, for bench_comicshow_runs to set beside the real
// recording. With DIR it makes the folder and writes four files of the show's recorded sizes
// (zeros; the sound in the recorder's chunks, its header put last), each made unnamed in the
// folder and linked in when it is whole, as the recorder makes them. Without DIR it exits at
// once: the time of a program's start and end alone, to take away.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RecordedFile {
  const char* name;
  std::size_t bytes;
  std::size_t chunkBytes;  // written this many at a time
};

// The sizes of the show's recorded files, as a recording writes them (a test pins the pictures').
constexpr std::array<RecordedFile, 4> RecordedFiles{{
    {"title.png", 1951, 1951},
    {"show.wav", 261642, 16384},
    {"starfield.png", 4390, 4390},
    {"comic.png", 10005, 10005},
}};
constexpr std::size_t WavHeaderBytes = 44;

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteRecordedFile(const std::string& folder, const RecordedFile& file,
                       const std::vector<std::uint8_t>& zeros) {
  const std::string path = folder + "/" + file.name;
  // Where the file system makes no unnamed files the recorder writes under a hidden name and
  // renames it: so does this.
  const std::string hidden = folder + "/." + file.name + ".new";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  const bool sound = file.chunkBytes < file.bytes;
  std::size_t left = file.bytes;
  if (sound) {
    // A placeholder header first, the real one put over it at the end.
    ok = WriteAll(fd, zeros.data(), WavHeaderBytes);
    left -= WavHeaderBytes;
  }
  while (ok && left > 0) {
    const std::size_t count = std::min(left, file.chunkBytes);
    ok = WriteAll(fd, zeros.data(), count);
    left -= count;
  }
  if (ok && sound) ok = ::pwrite(fd, zeros.data(), WavHeaderBytes, 0) == WavHeaderBytes;
  if (unnamed) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    ok = ok && ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  ok = ::close(fd) == 0 && ok;
  if (!unnamed) ok = ::rename(hidden.c_str(), path.c_str()) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  const std::string folder = argv[1];
  if (::mkdir(folder.c_str(), 0777) != 0) {
    std::perror(folder.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> zeros(16384, 0);
  bool ok = true;
  for (const RecordedFile& file : RecordedFiles) ok = WriteRecordedFile(folder, file, zeros) && ok;
  if (!ok) std::perror("recording_files_reference");
  return ok ? 0 : 1;
}
