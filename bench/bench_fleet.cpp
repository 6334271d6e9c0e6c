// SPDX-License-Identifier: MIT

// The fleet feed at scale: N instruments on the rig simulator (the demo
// set-up, drilling on), each on a virtual clock held to S times the wall
// clock, publishing through their Sparkplug edge nodes into one local
// mosquitto broker, and one subscriber taking every message at QoS 1. An
// instrument at S times the wall clock sends what S rigs send in real time
// (an NDATA a second, a record every 0.1 m drilled), so the node data a
// second delivered is the load in rigs (N × S while the instruments keep
// their pace). Figures over a window after every node has connected: records
// and messages a second delivered end to end, the latency of the live
// records (sent by the node the moment each was written, received by the
// subscriber; both clocks the machine's, in ms as Sparkplug timestamps
// are), the broker's share of a core, and after the run, records lost
// (acknowledged by the broker, per each rig's cursor, but never delivered)
// and pending (still waiting in a rig's history, to go after a restart).
//
//   kvr_bench_fleet                          N = 10, 100 and 500
//   KVR_BENCH_FLEET="10:1000 300:30" kvr_bench_fleet   N:S pairs of one's own
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "bench_process.h"
#include "history/history_record.h"
#include "shared/le_bytes.h"
#include "sparkplug/cursor_file.h"
#include "sparkplug/metrics.h"
#include "sparkplug/record_metrics.h"
#include "sparkplug/timestamps.h"
#include "sparkplug/topic.h"

namespace {

using namespace kvr;
using namespace kvr::bench;

constexpr double kRun_s = 24.0;    // wall time of each instrument's run
constexpr double kWarmup_s = 6.0;  // before the window: every node connected
constexpr double kWindow_s = 14.0;

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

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

bool listening(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::vector<uint32_t> written_records(const std::filesystem::path& hsdata) {
  std::ifstream f(hsdata, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> out;
  for (uint32_t j = 0; size_t{j} * 24 + 24 <= b.size(); ++j)
    if (b.compare(size_t{j} * 24, 24, std::string(24, '\0')) != 0) out.push_back(j);
  return out;
}

// Every message of the namespace, on a thread of libmosquitto's own.
struct Subscriber {
  std::mutex lock;
  std::map<std::string, std::set<uint32_t>> records;  // by node
  std::vector<double> latency_ms;                     // live records received within the window
  long window_records = 0, window_messages = 0, window_bytes = 0, window_node_data = 0;
  std::atomic<double> window_from{1e300}, window_to{1e300};
  mosquitto* mosq = nullptr;

  static void on_message(mosquitto*, void* self, const mosquitto_message* m) {
    static_cast<Subscriber*>(self)->take(m->topic, m->payload, m->payloadlen);
  }
  void take(const char* topic_text, const void* payload, int length) {
    const double t = now_s();
    const uint64_t arrived_ms = sparkplug::wall_epoch_ms();
    const auto topic = sparkplug::parse_topic(topic_text);
    if (!topic) return;
    const bool in_window = t >= window_from && t < window_to;
    std::lock_guard<std::mutex> g(lock);
    if (in_window) {
      ++window_messages;
      window_bytes += length;
    }
    if (in_window && topic->type == sparkplug::MessageType::kNData) ++window_node_data;
    if (topic->type != sparkplug::MessageType::kDData) return;
    sparkplug::Payload p;
    if (!p.ParseFromArray(payload, length)) return;
    const auto got = sparkplug::read_records(p);
    auto& mine = records[topic->node];
    for (const auto& r : got.records) {
      mine.insert(r.index);
      if (!in_window) continue;
      ++window_records;
      if (!r.historical) latency_ms.push_back(static_cast<double>(arrived_ms) - static_cast<double>(p.timestamp()));
    }
  }
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void BM_Fleet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double speed = static_cast<double>(state.range(1));
  for (auto _ : state) {
    ScratchDir root("fleet");
    const uint16_t port = free_port();
    {
      std::ofstream conf(root.path / "mosquitto.conf");
      conf << "listener " << port << " 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n"
           << "max_queued_messages 1000000\nset_tcp_nodelay true\n";
      if (geteuid() == 0) conf << "user root\n";
    }
    const pid_t broker =
        start_program("/usr/sbin/mosquitto", {"-c", (root.path / "mosquitto.conf").string()}, root.path);
    for (int i = 0; i < 500 && !listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!listening(port)) {
      state.SkipWithError("mosquitto does not start");
      break;
    }

    Subscriber sub;
    mosquitto_lib_init();
    sub.mosq = mosquitto_new("fleet-bench", true, &sub);
    mosquitto_message_callback_set(sub.mosq, Subscriber::on_message);
    mosquitto_connect(sub.mosq, "127.0.0.1", port, 30);
    mosquitto_subscribe(sub.mosq, nullptr, "spBv1.0/#", 1);
    mosquitto_loop_start(sub.mosq);

    // The rigs, their demo set-ups written side by side.
    std::vector<std::filesystem::path> dirs;
    std::vector<pid_t> setups;
    for (int i = 0; i < n; ++i) {
      dirs.push_back(root.path / ("rig-" + std::to_string(i)));
      std::filesystem::create_directories(dirs.back());
      setups.push_back(start_kvr(dirs.back(), {"--write-demo-setup"}));
    }
    for (pid_t p : setups) ended_well(p);
    std::vector<uint32_t> deepest_before(n, 0);
    for (int i = 0; i < n; ++i) {
      const auto before = written_records(dirs[i] / kHistoryFileName);
      deepest_before[i] = before.empty() ? 0 : before.back();
      std::ofstream settings(dirs[i] / "kvr.conf");
      settings << "sparkplug_node = rig-" << i << "\nsparkplug_backfill = off\n";
      settings.close();
      std::filesystem::permissions(dirs[i] / "kvr.conf",
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      std::ofstream script(dirs[i] / "run.txt");
      script << kRun_s * speed << " end\n";
    }
    const std::vector<std::string> args = {"--display",   "headless",
                                           "--clock",     "virtual",
                                           "--rig",       "drilling",
                                           "--speed",     std::to_string(speed),
                                           "--sparkplug", "mqtt://127.0.0.1:" + std::to_string(port),
                                           "--settings",  "kvr.conf",
                                           "--script",    "run.txt"};
    const double t0 = now_s();
    std::vector<pid_t> rigs;
    for (int i = 0; i < n; ++i) rigs.push_back(start_kvr(dirs[i], args));
    sub.window_from = t0 + kWarmup_s;
    sub.window_to = t0 + kWarmup_s + kWindow_s;
    while (now_s() < sub.window_from) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long broker_ticks_0 = cpu_ticks(broker);
    while (now_s() < sub.window_to) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long broker_ticks_1 = cpu_ticks(broker);
    const long broker_rss_kb = status_number(broker, "VmRSS");
    int ended = 0;
    for (pid_t p : rigs) ended += ended_well(p) ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the last messages through
    mosquitto_loop_stop(sub.mosq, true);
    mosquitto_destroy(sub.mosq);
    kill(broker, SIGTERM);
    ended_well(broker);

    long lost = 0, pending = 0, written_after = 0;
    for (int i = 0; i < n; ++i) {
      const auto cursor = sparkplug::read_cursor(dirs[i] / sparkplug::kCursorFileName).cursor;
      const int32_t acked = cursor ? cursor->acked : -1;
      const auto& got = sub.records["rig-" + std::to_string(i)];
      for (uint32_t j : written_records(dirs[i] / kHistoryFileName)) {
        if (j <= deepest_before[i]) continue;
        ++written_after;
        if (static_cast<int32_t>(j) > acked) {
          ++pending;
        } else if (!got.count(j)) {
          ++lost;
        }
      }
    }
    state.SetIterationTime(now_s() - t0);
    state.counters["rigs_simulated"] = n;
    state.counters["speed"] = speed;
    // A rig in real time sends an NDATA a second: what the node data
    // delivered says is the load in rigs (the instruments may run behind
    // their speed on a busy machine).
    state.counters["load_in_rigs"] = static_cast<double>(sub.window_node_data) / kWindow_s;
    state.counters["records_per_s"] = static_cast<double>(sub.window_records) / kWindow_s;
    state.counters["messages_per_s"] = static_cast<double>(sub.window_messages) / kWindow_s;
    state.counters["payload_kB_per_s"] = static_cast<double>(sub.window_bytes) / 1000.0 / kWindow_s;
    state.counters["broker_rss_MB"] = static_cast<double>(broker_rss_kb) / 1024.0;
    state.counters["latency_p50_ms"] = percentile(sub.latency_ms, 0.50);
    state.counters["latency_p99_ms"] = percentile(sub.latency_ms, 0.99);
    state.counters["broker_cpu_pct"] =
        100.0 * static_cast<double>(broker_ticks_1 - broker_ticks_0) / sysconf(_SC_CLK_TCK) / kWindow_s;
    state.counters["records_written"] = static_cast<double>(written_after);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["pending"] = static_cast<double>(pending);
    state.counters["runs_ended"] = ended;
  }
}

void fleets(benchmark::internal::Benchmark* b) {
  if (const char* own = std::getenv("KVR_BENCH_FLEET")) {
    std::istringstream pairs(own);
    for (std::string pair; pairs >> pair;) {
      const size_t colon = pair.find(':');
      if (colon == std::string::npos) continue;
      b->Args({std::stol(pair.substr(0, colon)), std::stol(pair.substr(colon + 1))});
    }
    return;
  }
  // About the same load in rigs, over ever more connections.
  b->Args({10, 500})->Args({100, 50})->Args({500, 10});
}
BENCHMARK(BM_Fleet)->Apply(fleets)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
