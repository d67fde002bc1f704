#include "applyform/application_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "console/cp437.h"
#include "console/posix/output_file.h"

namespace applyform {

namespace {

// The file as the system holds it, with a buffer in front of it. A failed transfer is
// remembered as a code until the next check looks at it.
class BufferedFile {
 public:
  explicit BufferedFile(console::ReplacingFile& file) : file_(file) {}
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  void Write(std::string_view bytes) {
    for (char byte : bytes) {
      buffer_[used_++] = byte;
      if (used_ == buffer_.size()) Flush();
    }
  }

  // The code of the first failure since the last check, 0 if none.
  int TakeError() { return std::exchange(error_, 0); }
  // That failure in words, for a file of this name.
  std::string Reason(const std::string& name) const {
    return failedTo_ + " " + name + ": " + cause_;
  }

  // Hands the rest of the buffer over, closes and puts the file under its name; the error
  // of either is kept.
  void Close() {
    Flush();
    if (const int error = file_.Commit(); error != 0 && error_ == 0) {
      Fail(RuntimeErrorCode(error), "cannot close", error);
    }
  }

 private:
  void Flush() {
    const std::size_t count = std::exchange(used_, 0);
    // After a failure nothing more reaches the file until the check has ended the program.
    if (error_ != 0 || count == 0) return;
    ssize_t written;
    do {
      written = ::write(file_.Fd(), buffer_.data(), count);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
      Fail(RuntimeErrorCode(errno), "cannot write", errno);
    } else if (static_cast<std::size_t>(written) < count) {
      // A full disk takes part of the buffer and no more.
      Fail(CodeDiskWriteError, "cannot write", 0);
    }
  }

  void Fail(int code, const char* failedTo, int errnoValue) {
    error_ = code;
    failedTo_ = failedTo;
    cause_ = errnoValue != 0 ? std::strerror(errnoValue)
                             : "the file system took only part of a write (no room left?)";
  }

  console::ReplacingFile& file_;
  std::array<char, WriteBufferBytes> buffer_{};
  std::size_t used_ = 0;
  int error_ = 0;
  std::string failedTo_;
  std::string cause_;
};

void Check(console::Console& console, BufferedFile& file, std::size_t site,
           const std::string& name) {
  if (const int code = file.TakeError(); code != 0) {
    RuntimeErrorHalt(console, code, CheckSites[site], file.Reason(name));
  }
}

}  // namespace

std::string FileLineText(const FileLine& line, const ApplicationAnswers& answers) {
  auto label = [&] {
    std::string text(line.text);
    text.resize(LabelNameWidth, ' ');
    text += LabelSeparator;
    return text;
  };
  switch (line.kind) {
    case FileLine::Kind::text:
      return std::string(line.text);
    case FileLine::Kind::labelled:
      return label() + answers[line.answer];
    case FileLine::Kind::joined:
      // The joining blank stays even when either line, or both, are empty.
      return label() + answers[line.answer] + ' ' + answers[line.second];
    case FileLine::Kind::answer:
      return answers[line.answer];
  }
  return {};
}

int RuntimeErrorCode(int errnoValue) {
  for (const ErrnoCode& entry : ErrnoCodes) {
    if (entry.errnoValue == errnoValue) return entry.code;
  }
  return CodeGeneralFailure;
}

std::string RuntimeErrorMessage(int code, CheckSite site) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code, site.segment,
                site.offset);
  return text;
}

void RuntimeErrorHalt(console::Console& console, int code, CheckSite site, std::string failure) {
  const std::string message = RuntimeErrorMessage(code, site);
  // The message lands at the cursor, over the essay page, so the terminal shows it; the halt
  // carries it on for standard output where that is not the screen.
  console.WriteText(message);
  console.WriteLineEnd();
  console.HaltProgram(code, message + std::string(FileLineEnd), std::move(failure));
}

std::optional<std::string> ApplicationFileName(std::string_view prefix) {
  // The name never leaves the current directory and is never cut short.
  if (prefix.find('/') != std::string_view::npos) return std::nullopt;
  if (prefix.find('\0') != std::string_view::npos) return std::nullopt;
  // Each byte names the file by the glyph it shows: printable ASCII stays itself, the rest
  // (control codes and 128-255) become the characters the sysop saw in the field.
  return console::Cp437ToUtf8(prefix) + std::string(ApplicationFileSuffix);
}

void WriteApplicationFile(console::Console& console, const ApplicationAnswers& answers) {
  const std::string& prefix = answers[Answer::filePrefix];
  const std::optional<std::string> name = ApplicationFileName(prefix);
  if (!name) {
    RuntimeErrorHalt(
        console, CodeRefusedName, CheckSites[CreateCheck],
        "the prefix \"" + console::EscapedForMessage(prefix) +
            "\" would name a file outside the current directory or cut its name short");
  }

  // Written beside the name and put in its place, so that a link planted under the name
  // (in a shared folder) is replaced, not followed. A halt at a failed check leaves what was
  // written under the name all the same: the file's destructor puts it there.
  console::ReplacingFile replacing;
  if (const int openErrno = replacing.Open(*name); openErrno != 0) {
    RuntimeErrorHalt(console, RuntimeErrorCode(openErrno), CheckSites[CreateCheck],
                     "cannot create " + *name + ": " + console::OutputReason(openErrno));
  }
  BufferedFile file(replacing);

  for (std::size_t index = 0; index < FileLines.size(); ++index) {
    file.Write(FileLineText(FileLines[index], answers));
    file.Write(FileLineEnd);
    Check(console, file, LineCheck(index + 1), *name);
  }
  file.Close();
  Check(console, file, CloseCheck, *name);
}

}  // namespace applyform
