// SPDX-License-Identifier: MIT

// The WITS feed's cost to the instrument: idle poll passes a second on the
// system clock without the feed, with the feed and a client that reads,
// and with a second client that never reads (whose buffers are full, so
// every packet meets a socket that takes nothing); and the cost of one
// feed pass and of one record 02 at the sampling cycle's hand-off.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <sstream>
#include <thread>

#include "app/wits_setup.h"
#include "bench_clocks.h"
#include "bench_world.h"
#include "platform/linux_tcp_feed.h"
#include "platform/system_clock.h"
#include "platform/virtual_clock.h"
#include "wits/wits_feed.h"

namespace kvr {
namespace {

using bench::cpu_seconds;
using bench::wall_seconds;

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

int connect_to(uint16_t port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A client that reads everything in a thread of its own.
struct ReadingClient {
  explicit ReadingClient(uint16_t port) : fd(connect_to(port)), thread([this] { run(); }) {}
  ~ReadingClient() {
    stop = true;
    thread.join();
    ::close(fd);
  }
  void run() {
    char buf[65536];
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) bytes += 1;
    }
  }
  int fd;
  std::atomic<bool> stop{false};
  std::atomic<long> bytes{0};
  std::thread thread;
};

enum class Clients { kNoFeed, kReader, kReaderAndStalled };

// Idle poll passes a second with record 01 every 0.1 s (fifty times the
// default rate).
void BM_PollPassesWithFeed(benchmark::State& state) {
  const auto clients = static_cast<Clients>(state.range(0));
  SystemClock clock;
  BenchWorld w(clock);
  if (w.inst->start()) {
    state.SkipWithError("start-up failed (font not found?)");
    return;
  }
  const uint16_t port = free_port();
  std::unique_ptr<FeedLink> link;
  std::unique_ptr<wits::Feed> feed;
  std::ostringstream diagnostics;
  std::unique_ptr<ReadingClient> reader;
  int stalled = -1;
  if (clients != Clients::kNoFeed) {
    // A queue bound far above the test's fill, so that the stalled
    // client stays connected with its buffers full throughout.
    TcpFeedLimits limits;
    limits.queue_bytes = 4 << 20;
    link = make_tcp_feed("127.0.0.1", port, limits);
    feed =
        std::make_unique<wits::Feed>(w.inst->st, clock, *link, "tcp", 0.1, wits::WellIdentity{"KVR-1", 0}, diagnostics);
    feed->start();
    attach_wits_feed(*w.inst, *feed);
    reader = std::make_unique<ReadingClient>(port);
    if (clients == Clients::kReaderAndStalled) {
      stalled = connect_to(port, 2048);
      // Fill the stalled client's buffers before measuring.
      for (int i = 0; i < 1000; ++i) {
        link->send(std::string(1000, 'x'));
        std::string error;
        link->service(error);
      }
    }
  }
  for (auto _ : state) {
    const long passes0 = w.inst->host.passes();
    const double wall0 = wall_seconds(), cpu0 = cpu_seconds();
    while (wall_seconds() - wall0 < 3.0) w.inst->poll.geth();
    const double wall = wall_seconds() - wall0;
    state.counters["passes_per_s"] = static_cast<double>(w.inst->host.passes() - passes0) / wall;
    // The reading client's thread counts in too.
    state.counters["cpu_share_pct"] = 100.0 * (cpu_seconds() - cpu0) / wall;
  }
  if (feed) state.counters["packets"] = static_cast<double>(feed->packets_sent());
  if (clients == Clients::kReaderAndStalled)
    state.counters["stalled_dropped"] = diagnostics.str().find("dropped") != std::string::npos ? 1 : 0;
  if (stalled >= 0) ::close(stalled);
}
BENCHMARK(BM_PollPassesWithFeed)
    ->Arg(static_cast<int>(Clients::kNoFeed))
    ->Arg(static_cast<int>(Clients::kReader))
    ->Arg(static_cast<int>(Clients::kReaderAndStalled))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One feed pass (the link's service, no record due) and one record 02,
// with a reading client and a stalled one connected.
void BM_FeedWork(benchmark::State& state) {
  const bool record_02 = state.range(0) != 0;
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  State st;
  const uint16_t port = free_port();
  auto link = make_tcp_feed("127.0.0.1", port);
  std::ostringstream diagnostics;
  wits::Feed feed(st, clock, *link, "tcp", 3600.0, wits::WellIdentity{"KVR-1", 0}, diagnostics);
  feed.knowledge = [] { return wits::Knowledge{true, true}; };  // every item of the record goes out
  feed.start();
  ReadingClient reader(port);
  const int stalled = connect_to(port, 2048);
  for (int i = 0; i < 100; ++i) {
    clock.pass();
    feed.poll();
  }
  const std::array<float, 6> fields = {0.75f, 3.5f, 61.2f, 1490.1f, 790.0f, 101.3f};
  for (auto _ : state) {
    clock.pass();
    if (record_02) {
      feed.record_written(15003, fields);
    } else {
      feed.poll();
    }
  }
  ::close(stalled);
}
BENCHMARK(BM_FeedWork)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvr

BENCHMARK_MAIN();
