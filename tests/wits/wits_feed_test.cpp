// SPDX-License-Identifier: MIT

// The WITS feed of the kvr program during scripted drilling runs, read by
// real clients on the loopback interface and through a pseudo-terminal:
// the packet grammar, record 01 against the state dump taken in the same
// poll pass, record 02 once per new history record against the history
// file, a client that never reads dropped while the others receive every
// packet, a late client starting at a whole packet, a port that is taken
// reported once and served once it is free.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/drill_site.h"
#include "support/run_kvr.h"
#include "support/socket_client.h"
#include "wits/wits_packet.h"

namespace kvr::test {
namespace {

using Packet = wits::PacketReader::Packet;

const std::string kListen = std::filesystem::path(KVR_BINARY).parent_path() / "kvr-wits-listen";

std::vector<Packet> packets_of(const std::string& bytes) {
  wits::PacketReader reader;
  return reader.feed(bytes);
}

std::map<int, std::string> items(const Packet& p) {
  std::map<int, std::string> m;
  for (const auto& item : p.items) m[item.code] = item.value;
  return m;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

float yyy(const nlohmann::json& dump, int i) { return dump["YYY"][static_cast<size_t>(i)].get<float>(); }

// Reads the clients until the program ends, then once more.
void read_until_end(ChildProcess& kvr, std::initializer_list<SocketClient*> clients) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (kvr.running() && std::chrono::steady_clock::now() < give_up)
    for (SocketClient* c : clients) c->read_some(2);
  for (SocketClient* c : clients)
    while (c->read_some(50)) {
    }
}

// 5 cm every 0.5 s from T 2: 100.00 m to 102.00 m by T 21.5, a new
// record every second.
Pace two_metres() {
  Pace pace;
  pace.first_s = 2.0;
  pace.every_s = 0.5;
  pace.pulses = 50;
  pace.steps = 40;
  return pace;
}

TEST(WitsFeed, ScriptedDrillingSendsRecordOneEachIntervalAndRecordTwoEachNewRecord) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.drill(two_metres());
  for (int t : {10, 20, 30}) script.at(t, "dump", "d" + std::to_string(t) + ".json");
  script.at(31, "end");
  const uint16_t port = free_loopback_port();
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), script.text(), {"--speed", "20", "--wits", "tcp:" + std::to_string(port)}),
                   "kvr");
  SocketClient client(port);
  ASSERT_TRUE(client.connected()) << kvr.err();
  ChildProcess listen(dir.path(), kListen, {"127.0.0.1:" + std::to_string(port), "--packets", "10"}, "listen");
  read_until_end(kvr, {&client});
  ASSERT_EQ(kvr.wait(10), 0) << kvr.err();
  EXPECT_EQ(kvr.err(), "");

  // The grammar: packets back to back, each "&&", item lines of four
  // digits and a decimal number, "!!", every line ended by CR LF.
  static const std::regex kPacket(R"(&&\r\n(\d{4}-?\d+(\.\d+)?\r\n)+!!\r\n)");
  const std::string& bytes = client.received;
  ASSERT_FALSE(bytes.empty());
  size_t at = 0;
  int packet_count = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("!!\r\n", at);
    ASSERT_NE(end, std::string::npos) << "unfinished packet at byte " << at;
    ASSERT_TRUE(std::regex_match(bytes.substr(at, end + 4 - at), kPacket)) << bytes.substr(at, end + 4 - at);
    at = end + 4;
    ++packet_count;
  }
  const std::vector<Packet> packets = packets_of(bytes);
  ASSERT_EQ(packets.size(), static_cast<size_t>(packet_count));

  // Record 01 at 10, 20 and 30 s carries what the dump of the same pass holds.
  for (int t : {10, 20, 30}) {
    const auto dump = read_json(dir / ("d" + std::to_string(t) + ".json"));
    const std::string time = "0905" + std::to_string(7 + t);
    int found = 0;
    for (const Packet& p : packets) {
      auto m = items(p);
      if (m.count(106) == 0 || m[106] != time) continue;
      ++found;
      EXPECT_EQ(m[105], "240315");
      EXPECT_EQ(m[108], fixed(yyy(dump, 2), 2)) << "bit depth at " << t;
      EXPECT_EQ(m[110], fixed(yyy(dump, 0), 2)) << "hole depth at " << t;
      EXPECT_EQ(m[112], fixed(yyy(dump, 6), 2)) << "hook height at " << t;
      EXPECT_EQ(m[114], fixed(yyy(dump, 14), 1)) << "hook load at " << t;
      // The drill site holds no string weight: while it drills, the weight
      // on bit is not known, and is not sent as a 0.
      ASSERT_EQ(dump["ZT"].get<int>() & 0x20, 0x20) << "drilling at " << t;
      EXPECT_EQ(m.count(116), 0u) << "weight on bit at " << t << ": " << m[116];
      // A short integer in the dictionary: the return flow in whole per cent.
      EXPECT_EQ(m[128], std::to_string(std::lround(yyy(dump, 16)))) << "return flow at " << t;
      // The lag depth once it has been placed (the walk through the empty
      // records above 100 m takes the first seconds); never a made-up 0.
      if (m.count(139) || t > 10) {
        EXPECT_EQ(m[139], fixed(yyy(dump, 1), 2)) << "lag depth at " << t;
      } else {
        EXPECT_EQ(yyy(dump, 1), 0.0f) << "lag depth left out at " << t;
      }
      EXPECT_EQ(m[140], fixed(yyy(dump, 5), 2)) << "gas at " << t;
      ASSERT_GT(yyy(dump, 4), 0.0f);
      EXPECT_EQ(m[113], fixed(0.1 / (static_cast<double>(yyy(dump, 4)) / 60.0), 2)) << "penetration rate at " << t;
    }
    EXPECT_EQ(found, 1) << "record 01 of " << time;
  }
  EXPECT_FLOAT_EQ(yyy(read_json(dir / "d30.json"), 0), 102.0f);

  // Record 02: one per record written, 100.1 m to 102.0 m, in order, with
  // the record's fields as the history file holds them.
  const std::vector<uint8_t> hs = read_bytes(dir / "hsdata.dat");
  std::vector<std::string> depths;
  for (const Packet& p : packets) {
    auto m = items(p);
    if (m.count(208) == 0) continue;
    depths.push_back(m[208]);
    const uint32_t j = record_index(std::stod(m[208]) + 0.001);
    EXPECT_EQ(m[228], fixed(history_field(hs, j, 0), 2)) << "drilling time of " << j;
    EXPECT_EQ(m[229], fixed(history_field(hs, j, 1), 2)) << "gas peak of " << j;
    // The lag depth once it has been placed (the first records are
    // written while the walk through the empty records above 100 m goes on).
    if (m.count(230) || j > 1010) {
      EXPECT_EQ(m[230], fixed(history_field(hs, j, 3), 2)) << "lag depth of " << j;
    } else {
      EXPECT_EQ(history_field(hs, j, 3), 0.0f) << "lag depth of " << j << " left out";
    }
    EXPECT_EQ(m[212], fixed(history_field(hs, j, 4), 1)) << "hook load of " << j;
    EXPECT_EQ(m[221], std::to_string(std::lround(history_field(hs, j, 2)))) << "return flow of " << j;
    EXPECT_EQ(m.count(211), 0u) << "weight on bit of " << j << " drilled without a string weight: " << m[211];
    ASSERT_GT(history_field(hs, j, 0), 0.0f);
    EXPECT_EQ(m[210], fixed(0.1 / (static_cast<double>(history_field(hs, j, 0)) / 60.0), 2));
  }
  std::vector<std::string> want;
  for (int j = 1001; j <= 1020; ++j) want.push_back(fixed(j / 10.0, 2));
  EXPECT_EQ(depths, want);

  // The receiving check tool names the items.
  ASSERT_EQ(listen.wait(10), 0) << listen.err();
  const std::string shown = listen.out();
  EXPECT_NE(shown.find(": record 01, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(": record 02, "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n  0110  Depth Hole (meas)      "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n  0208  Depth Hole (meas)      "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n  0229  < SPARE 2 > gas peak of the 0.1 m  "), std::string::npos) << shown;
  EXPECT_NE(shown.find("packet 10: record"), std::string::npos) << shown;
}

TEST(WitsFeed, AClientThatNeverReadsIsDroppedWhileTheOthersReceiveEveryPacket) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  Script script;
  script.drill(two_metres());
  script.at(100, "end");
  const uint16_t port = free_loopback_port();
  // Ten records 01 a second of the instrument's clock, fifty seconds of it
  // a second of wall time: a client that does not read has filled its
  // buffers and the feed's queue for it about halfway through the run.
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), script.text(),
                                 {"--speed", "50", "--wits", "tcp:" + std::to_string(port), "--wits-interval", "0.1"}),
                   "kvr");
  SocketClient reader(port);
  SocketClient stalled(port, 10.0, 2048);
  ASSERT_TRUE(reader.connected() && stalled.connected()) << kvr.err();
  std::unique_ptr<SocketClient> late;
  size_t reader_packets = 0, counted_to = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (kvr.running() && std::chrono::steady_clock::now() < give_up) {
    reader.read_some(2);
    if (late) late->read_some(0);
    for (size_t at; (at = reader.received.find("!!\r\n", counted_to)) != std::string::npos; counted_to = at + 4)
      ++reader_packets;
    if (!late && reader_packets >= 250) late = std::make_unique<SocketClient>(port);
  }
  ASSERT_EQ(kvr.wait(10), 0) << kvr.err();
  ASSERT_TRUE(late) << "the reader never got 250 packets: " << kvr.err();
  while (reader.read_some(50)) {
  }
  while (late->read_some(50)) {
  }

  // The client that never read was dropped, with one line naming it; the
  // others were not.
  const std::string err = kvr.err();
  EXPECT_EQ(err, "kvr: WITS feed tcp:127.0.0.1:" + std::to_string(port) + ": client " + stalled.name() +
                     " dropped: it stopped reading\n");
  while (stalled.read_some(50)) {
  }
  EXPECT_TRUE(stalled.reset);

  // The reader got every record 01: ten for each whole second of the run.
  const std::vector<Packet> got = packets_of(reader.received);
  std::map<std::string, int> per_second;
  for (const Packet& p : got) {
    auto m = items(p);
    if (m.count(106)) ++per_second[m[106]];
  }
  ASSERT_GE(per_second.size(), 95u);
  for (auto it = std::next(per_second.begin()); it != std::prev(per_second.end()); ++it)
    EXPECT_EQ(it->second, 10) << "record 01 packets at " << it->first;
  EXPECT_EQ(std::prev(per_second.end())->first, "090646");  // the run's last second, 99.x s
  int records_02 = 0;
  for (const Packet& p : got) records_02 += items(p).count(208) ? 1 : 0;
  EXPECT_EQ(records_02, 20);

  // The late client began with a whole packet and got the same packets as
  // the reader from then on.
  ASSERT_EQ(late->received.substr(0, 4), "&&\r\n");
  const std::vector<Packet> late_got = packets_of(late->received);
  ASSERT_GT(late_got.size(), 10u);
  ASSERT_LE(late_got.size(), got.size());
  for (size_t k = 0; k < late_got.size(); ++k) {
    const Packet& a = late_got[k];
    const Packet& b = got[got.size() - late_got.size() + k];
    EXPECT_TRUE(a.bad_lines.empty());
    ASSERT_EQ(a.items.size(), b.items.size()) << "packet " << k;
    for (size_t i = 0; i < a.items.size(); ++i) ASSERT_EQ(a.items[i].value, b.items[i].value) << "packet " << k;
  }
  EXPECT_EQ(late->received.substr(late->received.size() - 4), "!!\r\n");
}

TEST(WitsFeed, APortThatIsTakenIsReportedOnceAndServedOnceItIsFree) {
  TempDir dir;
  const uint16_t port = free_loopback_port();
  const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // not inherited by kvr
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  // The feed switched on in the settings file, as an installer would.
  std::ofstream(dir / "kvr.conf") << "wits = tcp:" << port << "\nwits_interval = 1\n";
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  ChildProcess kvr(dir.path(), KVR_BINARY, kvr_arguments(dir.path(), "40 end\n", {"--speed", "20"}), "kvr");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (kvr.err().find("cannot listen") == std::string::npos && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::close(blocker);
  SocketClient client(port, 60.0);
  ASSERT_TRUE(client.connected());
  read_until_end(kvr, {&client});
  ASSERT_EQ(kvr.wait(10), 0);
  EXPECT_EQ(kvr.err(), "kvr: WITS feed tcp:127.0.0.1:" + std::to_string(port) + ": cannot listen on 127.0.0.1 port " +
                           std::to_string(port) + ": Address already in use; trying again every 5 s\n");
  EXPECT_GT(packets_of(client.received).size(), 5u);
}

TEST(WitsFeed, TheSerialLineCarriesThePacketsThroughAPseudoTerminal) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string line = ptsname(master);
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), "20 end\n",
                                 {"--speed", "20", "--wits", "serial:" + line + ":19200", "--wits-interval", "1"}),
                   "kvr");
  std::string bytes;
  pollfd p{master, POLLIN, 0};
  while (kvr.running() || ::poll(&p, 1, 50) > 0) {
    if (::poll(&p, 1, 5) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) bytes.append(buf, static_cast<size_t>(n));
    if (n <= 0 && !kvr.running()) break;
  }
  ::close(master);
  EXPECT_EQ(kvr.wait(10), 0) << kvr.err();
  EXPECT_EQ(kvr.err(), "");
  ASSERT_EQ(bytes.substr(0, 4), "&&\r\n");
  const std::vector<Packet> got = packets_of(bytes);
  ASSERT_GE(got.size(), 19u);
  for (const Packet& pk : got) {
    EXPECT_TRUE(pk.bad_lines.empty());
    EXPECT_EQ(items(pk)[110], "100.00");
  }
}

// The demo as a user first meets it: the set-up holds the string weight of
// its rig, so the drilling it starts with shows a weight on bit, and the
// feed carries that weight, not a 0.
TEST(WitsFeed, AFreshDemoSetUpDrillsWithItsWeightOnBitAndSendsIt) {
  TempDir dir;
  const RunResult setup = run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"});
  ASSERT_EQ(setup.status, 0) << setup.err;
  const uint16_t port = free_loopback_port();
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), "20 dump d.json\n20 truth t.json\n21 end\n",
                                 {"--rig", "drilling", "--speed", "20", "--wits", "tcp:" + std::to_string(port),
                                  "--wits-interval", "1"}),
                   "kvr");
  SocketClient client(port);
  ASSERT_TRUE(client.connected()) << kvr.err();
  read_until_end(kvr, {&client});
  ASSERT_EQ(kvr.wait(10), 0) << kvr.err();

  const auto dump = read_json(dir / "d.json");
  const auto truth = read_json(dir / "t.json");
  ASSERT_EQ(dump["ZT"].get<int>() & 0x20, 0x20) << "the demo drills from the start";
  const float wob = yyy(dump, 15);
  const double true_wob = truth["wob_kN"].get<double>();
  ASSERT_GT(true_wob, 20.0);
  EXPECT_NEAR(wob, true_wob, 0.1 * true_wob) << "weight on bit on the panel against the rig's";
  int found = 0;
  for (const Packet& p : packets_of(client.received)) {
    auto m = items(p);
    if (m.count(106) == 0 || m[106] != "090527") continue;
    ++found;
    EXPECT_EQ(m[116], fixed(wob, 1));
  }
  EXPECT_EQ(found, 1) << "record 01 of 09:05:27";
}

// The items as the public WITS dictionary types them: A text (16
// characters at most), S a short and L a long integer, F a number with
// decimals. This list is the test's own copy of the dictionary's types.
char dictionary_type(int code) {
  switch (code) {
    case 101:
    case 201:
      return 'A';
    case 102:
    case 103:
    case 107:
    case 128:
    case 202:
    case 203:
    case 207:
    case 221:
      return 'S';
    case 104:
    case 105:
    case 106:
    case 204:
    case 205:
    case 206:
      return 'L';
    default:
      return 'F';
  }
}

bool fits_type(char type, const std::string& value) {
  static const std::regex kInteger(R"(-?\d+)"), kNumber(R"(-?\d+(\.\d+)?)"), kText(R"([ -~]{1,16})");
  switch (type) {
    case 'A':
      return std::regex_match(value, kText);
    case 'S':
      return std::regex_match(value, kInteger) && std::stol(value) >= -32768 && std::stol(value) <= 32767;
    case 'L':
      return std::regex_match(value, kInteger) && std::stoll(value) >= -2147483648LL &&
             std::stoll(value) <= 2147483647LL;
    default:
      return std::regex_match(value, kNumber);
  }
}

// Records 01 and 02 with the well the installer names in the settings
// file, a sequence number each, and the activity code following the rig's
// state as the operator switches it: drilling, pumps off, string in the
// slips, back on the hook, pumps on, the bit picked up off bottom.
TEST(WitsFeed, RecordsCarryEachItemInItsTypeTheWellAndTheRigsActivity) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  const uint16_t port = free_loopback_port();
  std::ofstream(dir / "kvr.conf") << "wits = tcp:" << port
                                  << "\nwits_interval = 1\nwits_well = KVR-1 East\nwits_sidetrack = 2\n";
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  Script script;
  script.at(0, "adc", "3 1000");  // a return flow with decimals
  script.drill(two_metres());
  script.at(22.5, "key", "2");          // pumps off
  script.at(24.5, "key", "1");          // the string set in the slips
  script.at(26.5, "key", "1");          // on the hook again
  script.at(28.5, "key", "2");          // pumps on: the bit is on bottom
  script.at(29.5, "pulses", "0 1000");  // picked up 1 m off bottom
  script.at(33, "end");
  ChildProcess kvr(dir.path(), KVR_BINARY, kvr_arguments(dir.path(), script.text(), {"--speed", "20"}), "kvr");
  SocketClient client(port);
  ASSERT_TRUE(client.connected()) << kvr.err();
  ChildProcess listen(dir.path(), kListen, {"127.0.0.1:" + std::to_string(port), "--packets", "3"}, "listen");
  read_until_end(kvr, {&client});
  ASSERT_EQ(kvr.wait(10), 0) << kvr.err();
  EXPECT_EQ(kvr.err(), "");

  const std::vector<Packet> packets = packets_of(client.received);
  ASSERT_GT(packets.size(), 40u);
  long next_01 = 1, next_02 = 1;
  std::map<std::string, std::string> activity_at;  // record 01's time → activity code
  std::map<std::string, std::map<int, std::string>> record_01_at;
  for (const Packet& p : packets) {
    EXPECT_TRUE(p.bad_lines.empty());
    for (const auto& item : p.items)
      EXPECT_TRUE(fits_type(dictionary_type(item.code), item.value))
          << "item " << item.code << " '" << item.value << "' is not of type " << dictionary_type(item.code);
    auto m = items(p);
    const int record = p.items.front().code / 100;
    ASSERT_TRUE(record == 1 || record == 2) << p.items.front().code;
    const int base = record * 100;
    EXPECT_EQ(m[base + 1], "KVR-1 East");
    EXPECT_EQ(m[base + 2], "2");
    EXPECT_EQ(m[base + 3], std::to_string(record));
    EXPECT_EQ(m[base + 4], std::to_string(record == 1 ? next_01++ : next_02++)) << "sequence of record " << record;
    ASSERT_EQ(m.count(base + 7), 1u) << "activity code in record " << record;
    if (record == 1) {
      activity_at[m[106]] = m[107];
      record_01_at[m[106]] = m;
    }
    if (record == 2) {
      EXPECT_EQ(m[207], "2") << "a record drilled is written while drilling";
    }
  }
  EXPECT_EQ(next_02, 21) << "twenty records 02";
  // 2 drilling, 0 undefined (pumps off on the hook), 3 connection (in the
  // slips), 7 circulating off bottom.
  const std::vector<std::pair<int, std::string>> want = {{1, "2"},  {10, "2"}, {21, "2"}, {22, "2"}, {23, "0"},
                                                         {24, "0"}, {25, "3"}, {26, "3"}, {27, "0"}, {28, "0"},
                                                         {29, "2"}, {30, "7"}, {31, "7"}, {32, "7"}};
  const auto time_of = [](int t) {
    char time[16];
    std::snprintf(time, sizeof time, "0905%02d", 7 + t);
    return std::string(time);
  };
  for (const auto& [t, code] : want) EXPECT_EQ(activity_at[time_of(t)], code) << "activity at T " << t;

  // Every item the instrument knows, and no other. The drill site holds no
  // string weight: the weight on bit of drilling, and of the bit standing
  // on bottom with the pumps off, is not known; in the slips and off bottom
  // it is a true 0.
  std::vector<int> want_items = {101, 102, 103, 104, 105, 106, 107, 108, 110, 112, 113, 114, 128, 139, 140};
  for (int t : {20, 24, 26, 31}) {
    auto codes = want_items;
    if (t == 26 || t == 31) codes.push_back(116);
    std::sort(codes.begin(), codes.end());
    std::vector<int> got;
    for (const auto& [code, value] : record_01_at[time_of(t)]) got.push_back(code);
    EXPECT_EQ(got, codes) << "record 01 at T " << t;
    if (t == 26 || t == 31) {
      EXPECT_EQ(record_01_at[time_of(t)][116], "0.0") << "weight on bit at T " << t;
    }
  }

  // The receiving check tool shows the text item as it came.
  ASSERT_EQ(listen.wait(10), 0) << listen.err();
  const std::string name = "Well Identifier";
  EXPECT_NE(listen.out().find("\n  0101  " + name + std::string(42 - name.size(), ' ') + " KVR-1 East\n"),
            std::string::npos)
      << listen.out();
}

// A connect storm while the feed serves its eight clients: each client
// refused is turned away, but the installer is told once per storm, and
// once more when it is over (a minute of the clock without a refusal), with
// how many were refused.
TEST(WitsFeed, AConnectStormIsToldOnceWhenItBeginsAndOnceWhenItEnds) {
  TempDir dir;
  prepare_drill_site(dir.path(), DrillSite{});
  const uint16_t port = free_loopback_port();
  ChildProcess kvr(dir.path(), KVR_BINARY,
                   kvr_arguments(dir.path(), "1800 end\n",
                                 {"--speed", "40", "--wits", "tcp:" + std::to_string(port), "--wits-interval", "1"}),
                   "kvr");
  std::vector<std::unique_ptr<SocketClient>> served;
  for (int i = 0; i < 8; ++i) {
    served.push_back(std::make_unique<SocketClient>(port));
    ASSERT_TRUE(served.back()->connected()) << kvr.err();
  }
  // Every one of them is served: each gets a packet.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto keep_reading = [&] {
    for (auto& c : served) c->read_some(0);
  };
  const auto all_served = [&] {
    for (auto& c : served)
      if (c->received.find("!!\r\n") == std::string::npos) return false;
    return true;
  };
  while (!all_served() && std::chrono::steady_clock::now() < give_up) {
    keep_reading();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(all_served()) << kvr.err();

  const std::string feed = "kvr: WITS feed tcp:127.0.0.1:" + std::to_string(port) + ": ";
  const auto lines = [&] {
    const std::string err = kvr.err();
    return std::count(err.begin(), err.end(), '\n');
  };
  std::vector<int> storms;
  for (int storm_size : {200, 30}) {
    int refused = 0;
    for (int i = 0; i < storm_size; ++i) {
      SocketClient c(port, 2.0);
      if (c.connected()) ++refused;
      // A millisecond apart: faster, they would fill the listening
      // socket's backlog between two passes of the program, and the
      // system would hold a connection back for a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (i % 20 == 0) keep_reading();
    }
    storms.push_back(refused);
    const long want_lines = 2 * static_cast<long>(storms.size());
    while (lines() < want_lines && kvr.running() && std::chrono::steady_clock::now() < give_up) {
      keep_reading();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_EQ(storms.size(), 2u);
  EXPECT_GT(storms[0], 190);
  std::vector<std::string> told;
  std::istringstream err(kvr.err());
  for (std::string line; std::getline(err, line);) told.push_back(line);
  ASSERT_EQ(told.size(), 4u) << kvr.err();
  for (int k : {0, 1}) {
    const std::string& begun = told[static_cast<size_t>(2 * k)];
    EXPECT_EQ(begun.substr(0, feed.size() + 17), feed + "client 127.0.0.1:") << begun;
    const std::string rest =
        " refused: 8 clients are served already; more are counted, not told, until there has been none for 60 s";
    EXPECT_TRUE(begun.size() > rest.size() && begun.substr(begun.size() - rest.size()) == rest) << begun;
    EXPECT_EQ(told[static_cast<size_t>(2 * k + 1)],
              feed + "none for 60 s: " + std::to_string(storms[static_cast<size_t>(k)]) + " clients refused in all");
  }
  // The clients served were never disturbed.
  for (auto& c : served) EXPECT_TRUE(c->connected());
}

}  // namespace
}  // namespace kvr::test
