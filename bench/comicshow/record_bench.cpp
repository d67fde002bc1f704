// bench_comicshow_runs [--runs N] [--binary PATH]... [--reference PATH]: the real comicshow's
// wall time from exec to exit, medians of N runs of each kind taken in turn: --version, a
// headless run, and the same run recording into a new directory (as a user records once;
// rewriting the files of an earlier run also costs the file system the freeing of their
// blocks). Several builds given are measured in turn with one another, round by round. In the
// same rounds a reference program makes the recording's folder and files with nothing worked
// out for them: what the system's part of a recording costs here, however fast its pictures
// and sound.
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
    std::string command;
    for (const std::string& argument : arguments)
      command += (command.empty() ? "" : " ") + argument;
    std::fprintf(stderr, "bench_comicshow_runs: '%s' ended with status %d\n", command.c_str(),
                 status);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs of one build, each kind's times in the order taken.
struct Runs {
  std::string binary;
  std::vector<double> version, headless, recording, rerecording;
};

void Print(const Runs& runs) {
  const double plain = Median(runs.headless);
  const double recorded = Median(runs.recording);
  std::printf("%s, exec to exit, median of %zu in turn:\n", runs.binary.c_str(),
              runs.headless.size());
  std::printf("  --version %.2f ms\n", Median(runs.version));
  // The cost above the headless run as well as the ratio: the headless run's own time moves
  // by as much as a sixth between builds with where the linker puts the drawing loop.
  std::printf("  --headless %.2f ms, --headless --record %.2f ms (+%.2f ms, %.2fx)\n", plain,
              recorded, recorded - plain, recorded / plain);
  const double recordedAgain = Median(runs.rerecording);
  std::printf("  --headless --record again into the same directory %.2f ms (+%.2f ms, %.2fx)\n",
              recordedAgain, recordedAgain - plain, recordedAgain / plain);
}

// What the reference program's folder and files cost above its bare start and end, and that
// cost over a build's headless run.
void PrintFloor(const std::vector<double>& bare, const std::vector<double>& files,
                const Runs& first) {
  const double floor = Median(files) - Median(bare);
  const double plain = Median(first.headless);
  std::printf("the recording's folder and files alone (recording_files_reference):\n");
  std::printf("  +%.2f ms over its bare run (%.2f ms); over the headless run above %.2fx\n", floor,
              Median(bare), (plain + floor) / plain);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 41;
  std::vector<Runs> builds;
  const option longOptions[] = {{"runs", required_argument, nullptr, 'r'},
                                {"binary", required_argument, nullptr, 'b'},
                                {"reference", required_argument, nullptr, 'f'},
                                {nullptr, 0, nullptr, 0}};
  std::string reference = RECORDING_FILES_REFERENCE_BINARY;
  for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
    if (c == 'r') {
      count = std::max(1, std::atoi(optarg));
    } else if (c == 'b') {
      builds.push_back({optarg, {}, {}, {}, {}});
    } else if (c == 'f') {
      reference = optarg;
    } else {
      std::fprintf(stderr,
                   "usage: bench_comicshow_runs [--runs N] [--binary PATH]... "
                   "[--reference PATH]\n");
      return 2;
    }
  }
  if (builds.empty()) builds.push_back({COMICSHOW_BINARY, {}, {}, {}, {}});
  const fs::path directory =
      fs::temp_directory_path() / ("bench_comicshow_runs_" + std::to_string(::getpid()));
  const fs::path again = directory.string() + "_again";
  const fs::path referenceDirectory = directory.string() + "_reference";
  std::vector<double> bare, files;
  // Builds measured side by side take their turns within each round, so that the machine's
  // changes of pace fall on all of them alike, and on the reference too.
  for (int i = 0; i < count; ++i) {
    bare.push_back(RunMs({reference}));
    files.push_back(RunMs({reference, referenceDirectory.string()}));
    fs::remove_all(referenceDirectory);
    for (std::size_t b = 0; b < builds.size(); ++b) {
      Runs& runs = builds[b];
      const std::string mine = again.string() + "_" + std::to_string(b);
      runs.version.push_back(RunMs({runs.binary, "--version"}));
      runs.headless.push_back(RunMs({runs.binary, "--headless"}));
      runs.recording.push_back(RunMs({runs.binary, "--headless", "--record", directory.string()}));
      fs::remove_all(directory);
      runs.rerecording.push_back(RunMs({runs.binary, "--headless", "--record", mine}));
    }
  }
  for (std::size_t b = 0; b < builds.size(); ++b) {
    fs::remove_all(again.string() + "_" + std::to_string(b));
    Print(builds[b]);
  }
  PrintFloor(bare, files, builds.front());
  return 0;
}
