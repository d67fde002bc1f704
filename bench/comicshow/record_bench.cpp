// bench_comicshow_runs [--runs N] [--binary PATH]: the real comicshow's wall time from exec to
// exit, medians of N runs of each kind taken in turn: --version, a headless run, and the same run
// recording into a new directory (as a user records once; rewriting the files of an earlier
// run also costs the file system the freeing of their blocks).
#include <fcntl.h>
#include <getopt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double RunMs(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(devNull, fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_comicshow_runs: %s ended with status %d\n", argv[1], status);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 41;
  std::string binary = COMICSHOW_BINARY;
  const option longOptions[] = {{"runs", required_argument, nullptr, 'r'},
                                {"binary", required_argument, nullptr, 'b'},
                                {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
    if (c == 'r') {
      runs = std::max(1, std::atoi(optarg));
    } else if (c == 'b') {
      binary = optarg;
    } else {
      std::fprintf(stderr, "usage: bench_comicshow_runs [--runs N] [--binary PATH]\n");
      return 2;
    }
  }
  const fs::path directory =
      fs::temp_directory_path() / ("bench_comicshow_runs_" + std::to_string(::getpid()));
  const fs::path again = directory.string() + "_again";
  std::vector<double> version, headless, recording, rerecording;
  for (int i = 0; i < runs; ++i) {
    version.push_back(RunMs({binary, "--version"}));
    headless.push_back(RunMs({binary, "--headless"}));
    recording.push_back(RunMs({binary, "--headless", "--record", directory.string()}));
    fs::remove_all(directory);
    rerecording.push_back(RunMs({binary, "--headless", "--record", again.string()}));
  }
  fs::remove_all(again);
  const double plain = Median(headless);
  const double recorded = Median(recording);
  std::printf("comicshow, exec to exit, median of %d in turn:\n", runs);
  std::printf("  --version %.2f ms\n", Median(version));
  // The cost above the headless run as well as the ratio: the headless run's own time moves
  // by as much as a fifth between builds with where the linker puts the drawing loop.
  std::printf("  --headless %.2f ms, --headless --record %.2f ms (+%.2f ms, %.2fx)\n", plain,
              recorded, recorded - plain, recorded / plain);
  const double recordedAgain = Median(rerecording);
  std::printf("  --headless --record again into the same directory %.2f ms (+%.2f ms, %.2fx)\n",
              recordedAgain, recordedAgain - plain, recordedAgain / plain);
  return 0;
}
