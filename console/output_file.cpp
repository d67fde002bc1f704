#include "console/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open takes the lowest free descriptor: this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int OutputProblem(const std::string& path) {
  struct stat status {};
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
