// The application file XXX-vnt!.app: its 41 lines, how it is written, and how a failure of
// the file ends the program.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "applyform/answers.h"
#include "console/console.h"

namespace applyform {

inline constexpr std::string_view ApplicationFileSuffix = "-vnt!.app";
inline constexpr std::string_view FileLineEnd = "\r\n";
// Every label is its name filled with blanks to this width, then ": ", so that each answer
// begins in column 22.
inline constexpr std::size_t LabelNameWidth = 19;
inline constexpr std::string_view LabelSeparator = ": ";
// Output is gathered in a buffer of this size and handed to the system when it is full and
// at the close, so a full disk shows at the check after a later line, or at the close.
inline constexpr std::size_t WriteBufferBytes = 128;

// One line of the file.
struct FileLine {
  enum class Kind {
    text,      // fixed text (possibly empty)
    labelled,  // label, then the answer
    joined,    // label, the answer, one blank, the second answer
    answer,    // the answer alone
  };
  Kind kind;
  std::string_view text;  // the fixed text, or the label's name
  Answer answer = Answer::alias;
  Answer second = Answer::alias;
};

inline constexpr std::string_view DottedRule =
    "...............................................................................";
static_assert(DottedRule.size() == 79);

constexpr FileLine FixedLine(std::string_view text) {
  return {FileLine::Kind::text, text};
}
constexpr FileLine LabelledLine(std::string_view name, Answer answer) {
  return {FileLine::Kind::labelled, name, answer};
}

inline constexpr std::array<FileLine, 41> FileLines{{
    FixedLine(DottedRule),
    FixedLine("                       Vantornet! Dedicated To The Art Scene"),
    FixedLine(DottedRule),
    FixedLine(""),
    FixedLine("GENERAL INFORMATION"),
    FixedLine(""),
    LabelledLine("Alias", Answer::alias),
    LabelledLine("Real Name", Answer::realName),
    LabelledLine("Age", Answer::age),
    LabelledLine("Voice Phone Number", Answer::voicePhoneNumber),
    LabelledLine("City", Answer::city),
    LabelledLine("State", Answer::state),
    LabelledLine("Country", Answer::country),
    LabelledLine("City/State Abbr.", Answer::cityStateAbbr),
    LabelledLine("My Current Affils", Answer::currentAffils),
    LabelledLine("Email Address", Answer::emailAddress),
    LabelledLine("Method of Contact", Answer::contactMethod),
    FixedLine(""),
    FixedLine("BBS INFORMATION"),
    FixedLine(""),
    LabelledLine("BBS Name", Answer::bbsName),
    LabelledLine("Baud Rate(s)", Answer::baudRates),
    LabelledLine("Board Number(s)", Answer::boardNumbers),
    LabelledLine("Type Of Mailer", Answer::mailerType),
    LabelledLine("up 24 hours", Answer::up24Hours),
    LabelledLine("Megs Online", Answer::megsOnline),
    LabelledLine("Number Of Users", Answer::numberOfUsers),
    LabelledLine("Length Bbs Up", Answer::lengthBbsUp),
    LabelledLine("Main Focus Of BBS", Answer::mainFocus),
    LabelledLine("BBS Affiliations 1", Answer::bbsAffils1),
    LabelledLine("BBS Affiliations 2", Answer::bbsAffils2),
    // The two lines of "other nets" share one line of the file.
    {FileLine::Kind::joined, "Other Nets", Answer::otherNets1, Answer::otherNets2},
    LabelledLine("Bbs Rating", Answer::bbsRating),
    FixedLine(""),
    FixedLine("ESSAY QUESTION"),
    FixedLine(""),
    {FileLine::Kind::answer, "", Answer::essay1},
    {FileLine::Kind::answer, "", Answer::essay2},
    {FileLine::Kind::answer, "", Answer::essay3},
    {FileLine::Kind::answer, "", Answer::essay4},
    {FileLine::Kind::answer, "", Answer::essay5},
}};

// The text of one line, without its line end.
std::string FileLineText(const FileLine& line, const ApplicationAnswers& answers);

// Where a failed check happened, as the error message names it: segment and offset.
struct CheckSite {
  std::uint16_t segment;
  std::uint16_t offset;
  friend bool operator==(const CheckSite&, const CheckSite&) = default;
};

// One fixed place per check: the create, the check after each of the 41 lines, the close.
inline constexpr std::size_t CreateCheck = 0;
constexpr std::size_t LineCheck(std::size_t lineNumber) {
  return lineNumber;
}  // 1..41
inline constexpr std::size_t CloseCheck = 42;
inline constexpr std::array<CheckSite, 43> CheckSites{{
    {0x0A3C, 0x010E}, {0x0A3C, 0x0142}, {0x0A3C, 0x015F}, {0x0A3C, 0x017C}, {0x0A3C, 0x0199},
    {0x0A3C, 0x01AB}, {0x0A3C, 0x01C8}, {0x0A3C, 0x01DA}, {0x0A3C, 0x0209}, {0x0A3C, 0x0238},
    {0x0A3C, 0x0267}, {0x0A3C, 0x0296}, {0x0A3C, 0x02C5}, {0x0A3C, 0x02F4}, {0x0A3C, 0x0323},
    {0x0A3C, 0x0352}, {0x0A3C, 0x0381}, {0x0A3C, 0x03B0}, {0x0A3C, 0x03DF}, {0x0A3C, 0x03F1},
    {0x0A3C, 0x040E}, {0x0A3C, 0x0420}, {0x0A3C, 0x044F}, {0x0A3C, 0x047E}, {0x0A3C, 0x04AD},
    {0x0A3C, 0x04DC}, {0x0A3C, 0x050B}, {0x0A3C, 0x053A}, {0x0A3C, 0x0569}, {0x0A3C, 0x0598},
    {0x0A3C, 0x05C7}, {0x0A3C, 0x05F6}, {0x0A3C, 0x0625}, {0x0A3C, 0x0670}, {0x0A3C, 0x069F},
    {0x0A3C, 0x06B1}, {0x0A3C, 0x06CE}, {0x0A3C, 0x06E0}, {0x0A3C, 0x0707}, {0x0A3C, 0x072E},
    {0x0A3C, 0x0755}, {0x0A3C, 0x077C}, {0x0A3C, 0x07AE},
}};

// Run-time error codes (DOS numbering) that a failed file operation can give.
inline constexpr int CodePathNotFound = 3;
inline constexpr int CodeTooManyOpenFiles = 4;
inline constexpr int CodeAccessDenied = 5;
inline constexpr int CodeDiskWriteError = 101;
// Any error number that the table below does not hold.
inline constexpr int CodeGeneralFailure = 31;
// A prefix that would put the file outside the current directory ("/") or cut its name
// (code 0) is refused before anything is created, as a create that found no such path.
inline constexpr int CodeRefusedName = CodePathNotFound;

inline constexpr int CodeInvalidHandle = 6;
inline constexpr int CodeNotEnoughMemory = 8;
inline constexpr int CodeDriveNotReady = 152;
inline constexpr int CodeDeviceWriteFault = 160;

struct ErrnoCode {
  int errnoValue;
  int code;
};

// The system's error numbers as the DOS codes for the same trouble. A short write is
// CodeDiskWriteError whatever the error number.
inline constexpr std::array<ErrnoCode, 23> ErrnoCodes{{
    // Denied access: a read-only file or a directory of that name, a directory that may
    // not be written, a file in use.
    {EACCES, CodeAccessDenied},
    {EPERM, CodeAccessDenied},
    {EISDIR, CodeAccessDenied},
    {EROFS, CodeAccessDenied},
    {ETXTBSY, CodeAccessDenied},
    {EBUSY, CodeAccessDenied},
    // The name leads nowhere: no such directory (the current one was removed), a name the
    // file system will not take.
    {ENOENT, CodePathNotFound},
    {ENOTDIR, CodePathNotFound},
    {ENAMETOOLONG, CodePathNotFound},
    {ELOOP, CodePathNotFound},
    {EILSEQ, CodePathNotFound},
    {EINVAL, CodePathNotFound},
    {EMFILE, CodeTooManyOpenFiles},
    {ENFILE, CodeTooManyOpenFiles},
    // No room: the disk, the quota or the largest file allowed.
    {ENOSPC, CodeDiskWriteError},
    {EDQUOT, CodeDiskWriteError},
    {EFBIG, CodeDiskWriteError},
    {EIO, CodeDeviceWriteFault},
    {EPIPE, CodeDeviceWriteFault},
    {ENXIO, CodeDriveNotReady},
    {ENODEV, CodeDriveNotReady},
    {EBADF, CodeInvalidHandle},
    {ENOMEM, CodeNotEnoughMemory},
}};

int RuntimeErrorCode(int errnoValue);

// "Runtime error NNN at SSSS:OOOO." without the line end.
std::string RuntimeErrorMessage(int code, CheckSite site);

// Writes the message and a line end at the cursor (and, in a headless run, to standard
// output), then ends the program with the code. Nothing is cleaned up. failure says what went
// wrong with the file, in words: the file's name and the system's reason ("cannot write
// ZED-vnt!.app: No space left on device"). The message on the screen stays as it is; this one
// travels with the end of the run (ProgramExit::outputFailure) to standard error, after the
// terminal is given back.
[[noreturn]] void RuntimeErrorHalt(console::Console& console, int code, CheckSite site,
                                   std::string failure);

// The file name for a prefix: the characters the prefix shows on screen, as UTF-8, then the
// suffix. None for a prefix that must be refused.
std::optional<std::string> ApplicationFileName(std::string_view prefix);

// Creates (or truncates) the file in the current directory and writes the 41 lines; any
// failure ends the program through RuntimeErrorHalt.
void WriteApplicationFile(console::Console& console, const ApplicationAnswers& answers);

}  // namespace applyform
