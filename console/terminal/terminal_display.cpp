#include "console/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "console/ansi/ansi_writer.h"
#include "console/posix/output_file.h"
#include "console/posix/posix_tty.h"
#include "console/terminal/terminal_keys.h"

namespace console {

namespace {

// Long enough for the rest of a key's sequence to follow its ESC over a slow link, short
// enough that a lone Escape still feels immediate. ESCDELAY overrides it, as in ncurses.
constexpr int DefaultEscapeDelayMs = 25;

int EscapeDelayMs() {
  static const int delayMs = EscapeDelayFromEnvironment(DefaultEscapeDelayMs);
  return delayMs;
}

// What terminfo says about the terminal (filled in at the end of this file, where the
// terminfo header's capability macros can do no harm).
struct TerminalDescription {
  bool known = false;           // TERM names an entry in the terminfo database
  bool addressesCursor = true;  // has cursor_address
  int colors = -1;
  // What else it can do; nothing is assumed of a terminal terminfo does not know.
  TerminalFeatures features{false, false, false, false, false};
  std::vector<TerminalKeyString> keys;
};
TerminalDescription DescribeTerminal();

// What a fatal signal's handler needs to give the user the terminal back; prepared before
// the handlers are installed, read only by async-signal-safe calls.
struct CrashRestore {
  volatile std::sig_atomic_t active = 0;
  termios saved{};
  // Colours reset, the cursor shown where the program last had it; rewritten at each
  // picture, with the length cleared meanwhile so a handler never sends half of it.
  char bytes[48] = {};
  volatile std::sig_atomic_t length = 0;
};
CrashRestore crashRestore;
// Where the cursor should go is not known: a fresh line, so the prompt does not land mid-row.
constexpr char PlainRestoreBytes[] = "\x1b[0m\x1b[?25h\r\n";

// What happens to each signal whose default action would end the process (the rest keep
// theirs):
// - A request to end (SIGTERM, SIGHUP, the user and timer signals, SIGXCPU, the real-time
//   signals ...) comes through the pipe and ends the run by the program's own way out: the
//   terminal restored, exit code 128 + N.
// - SIGINT is Ctrl-Break; SIGWINCH, SIGTSTP and SIGCONT are a resize and a suspend.
// - A fault of the program itself, and SIGQUIT, which asks for a core dump, cannot go on to
//   that way out: the handler restores the terminal with bytes prepared beforehand and lets
//   the signal take its default action.
// - The write faults SIGPIPE and SIGXFSZ are ignored by the program (see main), so that the
//   write that met them fails with EPIPE or EFBIG where its result is checked.
constexpr std::array<int, 3> JobControlSignals{SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array<int, 8> FatalSignals{SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                          SIGABRT, SIGTRAP, SIGSYS, SIGQUIT};

// The forwarded signals: the requests to end (SIGINT among them), the job-control ones and
// the real-time ones, whose numbers are known only at run time.
template <typename Action>
void ForEachForwardedSignal(Action action) {
  for (int signalNumber : EndingSignals) action(signalNumber);
  for (int signalNumber : JobControlSignals) action(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) action(signalNumber);
}

void OnFatalSignal(int signalNumber) {
  if (crashRestore.active) {
    const std::size_t length = static_cast<std::size_t>(crashRestore.length);
    [[maybe_unused]] const ssize_t written =
        length > 0 ? write(STDOUT_FILENO, crashRestore.bytes, length)
                   : write(STDOUT_FILENO, PlainRestoreBytes, sizeof PlainRestoreBytes - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &crashRestore.saved);
  }
  RemoveEmptyOutputs();
  // SA_RESETHAND put the default action back: the signal ends the process as it would have.
  raise(signalNumber);
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal has gone: nothing left to show it to
    }
  }
}

struct TerminalSize {
  int columns = ScreenColumns;
  int rows = ScreenRows;
};

TerminalSize QuerySize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {};  // a terminal that does not say is taken to be big enough
  }
  return {size.ws_col, size.ws_row};
}

ColorMode ChooseColorMode(const TerminalDescription& description) {
  if (const char* colorTerm = std::getenv("COLORTERM")) {
    const std::string_view value = colorTerm;
    if (value == "truecolor" || value == "24bit") return ColorMode::Direct;
  }
  if (description.colors >= 256) return ColorMode::Indexed256;
  // An unknown terminal is most likely a modern emulator under an odd TERM.
  if (description.colors >= 16 || !description.known) return ColorMode::Ansi16;
  return ColorMode::Ansi8;
}

class TerminalDisplay;
TerminalDisplay* activeDisplay = nullptr;

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(std::string_view programName, const termios& saved,
                  TerminalDescription description)
      : programName_(programName),
        saved_(saved),
        keys_(std::move(description.keys)),
        writer_(ChooseColorMode(description), description.features) {
    EnterRawMode();
    InstallSignalHandlers();
    activeDisplay = this;
    static const bool registered = std::atexit([] {
                                     if (activeDisplay != nullptr) activeDisplay->Restore();
                                   }) == 0;
    (void)registered;
    FollowSize();
  }

  ~TerminalDisplay() override { Restore(); }

  void Present(const TextScreen& screen, const CursorState& cursor) override {
    lastScreen_ = screen;
    lastCursor_ = cursor;
    havePicture_ = true;
    if (restored_ || tooSmall_) return;
    WriteAll(writer_.Update(screen, cursor));
    PrepareCrashRestore();
  }

  std::vector<InputEvent> WaitForInput(int timeoutMs) override {
    std::vector<InputEvent> events;
    if (restored_) return events;
    const bool hasDeadline = timeoutMs >= 0;
    const std::int64_t deadlineMs = SteadyNowMs() + std::max(timeoutMs, 0);
    while (true) {
      Decode(events);
      const bool urgent = std::any_of(events.begin(), events.end(), [](const InputEvent& e) {
        return e.kind != InputEvent::Kind::Key;
      });
      // While the terminal is too small the program waits; keys typed meanwhile are kept.
      if (urgent || (!events.empty() && !tooSmall_)) return events;

      const std::int64_t now = SteadyNowMs();
      int waitMs = -1;
      if (hasDeadline && !tooSmall_) {
        waitMs = static_cast<int>(std::max<std::int64_t>(0, deadlineMs - now));
      }
      if (!pending_.empty()) {
        const int escapeMs =
            static_cast<int>(std::max<std::int64_t>(0, pendingSinceMs_ + EscapeDelayMs() - now));
        waitMs = waitMs < 0 ? escapeMs : std::min(waitMs, escapeMs);
      }

      pollfd fds[2] = {{SignalPipe::ReadFd(), POLLIN, 0},
                       {inputClosed_ ? -1 : STDIN_FILENO, POLLIN, 0}};
      const int ready = poll(fds, 2, waitMs);
      if (ready < 0 && errno != EINTR) return events;
      if (ready > 0 && (fds[0].revents & POLLIN)) TakeSignals(events);
      if (ready > 0 && fds[1].revents != 0) ReadInput(events);
      if (hasDeadline && !tooSmall_ && SteadyNowMs() >= deadlineMs) {
        // Time is up; an unfinished sequence stays for the next call to finish.
        Decode(events);
        return events;
      }
    }
  }

  void Bell() override {
    if (!restored_) WriteAll("\a");
  }

  void NoteOwnEnd() override { ownEnd_ = true; }
  bool ScreenIsStandardOutput() const override { return true; }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    crashRestore.active = 0;
    if (activeDisplay == this) activeDisplay = nullptr;
    WriteAll(RestoreBytes(ownEnd_));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
    // With their default actions back, a second signal would end the process before the
    // trace and screenshot are written: from now on they stay pending instead.
    HoldEndingSignals();
    ForEachForwardedSignal(SignalPipe::Release);
    for (int signalNumber : FatalSignals) SignalPipe::Release(signalNumber);
    SignalPipe::Close();
  }

 private:
  void EnterRawMode() {
    const termios raw = RawModes(saved_);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  void InstallSignalHandlers() {
    SignalPipe::Open();
    ForEachForwardedSignal(SignalPipe::Forward);

    crashRestore.saved = saved_;
    crashRestore.active = 1;
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    fatal.sa_flags = SA_RESETHAND;
    sigemptyset(&fatal.sa_mask);
    for (int signalNumber : FatalSignals) sigaction(signalNumber, &fatal, nullptr);
  }

  // Bytes that give the terminal back: the cursor where the program put it after its own
  // end, otherwise on a fresh line below the last row the picture uses (the terminal
  // scrolls when that is its bottom row).
  std::string RestoreBytes(bool atProgramCursor) const {
    if (tooSmall_ || !havePicture_) return PlainRestoreBytes;
    if (atProgramCursor) return writer_.Restore(lastCursor_);
    const int lastRow = LastUsedRow(lastScreen_);
    if (lastRow == 0) return writer_.Restore({1, 1, CursorShapeShown});
    return writer_.Restore({1, lastRow, CursorShapeShown}) + "\r\n";
  }

  void PrepareCrashRestore() {
    std::string bytes = RestoreBytes(false);
    if (bytes == preparedBytes_) return;
    crashRestore.length = 0;
    if (bytes.size() > sizeof crashRestore.bytes) return;
    std::memcpy(crashRestore.bytes, bytes.data(), bytes.size());
    crashRestore.length = static_cast<std::sig_atomic_t>(bytes.size());
    preparedBytes_ = std::move(bytes);
  }

  // Shows the picture, or while the terminal is too small for it a note saying so.
  void FollowSize() {
    const TerminalSize size = QuerySize();
    const bool small = size.columns < ScreenColumns || size.rows < ScreenRows;
    writer_.SetTerminalSize(size.columns, size.rows);
    writer_.Invalidate();
    if (small) {
      tooSmall_ = true;
      crashRestore.length = 0;
      preparedBytes_.clear();
      std::string note = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
      note += "This terminal is " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
              ".\r\n";
      note += programName_ + " needs 80x25\r\n(80 columns, 25 rows).\r\n";
      note += "Enlarge it to go on.";
      WriteAll(note);
      return;
    }
    tooSmall_ = false;
    if (!havePicture_) return;
    WriteAll(writer_.Update(lastScreen_, lastCursor_));
    PrepareCrashRestore();
  }

  void TakeSignals(std::vector<InputEvent>& events) {
    unsigned char numbers[64];
    ssize_t count;
    while ((count = read(SignalPipe::ReadFd(), numbers, sizeof numbers)) > 0) {
      for (ssize_t i = 0; i < count; ++i) {
        switch (const int signalNumber = numbers[i]) {
          case SIGINT:
            events.push_back(InputEvent::CtrlBreak());
            break;
          case SIGWINCH:
            FollowSize();
            break;
          case SIGTSTP:
            Suspend();
            break;
          case SIGCONT:
            // Back from a stop we could not see coming (SIGSTOP): the shell has had the
            // terminal meanwhile. After our own suspend this is done already.
            if (!std::exchange(resumedFromSuspend_, false)) {
              EnterRawMode();
              FollowSize();
            }
            break;
          default:
            events.push_back(InputEvent::Terminate(128 + signalNumber));
            break;
        }
      }
    }
  }

  // Gives the terminal back to the shell as at the end, stops, and takes it again when
  // continued.
  void Suspend() {
    // The shell writes its job report while we are stopped: below the picture.
    WriteAll(RestoreBytes(false));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    struct sigaction ours {};
    sigaction(SIGTSTP, &defaultAction, &ours);
    // The whole job stops, as with the terminal's own suspend character: under a parent
    // that waits for it (make, sh -c) the shell sees the job stopped and takes the terminal
    // back; stopping this process alone would leave the parent waiting and the shell with it.
    // The signal to this process is taken before kill returns: it stops here until SIGCONT.
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    resumedFromSuspend_ = true;
    EnterRawMode();
    FollowSize();
  }

  void ReadInput(std::vector<InputEvent>& events) {
    char bytes[512];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
      pending_.append(bytes, static_cast<std::size_t>(count));
      pendingSinceMs_ = SteadyNowMs();
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal hung up without a SIGHUP reaching us.
      inputClosed_ = true;
      events.push_back(InputEvent::Terminate(128 + SIGHUP));
    }
  }

  void Decode(std::vector<InputEvent>& events) {
    while (!pending_.empty()) {
      const bool waitedEnough = SteadyNowMs() - pendingSinceMs_ >= EscapeDelayMs();
      KeyDecodeResult result = DecodeTerminalKeys(pending_, waitedEnough, keys_);
      events.insert(events.end(), result.events.begin(), result.events.end());
      pending_.erase(0, result.consumed);
      // A character that no PC key types is not lost without a sign: the bell rings.
      if (result.unmapped > 0) Bell();
      if (!result.suspend) return;
      // With the line discipline's signals off, a typed Ctrl-Z is ours to act on.
      Suspend();
    }
  }

  std::string programName_;
  termios saved_;
  std::vector<TerminalKeyString> keys_;
  AnsiWriter writer_;
  TextScreen lastScreen_{};
  CursorState lastCursor_{};
  std::string preparedBytes_;  // what crashRestore holds
  bool ownEnd_ = false;
  bool havePicture_ = false;
  bool tooSmall_ = false;
  bool restored_ = false;
  bool inputClosed_ = false;
  bool resumedFromSuspend_ = false;
  std::string pending_;
  std::int64_t pendingSinceMs_ = 0;
};

}  // namespace

std::unique_ptr<Display> OpenTerminalDisplay(std::string_view programName, std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "no terminal on standard input and output; use --headless to run without one";
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  TerminalDescription description = DescribeTerminal();
  if (!description.addressesCursor) {
    const char* term = std::getenv("TERM");
    error = std::string("the terminal (TERM=") + (term ? term : "") +
            ") cannot place the cursor; use --headless to run without one";
    return nullptr;
  }
  return std::make_unique<TerminalDisplay>(programName, saved, std::move(description));
}

}  // namespace console

// The terminfo header defines its capability names as macros; it comes last so that they
// reach nothing above.
#include <curses.h>
#include <term.h>

namespace console {
namespace {

struct KeyCapability {
  const char* name;
  std::string_view key;
};

constexpr std::array<KeyCapability, 22> KeyCapabilities{{
    {"kcuu1", "Up"}, {"kcud1", "Down"}, {"kcub1", "Left"}, {"kcuf1", "Right"},  {"khome", "Home"},
    {"kend", "End"}, {"kpp", "PgUp"},   {"knp", "PgDn"},   {"kich1", "Insert"}, {"kdch1", "Delete"},
    {"kf1", "F1"},   {"kf2", "F2"},     {"kf3", "F3"},     {"kf4", "F4"},       {"kf5", "F5"},
    {"kf6", "F6"},   {"kf7", "F7"},     {"kf8", "F8"},     {"kf9", "F9"},       {"kf10", "F10"},
    {"kf11", "F11"}, {"kf12", "F12"},
}};

TerminalDescription DescribeTerminal() {
  TerminalDescription description;
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    // No entry: a missing TERM or a hardcopy/dumb terminal cannot show the screen; an
    // unknown name is taken for an ECMA-48 terminal.
    const char* term = std::getenv("TERM");
    description.addressesCursor =
        term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
    return description;
  }
  description.known = true;
  const char* cup = tigetstr("cup");
  description.addressesCursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  description.colors = tigetnum("colors");
  auto has = [](const char* name) {
    const char* bytes = tigetstr(name);
    return bytes != nullptr && bytes != reinterpret_cast<char*>(-1);
  };
  description.features = {tigetflag("bce") > 0, has("ech"), has("csr"), has("indn") && has("rin"),
                          has("dl") && has("il")};
  for (const KeyCapability& capability : KeyCapabilities) {
    const char* bytes = tigetstr(capability.name);
    if (bytes == nullptr || bytes == reinterpret_cast<char*>(-1) || bytes[0] != '\x1b') continue;
    description.keys.push_back({bytes, ExtendedKey(ScanCodeOf(capability.key))});
  }
  del_curterm(cur_term);
  return description;
}

}  // namespace
}  // namespace console
