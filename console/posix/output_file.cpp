#include "console/posix/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace console {

namespace {

// The folder a name sits in, as a path to open or stat.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a new file can be made in the folder path's name sits in.
int FolderProblem(const std::string& path) {
  const std::string folder = FolderOf(path);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// Opens what is there for writing, neither creating nor truncating it, and never waiting for
// a named pipe's reader; the errno of the open, or 0.
int ProbeOpen(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int Blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

unsigned OpenClosedStandardDescriptors() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed |= 1u << fd;
    // open takes the lowest free descriptor: this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

namespace {

// Fixed storage: the signal handler that reads it may not allocate.
constexpr std::size_t MaxLeftEmpty = 4;
char leftEmptyPaths[MaxLeftEmpty][4096];
volatile std::sig_atomic_t leftEmptyCount = 0;

}  // namespace

void RemoveIfLeftEmpty(const std::string& path) {
  const auto index = static_cast<std::size_t>(leftEmptyCount);
  if (index >= MaxLeftEmpty || path.size() >= sizeof leftEmptyPaths[0]) return;
  std::memcpy(leftEmptyPaths[index], path.c_str(), path.size() + 1);
  leftEmptyCount = static_cast<std::sig_atomic_t>(index + 1);
}

void RemoveEmptyOutputs() {
  for (std::sig_atomic_t i = 0; i < leftEmptyCount; ++i) {
    struct stat status {};
    const char* path = leftEmptyPaths[i];
    if (::stat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) {
      ::unlink(path);
    }
  }
}

int OutputProblem(const std::string& path, bool replacesLinks) {
  struct stat status {};
  if (replacesLinks && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    return FolderProblem(path);
  }
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return errno;
    return FolderProblem(path);
  }
  if (S_ISDIR(status.st_mode)) return EISDIR;
  return ProbeOpen(path);
}

std::string OutputReason(int errnoValue) {
  if (errnoValue == ENXIO) return "not a regular file (a named pipe that nobody reads)";
  return std::strerror(errnoValue);
}

int OpenOutput(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  return fd < 0 ? -1 : Blocking(fd);
}

int WriteOutputFile(const std::string& path, std::string_view bytes) {
  const int fd = OpenOutput(path);
  if (fd < 0) return errno;
  int error = 0;
  while (!bytes.empty() && error == 0) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR) {
      error = errno;
    } else if (written == 0) {
      error = EIO;
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

std::FILE* OpenOutputStream(const std::string& path) {
  const int fd = OpenOutput(path);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) ::close(fd);
  return stream;
}

std::FILE* ReplacingFile::Stream() const {
  const int fd = fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) ::close(fd);
  return stream;
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) Commit();
}

int ReplacingFile::Open(const std::string& path) {
  path_ = path;
  struct stat status {};
  const bool exists = ::lstat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && S_ISDIR(status.st_mode)) return EISDIR;
  if (exists && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
    // A device or a named pipe under the name: that is where the user sends the output.
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return errno;
    Blocking(fd_);
    return 0;
  }
  // A file that could not be written in place is not replaced either.
  if (exists && S_ISREG(status.st_mode)) {
    if (const int problem = ProbeOpen(path); problem != 0) return problem;
  }
  const std::string folder = FolderOf(path);
  const std::string base = BaseOf(path);
  int createErrno = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + "/." + base + "." + std::to_string(::getpid()) + "-" +
                       std::to_string(attempt) + ".new";
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(name);
      // The file it replaces keeps its permissions.
      if (exists && S_ISREG(status.st_mode)) ::fchmod(fd_, status.st_mode & 0777);
      return 0;
    }
    createErrno = errno;
    if (createErrno != EEXIST) break;
  }
  // No new file can be made beside it: a plain file of one name only is written in place,
  // as before, since no link can be followed there.
  if (exists && S_ISREG(status.st_mode) && status.st_nlink == 1) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) return 0;
  }
  return createErrno;
}

int ReplacingFile::Commit() {
  int error = 0;
  if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) error = errno;
  if (!temporary_.empty()) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      if (error == 0) error = errno;
      ::unlink(temporary_.c_str());
    }
    temporary_.clear();
  }
  return error;
}

}  // namespace console
