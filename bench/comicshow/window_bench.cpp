// bench_comicshow_window: the real comicshow in a window on an X server of its
// own (Xvfb), measured from outside through /proc in each phase of the show:
// CPU, resident memory, threads and wake-ups; then the headless runs' wall time.
// Usage: bench_comicshow_window [--title-seconds N] [--prompt-seconds N] [--binary PATH]
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times a program by taking snapshots of its /proc counters and comparing them. main starts one X
// server and passes it to two WindowRun calls that differ only in an environment setting. Each run
// spawns the program with a trace file, drives it with xdotool keys and tells the phases apart by
// events in that trace or by a deadline. Watch takes the snapshots around a phase and PrintPhase
// turns their differences into rates. The headless timings use MedianRun instead, which gets CPU
// time from wait4 and needs no display, so they run even when Xvfb does not start.
struct ProcessFigures {
  double cpuSeconds = 0;     // all threads, living and ended
  long contextSwitches = 0;  // living threads, voluntary and not
  long residentKb = 0;
  long peakResidentKb = 0;
  int threads = 0;
};

// Reads to the end of the stream instead of asking for a size, since /proc files report a size of
// 0. A file that can't be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the first match anywhere in the text, not only at the start of a line.
// "voluntary_ctxt_switches:" also occurs inside the nonvoluntary name, so that lookup relies on
// the kernel listing the voluntary line first. atol skips the blanks and stops at the unit:
// "VmRSS:   5120 kB" gives 5120. A missing field gives 0.
long StatusField(const std::string& status, const std::string& name) {
  const std::size_t at = status.find(name + ":");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + name.size() + 1);
}

// CPU time and switches are running totals, so they mean something only as the difference of two
// snapshots; the memory and thread figures stand alone. Whatever can't be read stays 0.
ProcessFigures Measure(pid_t pid) {
  ProcessFigures figures;
  const std::string base = "/proc/" + std::to_string(pid);
  // utime and stime, fields 14 and 15, after the command name in parentheses.
  const std::string stat = ReadAll(base + "/stat");
  // The command name may itself hold spaces or parentheses, so the fields are counted from the
  // last closing one.
  const std::size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    // Skipping the parenthesis and the space makes field 3 the first value, so field n is at index
    // n - 3: utime, 14, is at 11 and stime, 15, at 12.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    if (values.size() > 13) {
      // Both are in clock ticks: at 100 ticks a second, 250 + 50 ticks make 3.0 s.
      figures.cpuSeconds =
          static_cast<double>(std::atol(values[11].c_str()) + std::atol(values[12].c_str())) /
          static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
  }
  const std::string status = ReadAll(base + "/status");
  figures.residentKb = StatusField(status, "VmRSS");
  figures.peakResidentKb = StatusField(status, "VmHWM");
  figures.threads = static_cast<int>(StatusField(status, "Threads"));
  // With an error code, a task directory that can't be opened gives an empty loop instead of an
  // exception.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(base + "/task", error)) {
    const std::string taskStatus = ReadAll(task.path().string() + "/status");
    figures.contextSwitches += StatusField(taskStatus, "voluntary_ctxt_switches") +
                               StatusField(taskStatus, "nonvoluntary_ctxt_switches");
  }
  return figures;
}

// The exec makes the shell replace itself, so the returned pid is the command's own and not that
// of a waiting shell. A leading env replaces itself in the same way, which is why Measure can use
// this pid. The caller has to wait for the process.
pid_t Spawn(const std::string& command) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Blocks until the command ends; -1 means the shell did not exit normally.
int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first line a command prints.
std::string Output(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  // The line end is stripped so that the text can be put into another command line.
  std::string text = got ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Starts Xvfb on a display number it picks; returns the display, or "".
std::string StartXvfb(pid_t& pid) {
  // The server writes its display number and a newline into this pipe once it is ready, so no
  // separate wait for it is needed.
  int ready[2];
  if (::pipe(ready) != 0) return "";
  pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    // The server goes when its starter goes, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string fd = std::to_string(ready[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  // The number may arrive in pieces, so only the newline shows it is complete. The 20 s limit
  // applies to each wait for more bytes.
  while (number.find('\n') == std::string::npos && ::poll(&wait, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
    // Zero bytes means the server ended without a full line; this is seen because the parent has
    // closed its own writing end.
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ready[0]);
  // "99" and a newline become ":99".
  return number.find('\n') == std::string::npos ? "" : ":" + number.substr(0, number.find('\n'));
}

// The event must follow a space, and any text may come after it. A trace not yet created reads as
// empty, so this can be asked before the program has opened it.
bool TraceHas(const std::filesystem::path& trace, const std::string& event) {
  return ReadAll(trace.string()).find(" " + event) != std::string::npos;
}

bool WaitForTrace(const std::filesystem::path& trace, const std::string& event, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (TraceHas(trace, event)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct Phase {
  const char* name;
  double wallSeconds;
  ProcessFigures start;
  ProcessFigures end;
  // Highest value sampled within this phase, whereas the kernel's peak in the snapshots covers the
  // process's whole life.
  long maxResidentKb;
};

void PrintPhase(const Phase& phase) {
  // 0.15 s of CPU over a 3 s phase prints as 5.00 %.
  const double cpu = phase.end.cpuSeconds - phase.start.cpuSeconds;
  const long switches = phase.end.contextSwitches - phase.start.contextSwitches;
  std::printf(
      "  %-9s %5.2f s: CPU %6.2f %% of a core, wake-ups %7.1f/s, RSS up to %6.1f MB, "
      "peak %6.1f MB, %d threads\n",
      phase.name, phase.wallSeconds, 100.0 * cpu / phase.wallSeconds,
      static_cast<double>(switches) / phase.wallSeconds,
      static_cast<double>(phase.maxResidentKb) / 1024.0,
      static_cast<double>(phase.end.peakResidentKb) / 1024.0, phase.end.threads);
  // Shows each phase as soon as it is measured, even when the output goes to a pipe.
  std::fflush(stdout);
}

// Samples the process until `done` says the phase is over.
template <typename Done>
Phase Watch(const char* name, pid_t pid, Done done) {
  // The first snapshot is taken before the clock starts. The loop has no time limit of its own, so
  // `done` must turn true in the end.
  Phase phase{name, 0, Measure(pid), {}, 0};
  const auto start = Clock::now();
  while (!done()) {
    phase.maxResidentKb = std::max(phase.maxResidentKb, Measure(pid).residentKb);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  phase.end = Measure(pid);
  // Counts the last snapshot too, so a phase that is over at once still has a figure.
  phase.maxResidentKb = std::max(phase.maxResidentKb, phase.end.residentKb);
  phase.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  return phase;
}

bool WindowRun(const std::string& binary, const std::string& display, const std::string& label,
               const std::string& environment, double titleSeconds, double promptSeconds) {
  const auto directory = std::filesystem::temp_directory_path() /
                         ("bench_comicshow_window_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto trace = directory / "trace.txt";
  // Both window runs use the same path, and events left from an earlier run would end a wait at
  // once.
  std::filesystem::remove(trace);
  const pid_t pid = Spawn("env DISPLAY=" + display + " SDL_AUDIODRIVER=dummy " + environment + " " +
                          binary + " --trace " + trace.string() + " 2>/dev/null");
  const std::string on = "DISPLAY=" + display + " ";
  // With --sync xdotool waits until the window exists, so timeout bounds it.
  const std::string window = Output(
      on + "timeout 20 xdotool search --sync --onlyvisible --name '^Vantornet comic show$' | head -n 1");
  if (window.empty()) {
    std::printf("%s: no window appeared\n", label.c_str());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
  }
  std::printf("%s (960x720 window, SDL_AUDIODRIVER=dummy):\n", label.c_str());
  // Counted from the window's appearance, so the CPU spent before that is not in the title phase.
  const auto titleEnd = Clock::now() + std::chrono::duration<double>(titleSeconds);
  PrintPhase(Watch("title", pid, [&] { return Clock::now() >= titleEnd; }));
  Run(on + "xdotool key --window " + window + " space");
  // Holds back the next first snapshot until the starfield has begun.
  WaitForTrace(trace, "screen starfield", 10);
  PrintPhase(Watch("starfield", pid, [&] { return TraceHas(trace, "screen comic"); }));
  // The comic draws at once; the prompt is what follows it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto promptEnd = Clock::now() + std::chrono::duration<double>(promptSeconds);
  PrintPhase(Watch("prompt", pid, [&] { return Clock::now() >= promptEnd; }));
  // The show ends on the key press, so the release finds no window: said on stderr, ignored.
  Run(on + "xdotool key --window " + window + " Return 2>/dev/null");
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::filesystem::remove_all(directory);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct RunTimes {
  double wallMs = 0;
  double cpuMs = 0;
};

// Median wall time and median CPU time (user + system) of `runs` runs of a command.
RunTimes MedianRun(const std::string& command, int runs) {
  std::vector<double> walls;
  std::vector<double> cpus;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const pid_t pid = Spawn(command);
    int status = 0;
    // Filled by wait4 with the CPU time of this one child and of the children it has waited for.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    auto ms = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
    };
    cpus.push_back(ms(usage.ru_utime) + ms(usage.ru_stime));
  }
  // Sorted separately, so the two medians may come from different runs. With 21 runs index 10 is
  // the exact middle, ten values on either side.
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  return RunTimes{walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = COMICSHOW_BINARY;
  double titleSeconds = 3;
  double promptSeconds = 5;
  const option longOptions[] = {{"title-seconds", required_argument, nullptr, 't'},
                                {"prompt-seconds", required_argument, nullptr, 'p'},
                                {"binary", required_argument, nullptr, 'b'},
                                {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
    if (c == 't') {
      titleSeconds = std::atof(optarg);
    } else if (c == 'b') {
      binary = optarg;
    } else if (c == 'p') {
      promptSeconds = std::atof(optarg);
    } else {
      std::fprintf(stderr,
                   "usage: bench_comicshow_window [--title-seconds N] [--prompt-seconds N] "
                   "[--binary PATH]\n");
      return 2;
    }
  }

  pid_t server = -1;
  const std::string display = StartXvfb(server);
  if (display.empty()) {
    std::printf("window: skipped, Xvfb did not start (scripts/setup.sh installs it)\n");
  } else {
    WindowRun(binary, display, "window, default (SDL software renderer)", "", titleSeconds,
              promptSeconds);
    WindowRun(binary, display, "window, SDL_RENDER_DRIVER=opengl (software GL here)",
              "SDL_RENDER_DRIVER=opengl", titleSeconds, promptSeconds);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  }

  const auto directory = std::filesystem::temp_directory_path() /
                         ("bench_comicshow_record_" + std::to_string(::getpid()));
  constexpr int Runs = 21;
  std::printf("headless, whole process, median of %d runs:\n", Runs);
  const RunTimes plain = MedianRun(binary + " --headless >/dev/null 2>&1", Runs);
  std::printf("  no files:                   %6.1f ms wall, %6.1f ms CPU\n", plain.wallMs,
              plain.cpuMs);
  // All the runs record into one directory, which is removed only after the last.
  const RunTimes record =
      MedianRun(binary + " --headless --record " + directory.string() + " >/dev/null 2>&1", Runs);
  std::printf("  --record DIR (3 PNG, WAV):  %6.1f ms wall, %6.1f ms CPU\n", record.wallMs,
              record.cpuMs);
  std::filesystem::remove_all(directory);
  return 0;
}
