// SPDX-License-Identifier: MIT

// The serial feed through a pseudo-terminal pair: the line set raw 8N1 at
// its rate without flow control, packets arriving unchanged, a line that
// does not drain never holding the sender up, a line that goes away
// failing the link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux_serial_feed.h"
#include "wits/wits_packet.h"

namespace kvr {
namespace {

struct PtyPair {
  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave_name = ptsname(master);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
  }
  std::string read_all(int wait_ms) {
    std::string got;
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      wait_ms = 20;
    }
    return got;
  }
  int master = -1;
  std::string slave_name;
};

std::string sample_packet() {
  wits::PacketBuilder p;
  p.digits6(wits::kDate01, 2024, 3, 15).number(wits::kHoleDepth01, 1500.25, 2);
  return p.text();
}

TEST(SerialFeed, SetsTheLineRaw8N1AtItsRateAndPacketsArriveUnchanged) {
  PtyPair pty;
  ASSERT_FALSE(pty.slave_name.empty());
  auto link = make_serial_feed(pty.slave_name, 19200);
  std::string error;
  ASSERT_TRUE(link->open(error)) << error;

  const int probe = open(pty.slave_name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(probe, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(probe, &tio), 0);
  close(probe);
  EXPECT_EQ(cfgetospeed(&tio), B19200);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);  // CR LF leaves as it was written
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);

  link->send(sample_packet());
  ASSERT_TRUE(link->service(error)) << error;
  EXPECT_EQ(pty.read_all(500), sample_packet());
}

TEST(SerialFeed, ALineThatDoesNotDrainNeverHoldsTheSenderUpAndLeavesWholePacketsOut) {
  PtyPair pty;
  auto link = make_serial_feed(pty.slave_name, 9600, 4096);
  std::vector<std::string> left_out;
  link->trouble = [&](LinkTrouble kind, const std::string& line) {
    EXPECT_EQ(kind, LinkTrouble::kPacketLeftOut);
    left_out.push_back(line);
  };
  std::string error;
  ASSERT_TRUE(link->open(error)) << error;
  // A write that waited for the line would hang here: nobody reads it.
  for (int i = 0; i < 2000; ++i) {
    link->send(sample_packet());
    ASSERT_TRUE(link->service(error)) << error;
  }
  // Each packet left out is told to the feed, which tells the installer by
  // the episode; most of the 2000 never fit.
  ASSERT_GT(left_out.size(), 1000u);
  EXPECT_EQ(left_out[0], pty.slave_name + " does not take the packets fast enough: packet left out");
  // What reached the line is whole packets, back to back.
  std::string got;
  for (int i = 0; i < 50; ++i) {
    got += pty.read_all(20);
    ASSERT_TRUE(link->service(error)) << error;
  }
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.size() % sample_packet().size(), 0u);
  for (size_t at = 0; at < got.size(); at += sample_packet().size())
    ASSERT_EQ(got.compare(at, sample_packet().size(), sample_packet()), 0) << "at byte " << at;
}

TEST(SerialFeed, ALineThatGoesAwayFailsTheLinkAndAMissingDeviceFailsTheOpen) {
  auto pty = std::make_unique<PtyPair>();
  const std::string name = pty->slave_name;
  auto link = make_serial_feed(name, 9600);
  std::string error;
  ASSERT_TRUE(link->open(error)) << error;
  pty.reset();  // the far end hangs up
  link->send(sample_packet());
  EXPECT_FALSE(link->service(error));
  EXPECT_NE(error.find("cannot write to " + name), std::string::npos) << error;
  EXPECT_FALSE(link->is_open());

  auto missing = make_serial_feed("/dev/kvr-no-such-line", 9600);
  EXPECT_FALSE(missing->open(error));
  EXPECT_EQ(error, "cannot open /dev/kvr-no-such-line: No such file or directory");
  auto not_a_line = make_serial_feed("/dev/null", 9600);
  EXPECT_FALSE(not_a_line->open(error));
  EXPECT_NE(error.find("/dev/null is not a serial line"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvr
