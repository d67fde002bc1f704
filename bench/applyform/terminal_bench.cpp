// bench_terminal [--idle-seconds N]: runs applyform in an 80x25 pseudo-terminal read by
// libvterm and prints figures: CPU used while idle at the menu, the wall-clock length of
// each kind of menu move, how soon a lone Escape acts, and the bytes sent to the terminal
// for the first screen, one move and one viewer page.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace {

using testsupport::PtyOptions;
using testsupport::PtySession;

// Quiet long enough that a move (a frame every 80 ms) is surely over.
constexpr int SettledMs = 400;

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// utime + stime of a process, in clock ticks (/proc/PID/stat fields 14 and 15).
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// CPU time in nanoseconds where the kernel keeps it (/proc/PID/schedstat), which is finer
// than the 10 ms clock ticks of /proc/PID/stat.
std::optional<long long> CpuNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  if (in >> ns) return ns;
  return std::nullopt;
}

long ContextSwitches(pid_t pid) {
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

void Settle(PtySession& session) {
  if (!session.WaitForQuiet(SettledMs)) {
    std::fprintf(stderr, "bench_terminal: the program did not settle\n");
    std::exit(1);
  }
}

void Idle(int seconds) {
  PtySession session(APPLYFORM_BINARY);
  Settle(session);
  const pid_t pid = session.ProgramPid();
  const long ticks = CpuTicks(pid);
  const std::optional<long long> ns = CpuNanoseconds(pid);
  const long switches = ContextSwitches(pid);
  const auto start = std::chrono::steady_clock::now();
  session.WaitUntil([] { return false; }, seconds * 1000);
  const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
  const std::optional<long long> nsAfter = CpuNanoseconds(pid);
  const double cpu = ns && nsAfter ? static_cast<double>(*nsAfter - *ns) / 1e9
                                   : static_cast<double>(CpuTicks(pid) - ticks) /
                                         static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("idle at the menu for %.1f s: CPU %.4f s (%.3f %% of one core), %.0f wake-ups/s\n",
              elapsed, cpu, 100.0 * cpu / elapsed,
              static_cast<double>(ContextSwitches(pid) - switches) / elapsed);
}

// The menu moves typed ahead in one go; each starts the moment the one before ends, so the
// console clock's time between the keys in the trace is each move's wall-clock length.
void Moves() {
  const std::filesystem::path trace =
      std::filesystem::temp_directory_path() / ("bench_terminal_" + std::to_string(getpid()));
  PtyOptions options;
  options.arguments = {"--trace", trace.string()};
  PtySession session(APPLYFORM_BINARY, options);
  Settle(session);
  struct Move {
    const char* what;
    const char* bytes;
    int nominalMs;
  };
  const std::vector<Move> moves{
      {"Right 1->2", "\x1b[C", 800},
      {"Left 2->1", "\x1b[D", 880},
      {"Left 1->7 (wrap)", "\x1b[D", 1120},
      {"Right 7->1 (wrap)", "\x1b[C", 1120},
  };
  std::string typed;
  for (const Move& move : moves) typed += move.bytes;
  session.Send(typed + "\x1b[C");  // one more, so the last move has an end
  session.WaitUntil([] { return false; }, 800 + 880 + 1120 + 1120 + 300);
  session.Send("\x03");
  session.WaitForExit();
  std::ifstream in(trace);
  std::vector<long> keyTimes;  // the 0 of each extended key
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
  if (keyTimes.size() < moves.size() + 1) {
    std::printf("moves: trace incomplete (%zu keys)\n", keyTimes.size());
    return;
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    std::printf("move %-18s %5ld ms wall clock (model: %d ms)\n", moves[i].what,
                keyTimes[i + 1] - keyTimes[i], moves[i].nominalMs);
  }
}

void Bytes(const char* term, const char* colorTerm) {
  PtyOptions options;
  options.term = term;
  options.colorTerm = colorTerm;
  PtySession session(APPLYFORM_BINARY, options);
  Settle(session);
  std::vector<std::pair<std::string, std::size_t>> figures;
  std::size_t mark = session.Output().size();
  figures.emplace_back("first menu screen", mark);
  auto step = [&](const char* what, const char* bytes) {
    session.Send(bytes);
    Settle(session);
    figures.emplace_back(what, session.Output().size() - mark);
    mark = session.Output().size();
  };
  step("one move (Right 1->2)", "\x1b[C");
  step("open the viewer (Enter)", "\r");
  step("one viewer page (PgDn)", "\x1b[6~");
  step("one viewer line (Up)", "\x1b[A");
  const auto escapeSent = std::chrono::steady_clock::now();
  session.Send("\x1b");
  session.WaitUntil([&] { return session.Output().size() > mark; });
  const double escapeMs = 1000.0 * Seconds(std::chrono::steady_clock::now() - escapeSent);
  Settle(session);
  session.Send("\x03");
  session.WaitForExit();
  std::printf("bytes to the terminal, TERM=%s%s%s:\n", term, *colorTerm ? " COLORTERM=" : "",
              colorTerm);
  for (const auto& [what, bytes] : figures) std::printf("  %-26s %6zu\n", what.c_str(), bytes);
  std::printf("  lone Escape acted after %.0f ms\n", escapeMs);
}

}  // namespace

int main(int argc, char** argv) {
  int idleSeconds = 10;
  if (argc == 3 && std::string(argv[1]) == "--idle-seconds") idleSeconds = std::atoi(argv[2]);
  Idle(idleSeconds);
  Moves();
  Bytes("xterm-256color", "");
  Bytes("xterm-256color", "truecolor");
  Bytes("xterm", "");
  return 0;
}
