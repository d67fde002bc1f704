// Memory a key script costs: the real binary, headless, reads a script file of one quoted
// text close to the 1 MB limit (keys the menu ignores), and its peak resident size is set
// against a run of a one-key script. Prints the bytes per scripted character.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Peak resident kilobytes of one headless run of the script file.
long PeakKilobytes(const std::string& scriptPath) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execl(APPLYFORM_BINARY, APPLYFORM_BINARY, "--headless", "--keys", ("@" + scriptPath).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("key_script_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string small = (dir / "small.keys").string();
  const std::string large = (dir / "large.keys").string();
  constexpr long Characters = (1 << 20) - 16;
  std::ofstream(small) << "Right";
  std::ofstream(large) << '"' << std::string(Characters, 'a') << '"';
  const long baseline = PeakKilobytes(small);
  const long loaded = PeakKilobytes(large);
  std::filesystem::remove_all(dir);
  std::printf(
      "key script of %ld quoted characters: peak RSS %ld KB (one key: %ld KB), %.1f bytes "
      "per character\n",
      Characters, loaded, baseline,
      static_cast<double>(loaded - baseline) * 1024.0 / static_cast<double>(Characters));
  return 0;
}
