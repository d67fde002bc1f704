// bench_terminal [--idle-seconds N] [--moves N] [--samples N] [--size COLUMNSxROWS]
// [--bytes-only]: runs applyform in a pseudo-terminal (80x25 unless --size) read by libvterm and
// prints figures measured from outside the program: the bytes of each update beside those of an
// ncurses program painting the same frames, wake-ups and CPU while waiting for a key, the length of
// consecutive menu moves against the model, and how soon a key's first byte of picture comes back.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "applyform/shell.h"
#include "bench/applyform/frames.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/key_script.h"
#include "harness/pty_session.h"
#include "harness/screen_compare.h"

namespace {

using harness::ExpectedColors;
using harness::PtyOptions;
using harness::PtySession;

// The pseudo-terminal's size for the byte counts (--size).
int terminalColumns = 80, terminalRows = 25;

// Quiet long enough that a move (a frame every 80 ms) is surely over.
constexpr int SettledMs = 400;

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("bench_terminal_" + std::to_string(getpid()) + "_" + name);
}

void Settle(PtySession& session, int quietMs = SettledMs) {
  if (!session.WaitForQuiet(quietMs)) {
    std::fprintf(stderr, "bench_terminal: the program did not settle\n");
    std::exit(1);
  }
}

// One key and what it leads to. Updates not measured still have to be typed, to get
// from one measured place to the next.
struct Step {
  const char* what;    // empty: not printed
  const char* bytes;   // what a terminal sends for the key
  const char* script;  // the same key in a --keys script
};

std::vector<Step> Steps() {
  std::vector<Step> steps{
      {"first menu screen", "", ""},
      {"one move (Right 1->2, 11 steps)", "\x1b[C", "Right"},
      {"opening a document (Enter)", "\r", "Enter"},
      {"one line Down", "\x1b[B", "Down"},
      {"one line Up", "\x1b[A", "Up"},
      {"one PgDn", "\x1b[6~", "PgDn"},
      {"one PgUp", "\x1b[5~", "PgUp"},
      {"End", "\x1b[F", "End"},
      {"Home", "\x1b[H", "Home"},
      {"back to the menu (Esc)", "\x1b", "Esc"},
      {"one move (Left 2->1, 11 steps)", "\x1b[D", "Left"},
      {"a form page (Enter at Apply)", "\r", "Enter"},
      {"one character typed in the form", "Z", "\"Z\""},
  };
  // Through the other ten fields of the first page to the second.
  for (int field = 0; field < 9; ++field) steps.push_back({"", "\r", "Enter"});
  steps.push_back({"the next form page (Enter)", "\r", "Enter"});
  return steps;
}

// A display that records every picture the program shows, with a keyboard that types
// the next key only when the program waits for one with nothing else to do, as the
// terminal run below types each key once the picture has settled: the same frames,
// grouped by the key that led to them.
class Recorder final : public console::Display, public console::KeySource {
 public:
  explicit Recorder(std::vector<console::ScriptItem> keys)
      : console::KeySource(console::KeyScript{}), keys_(std::move(keys)) {
    groups_.emplace_back();
  }

  void Present(const console::TextScreen& screen, const console::CursorState& cursor) override {
    groups_.back().push_back({screen, cursor});
  }
  std::vector<console::InputEvent> WaitForInput(int) override { return {}; }
  void Bell() override {}
  void Restore() override {}

  std::vector<console::InputEvent> AwaitKeys(int timeoutMs) override {
    if (timeoutMs >= 0) return {};
    if (next_ == keys_.size()) return {console::InputEvent::Terminate(0)};
    groups_.emplace_back();
    return keys_[next_++];
  }
  std::vector<console::InputEvent> TypedMeanwhile(int) override { return {}; }

  const bench::FrameGroups& Groups() const { return groups_; }

 private:
  std::vector<console::ScriptItem> keys_;
  std::size_t next_ = 0;
  bench::FrameGroups groups_;
};

bench::FrameGroups RecordFrames(const std::vector<Step>& steps) {
  std::vector<console::ScriptItem> keys;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    keys.push_back(console::KeyScript::Parse(steps[i].script).TakeNext());
  }
  console::VirtualClock clock;
  Recorder recorder(std::move(keys));
  console::Console console(recorder, clock, recorder);
  try {
    applyform::RunProgram(console);
  } catch (const console::ProgramExit&) {
  }
  return recorder.Groups();
}

// Whether the terminal shows the frame's characters (the colours of ncurses' direct mode
// go as ANSI numbers for values below 8, which a comparison by RGB would reject).
bool ShowsText(const harness::VirtualTerminal& terminal, const console::TextScreen& screen) {
  for (int row = 1; row <= console::ScreenRows; ++row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      if (terminal.Cell(column, row).character !=
          console::Cp437Unicode[screen.Cell(column, row).character]) {
        return false;
      }
    }
  }
  return true;
}

// Bytes of each update: applyform itself, then the ncurses reference for the same frames.
void Bytes(const std::vector<Step>& steps, const bench::FrameGroups& groups, bool direct) {
  const ExpectedColors colors = direct ? ExpectedColors::Exact : ExpectedColors::Cube256;
  std::vector<std::size_t> ours, reference;
  {
    PtyOptions options;
    options.colorTerm = direct ? "truecolor" : "";
    options.columns = terminalColumns;
    options.rows = terminalRows;
    PtySession session(APPLYFORM_BINARY, options);
    Settle(session);
    std::size_t mark = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (i > 0) {
        session.Send(steps[i].bytes);
        Settle(session);
      }
      ours.push_back(session.Output().size() - mark);
      mark = session.Output().size();
      const std::string mismatch =
          harness::ScreenMismatch(session.Screen(), groups[i].back().screen, colors);
      if (!mismatch.empty()) {
        std::fprintf(stderr,
                     "bench_terminal: after \"%s\" the terminal differs from the model:\n%s",
                     steps[i].script, mismatch.c_str());
      }
    }
    session.Send("\x03");
    session.WaitForExit();
  }
  {
    const std::filesystem::path file = TempPath("frames");
    bench::WriteFrames(file.string(), groups);
    PtyOptions options;
    options.term = direct ? "xterm-direct" : "xterm-256color";
    options.locale = "C.UTF-8";
    options.arguments = {file.string()};
    if (direct) options.arguments.push_back("--direct");
    options.columns = terminalColumns;
    options.rows = terminalRows;
    PtySession session(NCURSES_REFERENCE_BINARY, options);
    Settle(session, 200);  // its set-up strings are not part of any update
    std::size_t mark = session.Output().size();
    for (std::size_t i = 0; i < groups.size(); ++i) {
      session.Send("k");
      const bool shown = session.WaitUntil([&] {
        return direct ? ShowsText(session.Screen(), groups[i].back().screen)
                      : harness::ScreenMismatch(session.Screen(), groups[i].back().screen, colors)
                            .empty();
      });
      if (!shown) std::fprintf(stderr, "bench_terminal: ncurses did not show update %zu\n", i);
      Settle(session, 100);
      reference.push_back(session.Output().size() - mark);
      mark = session.Output().size();
    }
    session.Send("k");
    session.WaitForExit();
    std::filesystem::remove(file);
  }
  std::printf("bytes per update in %dx%d, %s (ncurses: TERM=%s):\n", terminalColumns, terminalRows,
              direct ? "TERM=xterm-256color COLORTERM=truecolor" : "TERM=xterm-256color",
              direct ? "xterm-direct" : "xterm-256color");
  std::printf("  %-34s %9s %8s %6s\n", "update", "applyform", "ncurses", "ratio");
  std::size_t ourTotal = 0, referenceTotal = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (*steps[i].what == '\0') continue;
    ourTotal += ours[i];
    referenceTotal += reference[i];
    std::printf("  %-34s %9zu %8zu %6.2f\n", steps[i].what, ours[i], reference[i],
                static_cast<double>(ours[i]) / static_cast<double>(reference[i]));
  }
  std::printf("  %-34s %9zu %8zu %6.2f\n", "all of the above", ourTotal, referenceTotal,
              static_cast<double>(ourTotal) / static_cast<double>(referenceTotal));
}

// CPU time in nanoseconds where the kernel keeps it (/proc/PID/schedstat), which is finer
// than the 10 ms clock ticks of /proc/PID/stat.
std::optional<long long> CpuNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  if (in >> ns) return ns;
  return std::nullopt;
}

// utime + stime of a process, in nanoseconds from clock ticks (/proc/PID/stat fields 14, 15).
long long CpuTickNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index >= 14) ticks += std::stoll(field);
  }
  return ticks * 1'000'000'000LL / sysconf(_SC_CLK_TCK);
}

long long CpuUsedNs(pid_t pid) {
  return CpuNanoseconds(pid).value_or(CpuTickNanoseconds(pid));
}

// Voluntary and involuntary context switches: each is the process waking up once.
long WakeUps(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("voluntary_ctxt_switches:") ||
        line.starts_with("nonvoluntary_ctxt_switches:")) {
      total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

void Idle(int seconds) {
  struct Place {
    const char* where;
    std::vector<const char*> keys;
  };
  const std::vector<Place> places{
      {"at the menu", {}},
      {"in a document", {"\x1b[C", "\r"}},
      {"in the form", {"\r"}},
  };
  std::printf("waiting for a key, %d s each:\n", seconds);
  for (const Place& place : places) {
    PtySession session(APPLYFORM_BINARY);
    Settle(session);
    for (const char* key : place.keys) {
      session.Send(key);
      Settle(session);
    }
    const pid_t pid = session.ProgramPid();
    const long long cpuBefore = CpuUsedNs(pid);
    const long wakeUpsBefore = WakeUps(pid);
    const auto start = std::chrono::steady_clock::now();
    session.WaitUntil([] { return false; }, seconds * 1000);
    const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
    const double cpu = static_cast<double>(CpuUsedNs(pid) - cpuBefore) / 1e9;
    std::printf("  %-14s %6.1f wake-ups/s, CPU %.4f s in %.1f s (%.3f %% of one core)\n",
                place.where, static_cast<double>(WakeUps(pid) - wakeUpsBefore) / elapsed, cpu,
                elapsed, 100.0 * cpu / elapsed);
    session.Send("\x03");
    session.WaitForExit();
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Moves typed ahead in one go: each starts the moment the one before ends, so the console
// clock's time between the keys in the program's trace (the real clock, in a terminal) is
// each move's length.
void Moves(int count) {
  struct Kind {
    const char* what;
    const char* bytes;
    int nominalMs;
  };
  struct Run {
    const char* what;
    std::vector<Kind> cycle;  // from item 1, repeated
  };
  const std::vector<Run> runs{
      {"plain moves", {{"Right 1->2", "\x1b[C", 800}, {"Left 2->1", "\x1b[D", 880}}},
      {"wrapping moves", {{"Left 1->7", "\x1b[D", 1120}, {"Right 7->1", "\x1b[C", 1120}}},
  };
  std::printf("menu moves, %d of each kind typed ahead at once (wall clock, from the trace):\n",
              count);
  for (const Run& run : runs) {
    const std::filesystem::path trace = TempPath("trace");
    PtyOptions options;
    options.arguments = {"--trace", trace.string()};
    PtySession session(APPLYFORM_BINARY, options);
    Settle(session);
    std::string typed;
    std::vector<const Kind*> kinds;
    long totalNominalMs = 0;
    for (int i = 0; i < count * static_cast<int>(run.cycle.size()); ++i) {
      const Kind& kind = run.cycle[static_cast<std::size_t>(i) % run.cycle.size()];
      typed += kind.bytes;
      kinds.push_back(&kind);
      totalNominalMs += kind.nominalMs;
    }
    session.Send(typed + "\x1b[C");  // one more, so the last move has an end
    session.WaitUntil([] { return false; }, static_cast<int>(totalNominalMs) + 600);
    session.Send("\x03");
    session.WaitForExit();
    std::ifstream in(trace);
    std::vector<long> keyTimes;  // the 0 that starts each extended key
    for (std::string line; std::getline(in, line);) {
      long ms = 0;
      char event[16];
      int code = -1;
      if (std::sscanf(line.c_str(), "%ld %15s %d", &ms, event, &code) == 3 &&
          std::string(event) == "key" && code == 0) {
        keyTimes.push_back(ms);
      }
    }
    std::filesystem::remove(trace);
    if (keyTimes.size() < kinds.size() + 1) {
      std::printf("  %s: trace incomplete (%zu keys)\n", run.what, keyTimes.size());
      continue;
    }
    for (const Kind& kind : run.cycle) {
      std::vector<double> lengths;
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == &kind)
          lengths.push_back(static_cast<double>(keyTimes[i + 1] - keyTimes[i]));
      }
      std::printf("  %-11s model %4d ms: median %6.1f ms, longest %4.0f ms (%zu moves)\n",
                  kind.what, kind.nominalMs, Median(lengths),
                  *std::max_element(lengths.begin(), lengths.end()), lengths.size());
    }
    const long total = keyTimes[kinds.size()] - keyTimes[0];
    std::printf("  %s: %zu moves in %ld ms against %ld ms: drift %+ld ms\n", run.what, kinds.size(),
                total, totalNominalMs, total - totalNominalMs);
  }
}

// From a key written to the terminal to the first byte of the picture it changes.
void Latency(int samples) {
  struct Place {
    const char* where;
    std::vector<const char*> setUp;
    std::vector<const char*> keys;  // taken in turn
  };
  const std::vector<Place> places{
      {"a line in a document", {"\x1b[C", "\r"}, {"\x1b[B", "\x1b[A"}},
      {"typing in the form", {"\r"}, {"a", "\x7f"}},
  };
  std::printf("key to first byte, %d keys each:\n", samples);
  for (const Place& place : places) {
    PtySession session(APPLYFORM_BINARY);
    Settle(session);
    for (const char* key : place.setUp) {
      session.Send(key);
      Settle(session);
    }
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
      const std::size_t mark = session.Output().size();
      const auto sent = std::chrono::steady_clock::now();
      session.Send(place.keys[static_cast<std::size_t>(i) % place.keys.size()]);
      if (!session.WaitUntil([&] { return session.Output().size() > mark; })) break;
      latencies.push_back(1000.0 * Seconds(std::chrono::steady_clock::now() - sent));
      Settle(session, 50);
    }
    if (!latencies.empty()) {
      std::printf("  %-22s median %.2f ms, 90th percentile %.2f ms\n", place.where,
                  Median(latencies), Percentile(latencies, 0.9));
    }
    session.Send("\x03");
    session.WaitForExit();
  }
}

void Escape() {
  PtySession session(APPLYFORM_BINARY);
  Settle(session);
  session.Send("\x1b[C");
  Settle(session);
  session.Send("\r");
  Settle(session);
  const std::size_t mark = session.Output().size();
  const auto sent = std::chrono::steady_clock::now();
  session.Send("\x1b");
  session.WaitUntil([&] { return session.Output().size() > mark; });
  std::printf("a lone Escape in a document acts after %.0f ms\n",
              1000.0 * Seconds(std::chrono::steady_clock::now() - sent));
  Settle(session);
  session.Send("\x03");
  session.WaitForExit();
}

}  // namespace

int main(int argc, char** argv) {
  int idleSeconds = 10, moves = 20, samples = 40;
  bool bytesOnly = false;
  const option longOptions[] = {
      {"idle-seconds", required_argument, nullptr, 'i'}, {"moves", required_argument, nullptr, 'm'},
      {"samples", required_argument, nullptr, 's'},      {"size", required_argument, nullptr, 'z'},
      {"bytes-only", no_argument, nullptr, 'b'},         {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
    switch (c) {
      case 'i':
        idleSeconds = std::max(1, std::atoi(optarg));
        break;
      case 'm':
        moves = std::max(1, std::atoi(optarg));
        break;
      case 's':
        samples = std::max(1, std::atoi(optarg));
        break;
      case 'z':
        if (std::sscanf(optarg, "%dx%d", &terminalColumns, &terminalRows) != 2 ||
            terminalColumns < 80 || terminalRows < 25 || terminalColumns > 500 ||
            terminalRows > 500) {
          std::fprintf(stderr, "bench_terminal: --size takes COLUMNSxROWS, at least 80x25\n");
          return 2;
        }
        break;
      case 'b':
        bytesOnly = true;
        break;
      default:
        std::fprintf(stderr,
                     "usage: bench_terminal [--idle-seconds N] [--moves N] [--samples N] "
                     "[--size COLUMNSxROWS] [--bytes-only]\n");
        return 2;
    }
  }
  const std::vector<Step> steps = Steps();
  const bench::FrameGroups groups = RecordFrames(steps);
  if (groups.size() != steps.size()) {
    std::fprintf(stderr, "bench_terminal: recorded %zu updates for %zu steps\n", groups.size(),
                 steps.size());
    return 1;
  }
  Bytes(steps, groups, false);
  Bytes(steps, groups, true);
  if (bytesOnly) return 0;
  Idle(idleSeconds);
  Moves(moves);
  Latency(samples);
  Escape();
  return 0;
}
