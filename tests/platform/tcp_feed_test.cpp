// SPDX-License-Identifier: MIT

// The TCP server of the feed with real clients on the loopback interface:
// every client served, newcomers starting at a whole packet, a client that
// stops reading dropped without holding up the others, a server that
// never waits.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/linux_tcp_feed.h"
#include "support/socket_client.h"
#include "wits/wits_packet.h"

namespace kvr {
namespace {

using test::SocketClient;

// The number doubles as the hole depth, written without decimals, so the first item of packet 7
// reads back as "7" and a received packet can be matched to its turn. Packets get longer as the
// number gains digits.
std::string packet_number(int n) {
  wits::PacketBuilder p;
  p.number(wits::kHoleDepth01, n, 0).number(wits::kBitDepth01, 1000.0 + n, 2);
  return p.text();
}

struct TcpFeedTest : ::testing::Test {
  // Members are initialised in the order declared, so the port must stay above the link that is
  // made from it.
  uint16_t port = test::free_loopback_port();
  std::unique_ptr<FeedLink> link = make_tcp_feed("127.0.0.1", port);
  std::vector<std::string> notices;

  void SetUp() override {
    // The hook is set before the open so that no notice can come ahead of it. A failed assertion
    // in SetUp keeps the test body from running.
    link->notice = [this](const std::string& line) { notices.push_back(line); };
    std::string error;
    ASSERT_TRUE(link->open(error)) << error;
  }
  // Services the link until the client's connection has been taken in.
  void take_in() {
    // A client's connect can succeed while the connection still waits in the kernel's queue,
    // before the server has accepted it. Twenty rounds with a millisecond's sleep between them
    // give the link time to do so.
    std::string error;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(link->service(error)) << error;
      usleep(1000);
    }
  }
  static std::vector<wits::PacketReader::Packet> packets_of(const std::string& bytes) {
    wits::PacketReader r;
    return r.feed(bytes);
  }
};

TEST_F(TcpFeedTest, EveryClientGetsEveryPacketAndANewcomerStartsWithTheNextWholeOne) {
  SocketClient first(port);
  ASSERT_TRUE(first.connected());
  take_in();
  link->send(packet_number(1));
  // Joins after packet 1 went out and is taken in before packet 2, so exactly packets 2 and 3 are
  // due to it.
  SocketClient late(port);
  ASSERT_TRUE(late.connected());
  take_in();
  link->send(packet_number(2));
  link->send(packet_number(3));
  // Nothing services the link after the sends, so send() itself must have put these small packets
  // on the sockets.
  for (int i = 0; i < 20; ++i) {
    first.read_some(5);
    late.read_some(5);
  }
  EXPECT_EQ(first.received, packet_number(1) + packet_number(2) + packet_number(3));
  EXPECT_EQ(late.received, packet_number(2) + packet_number(3));
  EXPECT_TRUE(notices.empty());
}

TEST_F(TcpFeedTest, AClientThatStopsReadingIsDroppedWhileTheOtherGoesOn) {
  SocketClient reader(port);
  SocketClient stalled(port, 10.0, 2048);
  ASSERT_TRUE(reader.connected() && stalled.connected());
  take_in();
  std::string error;
  int sent = 0;
  // The limit of 20000 ends the loop if no drop is ever reported. The other client reads on every
  // turn so that it does not fall behind as well.
  while (notices.empty() && sent < 20000) {
    link->send(packet_number(++sent));
    ASSERT_TRUE(link->service(error)) << error;
    reader.read_some(0);
  }
  ASSERT_EQ(notices.size(), 1u) << "the client that never reads was never dropped";
  EXPECT_EQ(notices[0], "client " + stalled.name() + " dropped: it stopped reading");
  // The drop came after tens of kilobytes, not at the first full buffer.
  EXPECT_GT(sent * packet_number(1).size(), 32u * 1024);

  for (int more = 0; more < 50; ++more) link->send(packet_number(++sent));
  size_t all_bytes = 0;
  // Summed packet by packet because the lengths differ with the digits.
  for (int n = 1; n <= sent; ++n) all_bytes += packet_number(n).size();
  for (int i = 0; i < 200 && reader.received.size() < all_bytes; ++i) {
    ASSERT_TRUE(link->service(error)) << error;
    reader.read_some(5);
  }
  const auto got = packets_of(reader.received);
  ASSERT_EQ(got.size(), static_cast<size_t>(sent));
  // Packet n at index n - 1 rules out gaps, repeats and changes of order, including around the
  // drop.
  for (int n = 1; n <= sent; ++n) ASSERT_EQ(got[n - 1].items[0].value, std::to_string(n));

  // The dropped client finds its connection reset.
  while (stalled.read_some(100)) {
  }
  EXPECT_TRUE(stalled.reset);
  EXPECT_LT(stalled.received.size(), reader.received.size());
}

TEST_F(TcpFeedTest, ClientsThatLeaveAreLetGoAndAreNotMissed) {
  {
    SocketClient gone(port);
    ASSERT_TRUE(gone.connected());
    take_in();
  }
  // The link gets time to notice the departure before the next client connects.
  take_in();
  SocketClient stays(port);
  take_in();
  link->send(packet_number(7));
  stays.read_some(200);
  EXPECT_EQ(stays.received, packet_number(7));
  EXPECT_TRUE(notices.empty());
}

TEST_F(TcpFeedTest, OneClientMoreThanTheLimitIsRefused) {
  std::vector<std::string> refused;
  // Refusals arrive through trouble, not notice, which is why notices must stay empty below.
  link->trouble = [&](LinkTrouble kind, const std::string& line) {
    EXPECT_EQ(kind, LinkTrouble::kClientRefused);
    refused.push_back(line);
  };
  std::vector<std::unique_ptr<SocketClient>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<SocketClient>(port));
    // Taking in each client before the next connects fixes the order, so the refused ones are
    // those at index 8 and 9.
    take_in();
  }
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0], "client " + clients[8]->name() + " refused: 8 clients are served already");
  EXPECT_EQ(refused[1], "client " + clients[9]->name() + " refused: 8 clients are served already");
  link->send(packet_number(1));
  for (auto& c : clients) c->read_some(100);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(clients[static_cast<size_t>(i)]->received, packet_number(1)) << i;
  EXPECT_FALSE(clients[8]->connected());
  EXPECT_FALSE(clients[9]->connected());
}

TEST(TcpFeed, APortInUseFailsTheOpenWithTheReason) {
  const uint16_t port = test::free_loopback_port();
  auto first = make_tcp_feed("127.0.0.1", port);
  auto second = make_tcp_feed("127.0.0.1", port);
  std::string error;
  ASSERT_TRUE(first->open(error)) << error;
  EXPECT_FALSE(second->open(error));
  EXPECT_EQ(error, "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": Address already in use");
  EXPECT_FALSE(second->is_open());
  first->close();
  // The same object opens once the port is free: a failed open does not spoil a link for another
  // try.
  EXPECT_TRUE(second->open(error)) << error;
}

TEST(TcpFeed, AnAddressThatIsNoneOfThisMachinesFailsTheOpen) {
  auto link = make_tcp_feed("192.0.2.1", test::free_loopback_port());  // TEST-NET-1
  std::string error;
  EXPECT_FALSE(link->open(error));
  // Only the start of the message is compared, leaving the system's reason open.
  EXPECT_NE(error.find("cannot listen on 192.0.2.1"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvr
