// SPDX-License-Identifier: MIT

// Brokers no real broker plays, made by the test itself: one that accepts
// and never answers, one that closes at once, one that accepts the
// connection and then acknowledges nothing. The instrument samples and
// draws as before (every pass of the run, on time), keeps its memory, and
// says one line for each episode of a broker it cannot use.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/sanitizers.h"
#include "support/sparkplug/fleet_site.h"

namespace kvr::test {
namespace {

enum class Peer { kSilent, kClosing, kConnackOnly };

// A listener on a free loopback port that treats every client as `peer`
// says, in a thread of its own.
class FakeBroker {
 public:
  explicit FakeBroker(Peer peer) : peer_(peer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listener_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeBroker() {
    stop_ = true;
    thread_.join();
    for (int fd : clients_) ::close(fd);
    ::close(listener_);
  }
  uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stop_) {
      std::vector<pollfd> fds = {{listener_, POLLIN, 0}};
      for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        if (peer_ == Peer::kClosing) {
          ::close(fd);
          continue;
        }
        clients_.push_back(fd);
        answered_.push_back(false);
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0 && peer_ == Peer::kConnackOnly && !answered_[i - 1]) {
          // The connection accepted, and never a word more.
          const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
          static_cast<void>(::write(fds[i].fd, connack, sizeof connack));
          answered_[i - 1] = true;
        }
      }
    }
  }

  Peer peer_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> clients_;
  std::vector<bool> answered_;
  std::thread thread_;
};

long rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int node_lines(const std::string& err) {
  int n = 0;
  for (size_t at = err.find("kvr: Sparkplug node"); at != std::string::npos;
       at = err.find("kvr: Sparkplug node", at + 1))
    ++n;
  return n;
}

TEST(SparkplugBadPeers, NoBrokerThatMisbehavesHoldsTheInstrumentUpOrGrowsIt) {
  struct Run {
    const char* what;
    Peer peer;
    int lines;              // lines on stderr
    const char* complaint;  // a part of the line
  };
  const Run runs[] = {
      {"silent", Peer::kSilent, 1, "no answer from the broker within 10 s"},
      {"closing", Peer::kClosing, 1, "mqtt://127.0.0.1:"},
      {"acknowledging nothing", Peer::kConnackOnly, 0, nullptr},
  };
  // All three at once, for twelve seconds of wall time (the silent one is
  // given up after ten), drilling a record a second of the clock.
  struct Running {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<FakeBroker> broker;
    std::unique_ptr<ChildProcess> kvr;
    long rss_early_kb = 0;
  };
  std::vector<Running> running;
  const auto started = std::chrono::steady_clock::now();
  for (const Run& r : runs) {
    Running x;
    x.dir = std::make_unique<TempDir>(in_memory_temp_base());
    x.broker = std::make_unique<FakeBroker>(r.peer);
    prepare_drill_site(x.dir->path(), DrillSite{});
    write_settings(x.dir->path(), {"sparkplug_node = rig-8"});
    Script s;
    s.drill(record_a_second(1.0, 550)).at(600, "dump", "end.json").at(600, "end");
    x.kvr = std::make_unique<ChildProcess>(
        x.dir->path(), KVR_BINARY,
        kvr_arguments(x.dir->path(), s.text(),
                      {"--speed", "50", "--sparkplug", "mqtt://127.0.0.1:" + std::to_string(x.broker->port())}),
        "kvr");
    running.push_back(std::move(x));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (Running& x : running) x.rss_early_kb = rss_kb(x.kvr->pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(9000));
  for (size_t i = 0; i < running.size(); ++i) {
    Running& x = running[i];
    const Run& r = runs[i];
    const long rss_late_kb = rss_kb(x.kvr->pid());
    ASSERT_EQ(x.kvr->wait(30), 0) << r.what << ": " << x.kvr->err();
    // Only the plain build measures memory (the sanitizer keeps what is freed).
    if (!kUnderAsan) {
      EXPECT_LT(rss_late_kb - x.rss_early_kb, 1024) << r.what << ": " << x.rss_early_kb << " kB, then " << rss_late_kb;
    }
    EXPECT_EQ(read_json(x.dir->path() / "end.json")["passes"].get<long>(), 60000) << r.what;
    const std::string err = x.kvr->err();
    EXPECT_EQ(node_lines(err), r.lines) << r.what << ": " << err;
    if (r.complaint) {
      EXPECT_NE(err.find(r.complaint), std::string::npos) << r.what << ": " << err;
    }
    EXPECT_GE(x.broker->connections(), 1) << r.what;
  }
  // On time: twelve seconds of wall time for 600 s of the clock at 50
  // times the wall clock, whatever the brokers did.
  const double took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!kUnderAsan) {
    EXPECT_LT(took_s, 14.0);
  }
  EXPECT_GE(running[1].broker->connections(), 4) << "tried again every 2 s";
}

}  // namespace
}  // namespace kvr::test
