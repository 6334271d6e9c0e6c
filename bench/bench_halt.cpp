// The halt after clearing the history, on the system clock: the share of
// one core the halted program takes while it waits to be stopped. The kvr
// program clears a scratch history and halts; its processor time is read
// from /proc over five seconds of the halt.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

// User and system time of a process in clock ticks; −1 when unreadable.
long cpu_ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i <= 13; ++i) fields >> skip;  // state … cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return fields ? utime + stime : -1;
}

void BM_HaltedCpuShare(benchmark::State& state) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kvr-bench-halt-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  // Key '8' (no password), yes to the question, then the completion box.
  { std::ofstream(dir / "halt.txt") << "0.5 key 8\n1 key Enter\n1.5 key Enter\n20 end\n"; }
  const std::string script = (dir / "halt.txt").string();
  const char* argv[] = {KVR_BINARY, "--display", "headless", "--rig", "none", "--script", script.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, KVR_BINARY, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("cannot start kvr");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const long before = cpu_ticks(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long after = cpu_ticks(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (before < 0 || after < 0) {
      state.SkipWithError("cannot read the program's processor time");
      break;
    }
    state.counters["cpu_share_pct"] = 100.0 * static_cast<double>(after - before) / sysconf(_SC_CLK_TCK) / wall;
  }
  std::filesystem::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HaltedCpuShare)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
