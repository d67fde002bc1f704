#include "console/door/door_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/door/ansi_bbs_writer.h"
#include "console/door/door_keys.h"
#include "console/door/drop_file.h"
#include "console/door/telnet.h"
#include "console/posix/posix_tty.h"

namespace console {

namespace {

// The rest of a key's sequence may come in a later packet from a caller far away; ESCDELAY
// overrides it, as for the terminal.
constexpr int DefaultEscapeDelayMs = 100;
// How long the door waits at the start for the client to say who it is (its answer to
// ESC [ c) and, under telnet, how large its window is: a client far away answers within a
// few round trips, one that never answers is kept no longer than this.
constexpr int ProbeWaitMs = 300;
// Once the session is ending, what is still to be sent gets this long, so that a caller who
// does not read holds up no board.
constexpr int FinalFlushMs = 300;
// The warning before the caller's time on the board is up.
constexpr std::int64_t WarningBeforeEndMs = 60 * 1000;

// The start of a CTerm answer to Device Attributes, "CTerm" in decimal: SyncTERM and the
// other CTerm-based BBS terminals, which show the PC's pictures of the control codes.
constexpr std::string_view CtermAttributes = "=67;84;101;114;109";

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

std::string Minutes(double minutes) {
  char text[40];
  std::snprintf(text, sizeof text, "%g minute%s", minutes, minutes == 1 ? "" : "s");
  return text;
}

class DoorDisplay final : public Display {
 public:
  DoorDisplay(int inputFd, int outputFd, bool telnet, double idleMinutes,
              std::optional<std::int64_t> secondsLeft, std::string programName)
      : programName_(std::move(programName)),
        inputFd_(inputFd),
        outputFd_(outputFd),
        outputIsSocket_(IsSocket(outputFd)),
        idleMinutes_(idleMinutes),
        idleMs_(static_cast<std::int64_t>(std::llround(idleMinutes * 60000.0))),
        escapeDelayMs_(EscapeDelayFromEnvironment(DefaultEscapeDelayMs)),
        lastKeyMs_(SteadyNowMs()) {
    if (secondsLeft) endOfTimeMs_ = lastKeyMs_ + *secondsLeft * 1000;
    if (telnet) telnet_.emplace();
    InstallSignalHandlers();
    // Line settings only where there is a line: a socket or a pipe has none.
    termios saved{};
    if (isatty(inputFd_) && tcgetattr(inputFd_, &saved) == 0) {
      savedModes_ = saved;
      EnterRawMode();
    }
    Probe();
    CheckScreenSize();
  }

  ~DoorDisplay() override { Restore(); }

  void Present(const TextScreen& screen, const CursorState& cursor) override {
    lastCursor_ = cursor;
    havePicture_ = true;
    if (Gone() || stalled_) return;
    Send(writer_.Update(screen, cursor));
  }

  std::vector<InputEvent> WaitForInput(int timeoutMs) override {
    std::vector<InputEvent> events;
    events.swap(early_);
    if (!events.empty()) return events;
    if (hungUp_) return {InputEvent::Terminate(ExitHangUp)};
    if (timedOut_) return {InputEvent::Terminate(ExitIdle)};
    const bool hasDeadline = timeoutMs >= 0;
    const std::int64_t deadlineMs = SteadyNowMs() + std::max(timeoutMs, 0);
    while (true) {
      const std::int64_t now = SteadyNowMs();
      if (decoder_.Waiting() && now - pendingSinceMs_ >= escapeDelayMs_) {
        Append(events, decoder_.Expire());
      }
      if (!events.empty()) return events;
      if (now - lastKeyMs_ >= idleMs_) {
        TellBottomLine("No key for " + Minutes(idleMinutes_) + ": " + programName_ +
                       " has ended. Goodbye!");
        return {InputEvent::Terminate(ExitIdle)};
      }
      if (endOfTimeMs_ && now >= *endOfTimeMs_) {
        TellBottomLine("Your time on the board is up: " + programName_ + " has ended. Goodbye!");
        return {InputEvent::Terminate(ExitIdle)};
      }
      if (endOfTimeMs_ && !warned_ && now >= *endOfTimeMs_ - WarningBeforeEndMs && havePicture_) {
        Warn(*endOfTimeMs_ - now);
        continue;
      }
      if (hasDeadline && now >= deadlineMs) return events;

      std::int64_t waitMs = lastKeyMs_ + idleMs_ - now;
      if (hasDeadline) waitMs = std::min(waitMs, deadlineMs - now);
      if (decoder_.Waiting()) waitMs = std::min(waitMs, pendingSinceMs_ + escapeDelayMs_ - now);
      if (endOfTimeMs_) {
        // The warning waits for a picture to stand on (not the small-window notice).
        const bool warningDue = !warned_ && havePicture_;
        waitMs = std::min(waitMs,
                          (warningDue ? *endOfTimeMs_ - WarningBeforeEndMs : *endOfTimeMs_) - now);
      }
      if (!Poll(events, waitMs)) return events;
    }
  }

  void Bell() override {
    if (!Gone() && !stalled_) Send("\a");
  }

  bool ScreenIsStandardOutput() const override { return outputFd_ == STDOUT_FILENO; }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    // From here on nothing waits long for the caller to take what is sent.
    ending_ = true;
    if (!Gone()) {
      Send(havePicture_ ? AnsiBbsWriter::Restore(lastCursor_) : std::string("\x1b[0m\x1b[?25h"));
    }
    if (savedModes_) tcsetattr(inputFd_, TCSADRAIN, &*savedModes_);
    HoldEndingSignals();  // a second request stays pending: the way out goes on
    ForEachEndingSignal(SignalPipe::Release);
    SignalPipe::Close();
  }

 private:
  bool Gone() const { return hungUp_ || timedOut_; }

  // The requests to end, and the real-time signals, whose default action ends the process
  // too but whose numbers are known only at run time.
  static void ForEachEndingSignal(void (*action)(int)) {
    for (int signalNumber : EndingSignals) action(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
      action(signalNumber);
  }

  static void Append(std::vector<InputEvent>& events, const std::vector<InputEvent>& more) {
    events.insert(events.end(), more.begin(), more.end());
  }

  void InstallSignalHandlers() {
    // As in the terminal: every request to end ends the session through its way out.
    SignalPipe::Open();
    ForEachEndingSignal(SignalPipe::Forward);
    // A write to a caller who has gone must come back as EPIPE, not end us unseen.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
  }

  void EnterRawMode() {
    const termios raw = RawModes(*savedModes_);
    tcsetattr(inputFd_, TCSANOW, &raw);
  }

  // Waits at most waitMs for a signal or the caller's bytes and takes them into events.
  // False when the wait is over: a request to end came, or the caller has gone.
  bool Poll(std::vector<InputEvent>& events, std::int64_t waitMs) {
    waitMs = std::clamp<std::int64_t>(waitMs, 0, 24 * 3600 * 1000);
    pollfd fds[2] = {{SignalPipe::ReadFd(), POLLIN, 0}, {inputFd_, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(waitMs));
    if (ready < 0 && errno != EINTR) {
      hungUp_ = true;
      events.push_back(InputEvent::Terminate(ExitHangUp));
      return false;
    }
    if (ready <= 0) return true;
    if ((fds[0].revents & POLLIN) && TakeSignals(events)) return false;
    if (fds[1].revents != 0 && !ReadInput(events)) {
      // The caller is gone: keys of the same read are of no use to anyone now.
      events = {InputEvent::Terminate(ExitHangUp)};
      return false;
    }
    return true;
  }

  // The signals that came, each as a request to end with 128 + N; true when there were any.
  bool TakeSignals(std::vector<InputEvent>& events) {
    unsigned char numbers[16];
    const ssize_t count = read(SignalPipe::ReadFd(), numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i) {
      if (numbers[i] == SIGHUP) hungUp_ = true;
      events.push_back(InputEvent::Terminate(128 + numbers[i]));
    }
    if (count > 0) ending_ = true;
    return count > 0;
  }

  // False when the caller has hung up.
  bool ReadInput(std::vector<InputEvent>& events) {
    char bytes[1024];
    const ssize_t count = read(inputFd_, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) {
      // End of file, ECONNRESET, or EIO from a terminal line that dropped.
      hungUp_ = true;
      return false;
    }
    std::string data(bytes, static_cast<std::size_t>(count));
    if (telnet_) {
      std::string replies;
      data = telnet_->Receive(data, replies);
      if (!replies.empty() && !Send(replies, false)) return false;
    }
    if (data.empty()) return true;  // only telnet talk: not a key
    const std::int64_t now = SteadyNowMs();
    const std::size_t before = events.size();
    Append(events, decoder_.Feed(data));
    if (decoder_.Waiting()) pendingSinceMs_ = now;
    // Only a key keeps the caller on the line: not the NUL some clients send to stay
    // connected, nor the answer to a query.
    if (events.size() > before || decoder_.Waiting()) lastKeyMs_ = now;
    return true;
  }

  // Asks the client who it is and, under telnet, how large its window is, and waits a
  // little for the answers. Keys typed meanwhile are kept for the program.
  void Probe() {
    std::string ask = telnet_ ? telnet_->Offer() : std::string();
    ask += "\x1b[c";
    if (!Send(ask, false)) return;
    const std::int64_t giveUpMs = SteadyNowMs() + ProbeWaitMs;
    auto answered = [&] {
      return decoder_.DeviceAttributes() && (!telnet_ || telnet_->WindowSizeSettled());
    };
    while (!answered() && !Gone() && !ending_) {
      const std::int64_t now = SteadyNowMs();
      if (now >= giveUpMs || !Poll(early_, giveUpMs - now)) break;
    }
    const std::optional<std::string>& attributes = decoder_.DeviceAttributes();
    writer_.UseRawControlGlyphs(attributes && attributes->starts_with(CtermAttributes));
  }

  // A caller whose window is smaller than the screen is told so once, in plain words, and
  // the picture waits for a key. Without a size (no NAWS, no terminal line) 80x25 is taken.
  void CheckScreenSize() {
    int columns = telnet_ ? telnet_->WindowColumns() : 0;
    int rows = telnet_ ? telnet_->WindowRows() : 0;
    winsize size{};
    if (!telnet_ && isatty(outputFd_) && ioctl(outputFd_, TIOCGWINSZ, &size) == 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
    if (columns <= 0 || rows <= 0 || (columns >= ScreenColumns && rows >= ScreenRows)) return;
    if (Gone() || ending_) return;
    // Keys typed before the notice are not the answer to it; requests to end are kept.
    std::erase_if(early_,
                  [](const InputEvent& event) { return event.kind == InputEvent::Kind::Key; });
    if (!early_.empty()) return;
    const std::string size80x25 = std::to_string(columns) + "x" + std::to_string(rows);
    Send("\x1b[0m\x1b[2J\x1b[HYour window is " + size80x25 + ": " + programName_ +
         " needs 80 columns by 25 rows.\r\n"
         "Please set your terminal to 80x25 (in PuTTY: Window, Rows 25), then press a key.");
    std::vector<InputEvent> events;
    while (events.empty()) events = WaitForInput(-1);
    std::erase_if(events,
                  [](const InputEvent& event) { return event.kind == InputEvent::Kind::Key; });
    early_ = std::move(events);
  }

  // Writes all of bytes (IAC doubled under telnet unless escape is false); false when the
  // caller has gone or a request to end came while the caller took nothing. A caller who
  // takes nothing for the whole idle time has gone too.
  bool Send(std::string_view bytes, bool escape = true) {
    if (hungUp_) return false;
    std::string escaped;
    if (telnet_ && escape) {
      escaped = TelnetCodec::Escape(bytes);
      bytes = escaped;
    }
    const std::int64_t startMs = SteadyNowMs();
    while (!bytes.empty()) {
      const std::int64_t giveUpMs = startMs + (ending_ ? FinalFlushMs : idleMs_);
      // On a socket the write never blocks and never raises SIGPIPE; the descriptor's own
      // flags, which the board shares, stay as they are. A pipe or a line that has room
      // (poll says so) takes PIPE_BUF bytes without blocking.
      if (!outputIsSocket_ && !WaitUntilWritable(giveUpMs)) return false;
      const ssize_t written =
          outputIsSocket_
              ? send(outputFd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
              : write(outputFd_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitUntilWritable(giveUpMs)) return false;
        continue;
      }
      hungUp_ = true;  // EPIPE, ECONNRESET, EIO: nobody left to show it to
      return false;
    }
    return true;
  }

  // Waits for room on the caller's connection; a request to end cuts the wait short. False
  // when the caller took nothing in time (gone) or a request to end came (stalled: nothing
  // more is drawn).
  bool WaitUntilWritable(std::int64_t giveUpMs) {
    while (true) {
      const std::int64_t now = SteadyNowMs();
      if (now >= giveUpMs) {
        if (ending_) {
          stalled_ = true;
        } else {
          hungUp_ = true;
        }
        return false;
      }
      pollfd fds[2] = {{outputFd_, POLLOUT, 0}, {SignalPipe::ReadFd(), POLLIN, 0}};
      const int ready = poll(fds, ending_ ? 1 : 2,
                             static_cast<int>(std::min<std::int64_t>(giveUpMs - now, 1000)));
      if (ready < 0 && errno != EINTR) {
        hungUp_ = true;
        return false;
      }
      if (ready <= 0) continue;
      if (!ending_ && (fds[1].revents & POLLIN) && TakeSignals(early_)) {
        stalled_ = true;
        return false;
      }
      if (fds[0].revents & (POLLERR | POLLHUP)) {
        hungUp_ = true;
        return false;
      }
      if (fds[0].revents & POLLOUT) return true;
    }
  }

  // One line on the bottom row, in plain colours, the cursor after it; the session is over.
  void TellBottomLine(const std::string& text) {
    if (!stalled_) Send("\x1b[0m\x1b[25;1H\x1b[K" + text + "\x1b[?25h");
    timedOut_ = true;
  }

  // A line on the bottom row saying the end is near; the picture's row comes back with the
  // next update, and the cursor goes back where the program has it.
  void Warn(std::int64_t leftMs) {
    warned_ = true;
    const std::int64_t minutes = std::max<std::int64_t>(1, (leftMs + 59999) / 60000);
    std::string line = "\x1b[0m\x1b[25;1H\x1b[K" +
                       (leftMs > 60000 ? Minutes(static_cast<double>(minutes))
                                       : std::string("Less than a minute")) +
                       " left on the board: " + programName_ + " ends when your time is up.";
    if (lastCursor_.Visible()) {
      line += "\x1b[" + std::to_string(lastCursor_.row) + ";" + std::to_string(lastCursor_.column) +
              "H";
    }
    writer_.ForgetRow(ScreenRows);
    if (!stalled_) Send(line);
  }

  std::string programName_;
  int inputFd_;
  int outputFd_;
  bool outputIsSocket_;
  double idleMinutes_;
  std::int64_t idleMs_;
  int escapeDelayMs_;
  std::int64_t lastKeyMs_;
  std::int64_t pendingSinceMs_ = 0;
  std::optional<std::int64_t> endOfTimeMs_;
  std::optional<TelnetCodec> telnet_;
  std::optional<termios> savedModes_;
  AnsiBbsWriter writer_;
  DoorKeyDecoder decoder_;
  // What came before the program asked: keys during the probe, requests to end during a
  // write.
  std::vector<InputEvent> early_;
  CursorState lastCursor_{};
  bool havePicture_ = false;
  bool hungUp_ = false;
  bool timedOut_ = false;
  bool warned_ = false;
  bool ending_ = false;   // a request to end came, or the way out has begun
  bool stalled_ = false;  // a write was cut short by the end: nothing more is drawn
  bool restored_ = false;
};

bool DescriptorOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// Plain text to a caller whose terminal has no ANSI: not one escape code.
void TellAsciiCaller(int fd, const std::string& programName) {
  const std::string text = "\r\nSorry: " + programName +
                           " needs a terminal with ANSI graphics (ANSI-BBS, code page 437).\r\n"
                           "Set your terminal type on this board to ANSI and call again.\r\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = IsSocket(fd) ? send(fd, rest.data(), rest.size(), MSG_NOSIGNAL)
                                         : write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::unique_ptr<Display> OpenDoorDisplay(const DoorOptions& options, std::string& error) {
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  bool telnet = options.telnet;
  std::optional<DropFile> drop;
  if (options.dropFilePath) {
    drop = ReadDropFile(*options.dropFilePath, error);
    if (!drop) return nullptr;
    if (drop->commType != DropFile::CommType::Local) {
      const std::string handle = "the drop file's handle " + std::to_string(drop->handle);
      if (!DescriptorOpen(drop->handle)) {
        error = handle + " is not an open descriptor of this process";
        return nullptr;
      }
      // Comm type 2 is a TCP socket; anything else there (a log file the board has open)
      // must not receive the caller's screen.
      if (drop->commType == DropFile::CommType::Telnet && !IsSocket(drop->handle)) {
        error = handle + " is not a socket, as comm type 2 (telnet) needs";
        return nullptr;
      }
      inputFd = outputFd = drop->handle;
    }
    // A telnet board hands over its raw TCP socket: telnet commands still come on it.
    if (drop->commType == DropFile::CommType::Telnet) telnet = true;
  }
  if (!DescriptorOpen(inputFd) || !DescriptorOpen(outputFd)) {
    error = "no connection on standard input and output";
    return nullptr;
  }
  if (drop && drop->asciiOnly) {
    TellAsciiCaller(outputFd, options.programName);
    error = "the drop file says the caller's terminal has no ANSI; the caller was told so";
    return nullptr;
  }
  return std::make_unique<DoorDisplay>(inputFd, outputFd, telnet, options.idleMinutes,
                                       drop ? drop->secondsLeft : std::nullopt,
                                       options.programName);
}

}  // namespace console
