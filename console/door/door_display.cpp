#include "console/door/door_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

std::string IdleLine(double minutes) {
  char text[80];
  std::snprintf(text, sizeof text, "No key for %g minute%s: applyform has ended. Goodbye!", minutes,
                minutes == 1 ? "" : "s");
  return text;
}

class DoorDisplay final : public Display {
 public:
  DoorDisplay(int inputFd, int outputFd, bool telnet, double idleMinutes)
      : inputFd_(inputFd),
        outputFd_(outputFd),
        outputIsSocket_(IsSocket(outputFd)),
        idleMinutes_(idleMinutes),
        idleMs_(static_cast<std::int64_t>(std::llround(idleMinutes * 60000.0))),
        escapeDelayMs_(EscapeDelayFromEnvironment(DefaultEscapeDelayMs)),
        lastKeyMs_(SteadyNowMs()) {
    if (telnet) telnet_.emplace();
    InstallSignalHandlers();
    // Line settings only where there is a line: a socket or a pipe has none.
    termios saved{};
    if (isatty(inputFd_) && tcgetattr(inputFd_, &saved) == 0) {
      savedModes_ = saved;
      EnterRawMode();
    }
    if (telnet_) Send(telnet_->Offer(), false);
  }

  ~DoorDisplay() override { Restore(); }

  void Present(const TextScreen& screen, const CursorState& cursor) override {
    lastCursor_ = cursor;
    havePicture_ = true;
    if (Gone()) return;
    Send(writer_.Update(screen, cursor));
  }

  std::vector<InputEvent> WaitForInput(int timeoutMs) override {
    std::vector<InputEvent> events;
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
        TellIdle();
        return {InputEvent::Terminate(ExitIdle)};
      }
      if (hasDeadline && now >= deadlineMs) return events;

      std::int64_t waitMs = lastKeyMs_ + idleMs_ - now;
      if (hasDeadline) waitMs = std::min(waitMs, deadlineMs - now);
      if (decoder_.Waiting()) waitMs = std::min(waitMs, pendingSinceMs_ + escapeDelayMs_ - now);
      waitMs = std::clamp<std::int64_t>(waitMs, 0, 24 * 3600 * 1000);

      pollfd fds[2] = {{SignalPipe::ReadFd(), POLLIN, 0}, {inputFd_, POLLIN, 0}};
      const int ready = poll(fds, 2, static_cast<int>(waitMs));
      if (ready < 0 && errno != EINTR) {
        hungUp_ = true;
        return {InputEvent::Terminate(ExitHangUp)};
      }
      if (ready <= 0) continue;
      if (fds[0].revents & POLLIN) {
        unsigned char numbers[16];
        const ssize_t count = read(SignalPipe::ReadFd(), numbers, sizeof numbers);
        for (ssize_t i = 0; i < count; ++i) {
          if (numbers[i] == SIGHUP) hungUp_ = true;
          events.push_back(InputEvent::Terminate(128 + numbers[i]));
        }
        if (!events.empty()) return events;
      }
      if (fds[1].revents != 0 && !ReadInput(events)) {
        // The caller is gone: keys of the same read are of no use to anyone now.
        return {InputEvent::Terminate(ExitHangUp)};
      }
    }
  }

  void Bell() override {
    if (!Gone()) Send("\a");
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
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
    lastKeyMs_ = now;
    Append(events, decoder_.Feed(data));
    if (decoder_.Waiting()) pendingSinceMs_ = now;
    return true;
  }

  // Writes all of bytes (IAC doubled under telnet unless escape is false); false when the
  // caller has gone. A caller who takes nothing for the whole idle time has gone too.
  bool Send(std::string_view bytes, bool escape = true) {
    if (hungUp_) return false;
    std::string escaped;
    if (telnet_ && escape) {
      escaped = TelnetCodec::Escape(bytes);
      bytes = escaped;
    }
    const std::int64_t giveUpMs = SteadyNowMs() + idleMs_;
    while (!bytes.empty()) {
      // On a socket the write never blocks and never raises SIGPIPE; the descriptor's own
      // flags, which the board shares, stay as they are.
      const ssize_t written =
          outputIsSocket_ ? send(outputFd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                          : write(outputFd_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && SteadyNowMs() < giveUpMs) {
        pollfd out{outputFd_, POLLOUT, 0};
        poll(&out, 1, 1000);
        continue;
      }
      hungUp_ = true;  // EPIPE, ECONNRESET, EIO: nobody left to show it to
      return false;
    }
    return true;
  }

  // One line on the bottom row, in plain colours, the cursor after it.
  void TellIdle() {
    Send("\x1b[0m\x1b[25;1H\x1b[K" + IdleLine(idleMinutes_) + "\x1b[?25h");
    timedOut_ = true;
  }

  int inputFd_;
  int outputFd_;
  bool outputIsSocket_;
  double idleMinutes_;
  std::int64_t idleMs_;
  int escapeDelayMs_;
  std::int64_t lastKeyMs_;
  std::int64_t pendingSinceMs_ = 0;
  std::optional<TelnetCodec> telnet_;
  std::optional<termios> savedModes_;
  AnsiBbsWriter writer_;
  DoorKeyDecoder decoder_;
  CursorState lastCursor_{};
  bool havePicture_ = false;
  bool hungUp_ = false;
  bool timedOut_ = false;
  bool restored_ = false;
};

bool DescriptorOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

}  // namespace

std::unique_ptr<Display> OpenDoorDisplay(const DoorOptions& options, std::string& error,
                                         bool& onStandardOutput) {
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  bool telnet = options.telnet;
  if (options.dropFilePath) {
    const std::optional<DropFile> drop = ReadDoor32File(*options.dropFilePath, error);
    if (!drop) return nullptr;
    if (drop->commType != DropFile::CommType::Local) {
      if (!DescriptorOpen(drop->handle)) {
        error = "the drop file's handle " + std::to_string(drop->handle) +
                " is not an open descriptor of this process";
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
  onStandardOutput = outputFd == STDOUT_FILENO;
  return std::make_unique<DoorDisplay>(inputFd, outputFd, telnet, options.idleMinutes);
}

}  // namespace console
