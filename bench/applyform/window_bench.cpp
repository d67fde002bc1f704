// bench_window [--idle-seconds N]: runs applyform --window on a private Xvfb and prints
// figures: CPU and wake-ups a second while idle at the menu, in a document and in the
// form, the CPU of one menu move, the time from a key to the window's changed picture, the
// threads it runs, and its peak memory. Measured from outside the program, through /proc.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/x_session.h"

namespace {

namespace fs = std::filesystem;
using harness::XServer;

struct Usage {
  long long cpuNs = 0;
  long switches = 0;
};

// CPU time and context switches summed over all the process's threads.
Usage UsageOf(pid_t pid) {
  Usage usage;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long ns = 0;
    if (schedstat >> ns) usage.cpuNs += ns;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        usage.switches += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return usage;
}

std::string StatusField(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) {
      const std::size_t start = line.find_first_not_of(" \t", name.size() + 1);
      return line.substr(start);
    }
  }
  return "?";
}

// Waits until the window's pixels stop changing (nothing more to draw), up to 5 s.
void Settle(XServer& server, harness::XWindowId window) {
  console::RgbImage before = server.Capture(window);
  for (int tries = 0; tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    console::RgbImage now = server.Capture(window);
    if (now.rgb == before.rgb) return;
    before = std::move(now);
  }
}

void Idle(const char* where, pid_t pid, int seconds) {
  const Usage before = UsageOf(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Usage after = UsageOf(pid);
  const double cpu = static_cast<double>(after.cpuNs - before.cpuNs) / 1e9;
  std::printf("idle %s for %.1f s: CPU %.4f s (%.3f %% of one core), %.1f wake-ups/s\n", where,
              elapsed, cpu, 100.0 * cpu / elapsed,
              static_cast<double>(after.switches - before.switches) / elapsed);
}

// From a key to the first window picture that differs, over several presses of a key
// that changes the picture each time (Down, a line of the document further on).
void KeyToPicture(XServer& server, harness::XWindowId window) {
  std::vector<double> latenciesMs;
  for (int press = 0; press < 10; ++press) {
    const console::RgbImage before = server.Capture(window);
    const auto start = std::chrono::steady_clock::now();
    server.PressKey(window, press < 5 ? "Down" : "Up");
    while (server.Capture(window).rgb == before.rgb) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
    }
    latenciesMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(latenciesMs.begin(), latenciesMs.end());
  std::printf(
      "key to changed picture (document line, 10 keys, including the capture): median "
      "%.1f ms, worst %.1f ms\n",
      latenciesMs[latenciesMs.size() / 2], latenciesMs.back());
}

}  // namespace

int main(int argc, char** argv) {
  int idleSeconds = 10;
  if (argc == 3 && std::string(argv[1]) == "--idle-seconds") idleSeconds = std::atoi(argv[2]);
  XServer server(1280, 1024);
  if (!server.Running()) {
    std::fprintf(stderr, "bench_window: %s\n", server.Error().c_str());
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("bench_window_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    harness::XProgram program({APPLYFORM_BINARY, "--window"}, server.Name(), dir.string());
    const auto window = server.WaitForWindow("Vantornet application form");
    if (!window) {
      std::fprintf(stderr, "bench_window: no applyform window appeared\n");
      return 1;
    }
    server.Resize(*window, 960, 720);
    Settle(server, *window);
    std::printf("window 960x720 on Xvfb 1280x1024, renderer: software (the default)\n");
    Idle("at the menu", program.Pid(), idleSeconds);

    {
      // One move: 11 pictures, each rendered, scaled and put on screen.
      const Usage before = UsageOf(program.Pid());
      server.PressKey(*window, "Right");
      Settle(server, *window);
      const Usage after = UsageOf(program.Pid());
      std::printf("one menu move (11 pictures): CPU %.1f ms, %.1f ms a picture\n",
                  static_cast<double>(after.cpuNs - before.cpuNs) / 1e6,
                  static_cast<double>(after.cpuNs - before.cpuNs) / 1e6 / 11);
    }
    server.PressKey(*window, "Return");  // Areas
    Settle(server, *window);
    Idle("in a document", program.Pid(), idleSeconds);
    KeyToPicture(server, *window);
    server.PressKey(*window, "Escape");
    Settle(server, *window);
    server.PressKey(*window, "Left");
    Settle(server, *window);
    server.PressKey(*window, "Return");  // the form
    Settle(server, *window);
    Idle("in the form", program.Pid(), idleSeconds);

    std::printf("threads: %s\n", StatusField(program.Pid(), "Threads").c_str());
    std::printf("peak memory (VmHWM): %s\n", StatusField(program.Pid(), "VmHWM").c_str());
    server.RequestClose(*window);
    program.WaitForExit();
  }
  fs::remove_all(dir);
  return 0;
}
