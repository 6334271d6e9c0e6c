// kvr-wits-listen: connects to a WITS level 0 feed and prints every packet
// it receives, item by item with the dictionary's names, for checking a rig
// installation from the PC that is to read the feed.
//
//   kvr-wits-listen HOST:PORT [--packets N]
//
// Ends when the feed closes the connection (status 0), after N packets
// with --packets N (status 0), or when it cannot connect (status 1).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux_tcp_client.h"
#include "shared/printable.h"
#include "wits/wits_dictionary.h"
#include "wits/wits_packet.h"
#include "wits/wits_target.h"

namespace {

constexpr double kConnectTimeout_s = 10.0;

int usage(const char* why) {
  std::fprintf(stderr, "kvr-wits-listen: %s\nUsage: kvr-wits-listen HOST:PORT [--packets N]\n", why);
  return 2;
}

void print_packet(long number, const kvr::wits::PacketReader::Packet& packet) {
  const int record = packet.items.empty() ? 0 : packet.items.front().code / 100;
  std::printf("packet %ld: record %02d, %zu items\n", number, record, packet.items.size());
  for (const auto& item : packet.items) {
    std::string_view name = kvr::wits::item_name(item.code);
    if (name.empty()) name = "(not in records 01 and 02)";
    std::printf("  %04u  %-42.*s %s\n", static_cast<unsigned>(item.code), static_cast<int>(name.size()), name.data(),
                item.value.c_str());
  }
  for (const auto& line : packet.bad_lines) std::printf("  ????  not an item line: %s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string where;
  long want = 0;  // 0: until the feed closes
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::puts(
          "Usage: kvr-wits-listen HOST:PORT [--packets N]\n"
          "Connects to a WITS level 0 feed and prints the packets it receives.");
      return 0;
    }
    if (arg == "--packets") {
      if (i + 1 >= argc) return usage("--packets needs a number");
      char* end = nullptr;
      want = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || want <= 0) return usage("--packets needs a positive number");
    } else if (where.empty()) {
      where = arg;
    } else {
      return usage(("unexpected argument '" + kvr::printable(arg) + "'").c_str());
    }
  }
  if (where.empty()) return usage("which feed? give HOST:PORT");
  const auto hp = kvr::wits::parse_host_port(where);
  if (!hp) return usage(("invalid HOST:PORT '" + kvr::printable(where) + "'").c_str());

  std::string error;
  auto conn = kvr::connect_tcp(hp->host, hp->port, kConnectTimeout_s, error);
  if (!conn) {
    std::fprintf(stderr, "kvr-wits-listen: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "kvr-wits-listen: connected to %s\n", where.c_str());
  kvr::wits::PacketReader reader;
  long count = 0;
  char buf[4096];
  for (;;) {
    const long n = conn->read(buf, sizeof buf, error);
    if (n < 0) {
      std::fprintf(stderr, "kvr-wits-listen: %s\n", error.c_str());
      return 1;
    }
    if (n == 0) {
      std::fprintf(stderr, "kvr-wits-listen: the feed closed the connection after %ld packets\n", count);
      return 0;
    }
    for (const auto& packet : reader.feed(std::string_view(buf, static_cast<size_t>(n)))) {
      print_packet(++count, packet);
      if (want > 0 && count >= want) return 0;
    }
  }
}
