// SPDX-License-Identifier: MIT

// kvr-wits-listen: connects to a WITS level 0 feed and prints every packet
// it receives, item by item with the dictionary's names, for checking a rig
// installation from the PC that is to read the feed.
//
//   kvr-wits-listen HOST:PORT [--packets N]
//
// Ends when the feed closes the connection (status 0), after N packets
// with --packets N (status 0), when it cannot connect or the connection
// fails (status 1), or on a bad command line (status 2).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "platform/linux_tcp_client.h"
#include "shared/printable.h"
#include "wits/wits_dictionary.h"
#include "wits/wits_packet.h"
#include "wits/wits_target.h"

namespace {

// Reads a TCP stream and prints the WITS packets in it as they are completed. main() checks the
// command line, connects, and feeds each block of bytes to a single PacketReader, which returns
// the packets it could finish; print_packet() then writes them out. Connection news and errors go
// to stderr, which keeps them out of the packet listing. The loop has no condition of its own: it
// ends by returning on a read error, a closed connection or the wanted count.
constexpr double kConnectTimeout_s = 10.0;

const char kUsage[] =
    "Usage: kvr-wits-listen HOST:PORT [--packets N]\n"
    "Connects to a WITS level 0 feed and prints the packets it receives on standard\n"
    "output, item by item with the dictionary's names.\n\n"
    "  HOST:PORT     the feed: 127.0.0.1:5000, rig-pc:5000, [fd00::5]:5000\n"
    "  --packets N   stop after N packets (default: until the feed closes)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n\n"
    "Exit status: 0 the feed closed the connection, or N packets were received;\n"
    "1 no connection could be made, or it failed; 2 bad usage.\n";

constexpr kvr::OptionSpec kOptions[] = {{"--packets", true}};

int usage(const std::string& why) {
  std::fprintf(stderr, "kvr-wits-listen: %s\n", why.c_str());
  return kvr::kExitUsage;
}

void print_packet(long number, const kvr::wits::PacketReader::Packet& packet) {
  // An item code holds the record in its upper digits: 108 / 100 gives record 1, printed as 01.
  // The first item speaks for the whole packet, and a packet without items shows record 00.
  const int record = packet.items.empty() ? 0 : packet.items.front().code / 100;
  std::printf("packet %ld: record %02d, %zu items\n", number, record, packet.items.size());
  for (const auto& item : packet.items) {
    std::string_view name = kvr::wits::item_name(item.code);
    if (name.empty()) name = "(not in records 01 and 02)";
    // A string_view need not end in a null character, so its length is passed as the precision,
    // which printf takes as an int.
    std::printf("  %04u  %-42.*s %s\n", static_cast<unsigned>(item.code), static_cast<int>(name.size()), name.data(),
                item.value.c_str());
  }
  for (const auto& line : packet.bad_lines) std::printf("  ????  not an item line: %s\n", line.c_str());
  // Flushed per packet, so that a reader behind a pipe sees each one as it arrives.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  kvr::CommandLine line;
  std::string error;
  if (!kvr::parse_command_line("kvr-wits-listen", argc, argv, kOptions, line, error)) return usage(error);
  if (auto status = kvr::answer_help_or_version(line.help, line.version, "kvr-wits-listen", kUsage)) return *status;
  long want = 0;  // 0: until the feed closes
  for (const kvr::CommandLine::Option& given : line.options) {
    char* end = nullptr;
    want = std::strtol(given.value.c_str(), &end, 10);
    // Zero is refused because it stands for no limit in the loop below.
    if (end == given.value.c_str() || *end != '\0' || want <= 0)
      return usage("--packets needs a positive number (see kvr-wits-listen --help)");
  }
  if (line.operands.empty()) return usage("which feed? give HOST:PORT (see kvr-wits-listen --help)");
  if (line.operands.size() > 1)
    return usage("unexpected argument '" + kvr::printable(line.operands[1]) + "' (see kvr-wits-listen --help)");
  const std::string& where = line.operands.front();
  const auto hp = kvr::wits::parse_host_port(where);
  if (!hp) return usage("invalid HOST:PORT '" + kvr::printable(where) + "' (see kvr-wits-listen --help)");

  auto conn = kvr::connect_tcp(hp->host, hp->port, kConnectTimeout_s, error);
  if (!conn) {
    std::fprintf(stderr, "kvr-wits-listen: %s\n", error.c_str());
    return kvr::kExitFailed;
  }
  std::fprintf(stderr, "kvr-wits-listen: connected to %s\n", kvr::printable(where).c_str());
  // Lives outside the loop because a packet may be split over several reads, and the reader has to
  // keep the beginning until the rest comes.
  kvr::wits::PacketReader reader;
  long count = 0;
  char buf[4096];
  for (;;) {
    // Negative is a failure, zero the feed's orderly close, and anything else the number of bytes
    // now in buf, which may be fewer than its size.
    const long n = conn->read(buf, sizeof buf, error);
    if (n < 0) {
      std::fprintf(stderr, "kvr-wits-listen: %s\n", error.c_str());
      return kvr::kExitFailed;
    }
    if (n == 0) {
      std::fprintf(stderr, "kvr-wits-listen: the feed closed the connection after %ld packets\n", count);
      return 0;
    }
    for (const auto& packet : reader.feed(std::string_view(buf, static_cast<size_t>(n)))) {
      print_packet(++count, packet);
      // Tested after each packet and not after each read, so exactly N are printed even when one
      // read completes more.
      if (want > 0 && count >= want) return 0;
    }
  }
}
