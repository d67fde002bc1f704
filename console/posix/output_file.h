// How applyform opens the files a user names for its output: never blocking on a
// named pipe that nobody reads, checked before anything is written, and (for the files
// whose names sit in shared folders) written beside the name and put in its place, so that
// a link planted under the name is replaced rather than followed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace console {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file the
// program opens later takes its place (and messages meant for standard error land in it).
// Returns which were closed: bit N for descriptor N.
unsigned OpenClosedStandardDescriptors();

// A file the run created for its output, to be removed by RemoveEmptyOutputs while it is
// still empty: a run that a fault or SIGQUIT ends leaves no empty file behind. Holds a
// handful of paths, copied.
void RemoveIfLeftEmpty(const std::string& path);
// Async-signal-safe: removes the noted files that are empty.
void RemoveEmptyOutputs();

// Why path cannot take output later in the run, as an errno value (0: it can), found
// without creating or changing anything: a folder is EISDIR, a named pipe with no reader
// ENXIO, a missing or unwritable folder for a new file ENOENT, ENOTDIR or EACCES.
// With replacesLinks, a link at path is taken for what it is: a name to be replaced
// (ReplacingFile), whatever it leads to.
int OutputProblem(const std::string& path, bool replacesLinks = false);

// The reason for OutputProblem's or an open's errno in words, naming a named pipe with no
// reader as such.
std::string OutputReason(int errnoValue);

// Opens path for writing as a program's output (created with mode 0666 less the umask, or
// truncated), following links, without blocking: a named pipe with no reader fails at
// once with ENXIO. The descriptor is blocking and close-on-exec. -1 with errno on failure.
int OpenOutput(const std::string& path);
// Writes bytes as the whole of the output at path (OpenOutput). 0 or the errno that stopped it.
int WriteOutputFile(const std::string& path, std::string_view bytes);
// The same as a stdio stream ("w"); nullptr with errno on failure.
std::FILE* OpenOutputStream(const std::string& path);

// A file written under a new name beside path and put under path when it is done.
// Where path names a device or a named pipe (not a link to one), that is written itself.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Puts whatever was written in place (see Commit); an error then goes unreported.
  ~ReplacingFile();

  // Creates the new file (O_EXCL, mode 0666 less the umask, or an existing file's own
  // permissions), or opens the device or pipe. 0 or the errno that stopped it: EISDIR
  // for a folder at the name, EACCES for a file there that may not be written, ENXIO for a
  // named pipe with no reader.
  int Open(const std::string& path);
  int Fd() const { return fd_; }
  // A stdio stream on the file, for the caller to close before Commit; nullptr on failure.
  std::FILE* Stream() const;
  // Closes the file and renames it over the name. 0 or the errno of the close or rename.
  int Commit();

 private:
  std::string path_;
  std::string temporary_;  // empty: path_ itself is written
  int fd_ = -1;
};

}  // namespace console
