// The files comicshow writes for the user: the trace, and the pictures and the sound of a
// recorded show. Each is checked before the show starts, none waits for a named pipe's
// reader, and the recorded files are put in place whole, replacing a link at their names.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace comicshow {

// The path of the file `name` in `directory`.
std::string PathIn(const std::string& directory, std::string_view name);

// Makes the folder at path and those missing above it, as mkdir -p does: 0, or the errno
// that stopped it (ENOTDIR where the name is taken by something else than a folder).
// `made`, if given, tells whether the folder at path is new.
int MakeDirectories(const std::string& path, bool* made = nullptr);

// Gives each closed one of standard input, output and error /dev/null, so that no file the
// show opens takes its number. Returns whether standard output was closed.
bool FillClosedStandardStreams();

// Why the show could not write path when it comes to it, in words ("" when it can), found
// without creating anything. With nameOnly, a link at path counts as a name to be replaced
// (a RecordFile) rather than the file it leads to.
std::string WhyNotWritable(const std::string& path, bool nameOnly = false);

// The trace file, created or emptied; a named pipe nobody reads fails at once (ENXIO).
// nullptr with errno when it cannot be opened.
std::FILE* OpenTraceFile(const std::string& path);

// A recorded file, written as a new file in the same folder, unnamed while it is written where
// the file system allows (a run killed meanwhile leaves nothing) and under a hidden name
// elsewhere, and put at path when it is finished: linked there where the name is free, renamed
// over what has it otherwise. A device or a named pipe at path is written itself.
class RecordFile {
 public:
  // 0 or the errno that stopped it (EISDIR for a folder at path).
  int Open(const std::string& path);
  std::FILE* Stream() const { return stream_.get(); }
  // Closes the stream, removes what is at path and renames the file onto it (see the .cpp
  // for the trade): 0 or the errno of the first failure.
  int Finish();
  // One left unfinished (its writing failed) is put in place as it is, errno kept.
  ~RecordFile();

 private:
  struct Closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
  };
  std::unique_ptr<std::FILE, Closer> stream_;  // the only owner: a RecordFile is not copied
  std::string path_;
  std::string newPath_;       // the new file's name; empty when path_ itself is written
  bool unnamed_ = false;      // the new file has no name yet
  bool nameWasFree_ = false;  // nothing was at path when the file was begun
};

}  // namespace comicshow
