#include "comicshow/record/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

namespace comicshow {

namespace {

// Paths are taken apart as strings here, not with std::filesystem: its code, paged in the
// first time, cost a recording more than the checks themselves.

// The folder of the file at path: "." for a name alone.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A named pipe with no reader refuses a non-blocking open with ENXIO; the descriptor is made
// blocking again for the writes. -1 with errno on failure.
int OpenWithoutWaiting(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags, 0666);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Whether what is at path takes writing now, changing nothing: 0 or the open's errno. Closed
// at once, so left non-blocking.
int RefusesWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// Whether a new file may be made where path names one: 0 or the errno that says why not.
int FolderRefuses(const std::string& path) {
  const std::string folder = FolderOf(path);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// Puts a new file under a hidden name of its own in path's folder, named after it: make(name)
// is true once it has, false with errno when it has not (EEXIST: the name is taken, try the
// next). Returns 0 and the name, or the errno that stopped it.
int HideBeside(const std::string& path, const std::function<bool(const std::string&)>& make,
               std::string& named) {
  const std::size_t nameAt = path.find_last_of('/') + 1;  // 0 for a name alone
  const std::string hidden =
      path.substr(0, nameAt) + "." + path.substr(nameAt) + "." + std::to_string(::getpid()) + ".";
  for (int tries = 0; tries < 100; ++tries) {
    named = hidden + std::to_string(tries);
    if (make(named)) return 0;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  named.clear();
  return error;
}

// Creates a hidden file of its own beside path and tells its name: the descriptor, or -1
// with errno.
int CreateBeside(const std::string& path, std::string& created) {
  int fd = -1;
  const int error = HideBeside(
      path,
      [&](const std::string& name) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd >= 0;
      },
      created);
  if (error != 0) errno = error;
  return fd;
}

// An unnamed file in path's folder, named only when it is finished (NameBeside), so that a
// run killed while it writes leaves nothing behind: the descriptor, or -1 where the folder's
// file system makes none or the process could not name one afterwards (no /proc).
int CreateUnnamedBeside(const std::string& path) {
  static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
  if (!canName) return -1;
  return ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the unnamed file of fd the name `name`, if nothing has it: false with errno if not.
bool NameUnnamed(int fd, const std::string& name) {
  const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file of fd a hidden name beside path, as CreateBeside would have made it:
// 0, or the errno that stopped it.
int NameBeside(int fd, const std::string& path, std::string& named) {
  return HideBeside(
      path, [&](const std::string& name) { return NameUnnamed(fd, name); }, named);
}

std::string InWords(int errnoValue) {
  if (errnoValue == ENXIO) return "not a regular file (a named pipe that nobody reads)";
  return std::strerror(errnoValue);
}

}  // namespace

std::string PathIn(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

int MakeDirectories(const std::string& path, bool* made) {
  if (made != nullptr) *made = false;
  if (::mkdir(path.c_str(), 0777) == 0) {
    if (made != nullptr) *made = true;
    return 0;
  }
  int error = errno;
  if (error == ENOENT) {
    // A folder above it is missing: that one first.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      if (const int above = MakeDirectories(trimmed.substr(0, slash)); above != 0) return above;
      if (::mkdir(path.c_str(), 0777) == 0) {
        if (made != nullptr) *made = true;
        return 0;
      }
      error = errno;
    }
  }
  if (error != EEXIST) return error;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

bool FillClosedStandardStreams() {
  bool outputClosed = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 || errno != EBADF) continue;
    outputClosed = outputClosed || fd == STDOUT_FILENO;
    // The descriptors below this one are open by now, so open gives this one.
    ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
  return outputClosed;
}

std::string WhyNotWritable(const std::string& path, bool nameOnly) {
  struct stat status {};
  const int found = nameOnly ? ::lstat(path.c_str(), &status) : ::stat(path.c_str(), &status);
  int refusal = 0;
  if (found != 0) {
    refusal = errno == ENOENT ? FolderRefuses(path) : errno;
  } else if (S_ISLNK(status.st_mode)) {
    refusal = FolderRefuses(path);
  } else if (S_ISDIR(status.st_mode)) {
    refusal = EISDIR;
  } else {
    refusal = RefusesWriting(path);
  }
  return refusal == 0 ? std::string() : InWords(refusal);
}

std::FILE* OpenTraceFile(const std::string& path) {
  const int fd = OpenWithoutWaiting(path, O_CREAT | O_TRUNC);
  std::FILE* stream = fd < 0 ? nullptr : ::fdopen(fd, "w");
  if (fd >= 0 && stream == nullptr) ::close(fd);
  return stream;
}

RecordFile::~RecordFile() {
  const int savedErrno = errno;
  Finish();
  errno = savedErrno;
}

int RecordFile::Open(const std::string& path) {
  path_ = path;
  struct stat atName {};
  const bool named = ::lstat(path.c_str(), &atName) == 0;
  if (!named && errno != ENOENT) return errno;
  nameWasFree_ = !named;
  const bool plainFile = named && S_ISREG(atName.st_mode);
  int fd = -1;
  if (named && S_ISDIR(atName.st_mode)) return EISDIR;
  if (named && !plainFile && !S_ISLNK(atName.st_mode)) {
    // A device or a named pipe: where the user sends the recording.
    fd = OpenWithoutWaiting(path, O_TRUNC);
    if (fd < 0) return errno;
  } else {
    // A file that may not be written is not replaced by one that is.
    if (plainFile && ::access(path.c_str(), W_OK) != 0) return errno;
    fd = CreateUnnamedBeside(path);
    unnamed_ = fd >= 0;
    if (!unnamed_) fd = CreateBeside(path, newPath_);
    const int makeErrno = errno;
    if (fd >= 0 && plainFile) ::fchmod(fd, atName.st_mode & 0777);
    if (fd < 0) {
      newPath_.clear();
      // With no room beside it a file of one name only is written where it is: no link
      // can lead anywhere else from there.
      if (!plainFile || atName.st_nlink != 1) return makeErrno;
      fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return makeErrno;
    }
  }
  stream_.reset(::fdopen(fd, "w"));
  if (!stream_) {
    const int error = errno;
    ::close(fd);
    if (!newPath_.empty()) ::unlink(newPath_.c_str());
    newPath_.clear();
    unnamed_ = false;
    return error;
  }
  return 0;
}

int RecordFile::Finish() {
  int error = 0;
  if (stream_ && unnamed_) {
    if (std::fflush(stream_.get()) != 0) error = errno;
    // Where nothing had the name when the file was begun, it takes the name at once (a link
    // made fails rather than replace what may have come there since); elsewhere it is named
    // beside it, even when its writing failed, to go in place as a named one would.
    const int fd = ::fileno(stream_.get());
    if (error != 0 || !nameWasFree_ || !NameUnnamed(fd, path_)) {
      if (const int naming = NameBeside(fd, path_, newPath_); naming != 0 && error == 0) {
        error = naming;
      }
    }
    unnamed_ = false;
  }
  if (stream_ && std::fclose(stream_.release()) != 0 && error == 0) error = errno;
  // What is at the name goes just before the rename: on ext4 a rename over an existing file
  // makes the file system write the new file's data out first (auto_da_alloc), which made a
  // recording made again 1.5 ms slower than a first one. The name is missing for a moment
  // instead of replaced at once, and a failed rename leaves nothing there: a recording is
  // written whole by every run. Unlinking removes a link itself, never what it leads to, and
  // the rename still replaces whatever was put at the name in between.
  if (!newPath_.empty() && error == 0) ::unlink(path_.c_str());
  if (!newPath_.empty() && ::rename(newPath_.c_str(), path_.c_str()) != 0) {
    if (error == 0) error = errno;
    ::unlink(newPath_.c_str());
  }
  newPath_.clear();
  return error;
}

}  // namespace comicshow
