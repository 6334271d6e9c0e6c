// SPDX-License-Identifier: MIT

// What the live view costs an idle instrument: its processor time on the
// system clock (headless, the board idle) over ten seconds with the view
// off, against the same with the view on and five headless browsers
// (Debian's chromium, each with a profile of its own) watching the live
// page, which keeps each one's server-sent event stream open. Only the
// instrument's own time is counted, not the browsers'.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "bench_process.h"

namespace kvr {
namespace {

constexpr int kBrowsers = 5;
constexpr double kMeasured_s = 10.0;

uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

pid_t start_browser(const std::filesystem::path& profile, const std::string& url) {
  std::vector<std::string> words = {"/usr/bin/chromium",
                                    "--headless",
                                    "--disable-gpu",
                                    "--disable-quic",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--disable-dev-shm-usage",
                                    "--remote-debugging-port=0",
                                    "--user-data-dir=" + profile.string(),
                                    url};
  if (::geteuid() == 0) words.insert(words.begin() + 1, "--no-sandbox");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Established TCP connections to the loopback port (the browsers' event
// streams and page loads), from /proc/net/tcp.
int connections_to(uint16_t port) {
  std::ifstream f("/proc/net/tcp");
  std::string line;
  std::getline(f, line);
  int n = 0;
  char local[64];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string slot, here, there, state;
    in >> slot >> here >> there >> state;
    n += here == local && state == "01";
  }
  return n;
}

// The instrument's processor seconds over kMeasured_s once it has settled.
double instrument_cpu(const std::vector<std::string>& extra, const std::function<void(uint16_t)>& watchers,
                      uint16_t port, int* watching) {
  bench::ScratchDir dir("web-view");
  {
    std::ofstream script(dir.path / "run.txt");
    script << "60 end\n";
  }
  std::vector<std::string> args = {"--display", "headless", "--clock",  "system",
                                   "--rig",     "none",     "--script", "run.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  const pid_t kvr = bench::start_kvr(dir.path, args);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (watchers) watchers(port);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (watching) *watching = connections_to(port);
  const long before = bench::cpu_ticks(kvr);
  std::this_thread::sleep_for(std::chrono::duration<double>(kMeasured_s));
  const long after = bench::cpu_ticks(kvr);
  ::kill(kvr, SIGKILL);
  ::waitpid(kvr, nullptr, 0);
  return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_IdleInstrumentWithFiveBrowsersWatching(benchmark::State& state) {
  double off_s = 0, on_s = 0;
  int watching = 0;
  for (auto _ : state) {
    off_s = instrument_cpu({}, nullptr, 0, nullptr);
    const uint16_t port = free_port();
    std::vector<pid_t> browsers;
    std::vector<std::unique_ptr<bench::ScratchDir>> profiles;
    on_s = instrument_cpu(
        {"--http", std::to_string(port)},
        [&](uint16_t p) {
          for (int i = 0; i < kBrowsers; ++i) {
            profiles.push_back(std::make_unique<bench::ScratchDir>("browser"));
            browsers.push_back(start_browser(profiles.back()->path, "http://127.0.0.1:" + std::to_string(p) + "/"));
          }
        },
        port, &watching);
    for (pid_t b : browsers) {
      ::kill(b, SIGTERM);
      ::waitpid(b, nullptr, 0);
    }
  }
  state.counters["cpu_share_off"] = off_s / kMeasured_s;
  state.counters["cpu_share_on"] = on_s / kMeasured_s;
  state.counters["ratio"] = off_s > 0 ? on_s / off_s : 0.0;
  state.counters["connections"] = watching;
}
BENCHMARK(BM_IdleInstrumentWithFiveBrowsersWatching)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kvr
