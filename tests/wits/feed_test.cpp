// SPDX-License-Identifier: MIT

// The feed's schedule and its care of the link, over a link that records
// what it is asked to do and fails when told to.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/virtual_clock.h"
#include "wits/wits_feed.h"
#include "wits/wits_packet.h"

namespace kvr::wits {
namespace {

class RecordingLink : public FeedLink {
 public:
  bool open(std::string& error) override {
    ++opens;
    if (refuse_open) {
      error = "cannot listen on 127.0.0.1 port 5000: Address already in use";
      return false;
    }
    open_ = true;
    return true;
  }
  bool is_open() const override { return open_; }
  void send(std::string_view packet) override { packets.emplace_back(packet); }
  bool service(std::string& error) override {
    ++services;
    if (fail_service) {
      fail_service = false;
      open_ = false;
      error = "cannot write to /dev/ttyUSB0: Input/output error";
      return false;
    }
    return true;
  }
  void close() override { open_ = false; }

  bool refuse_open = false;
  bool fail_service = false;
  int opens = 0;
  int services = 0;
  std::vector<std::string> packets;

 private:
  bool open_ = false;
};

struct FeedTest : ::testing::Test {
  State st;
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  RecordingLink link;
  std::ostringstream diag;
  Feed feed{st, clock, link, "tcp:127.0.0.1:5000", 5.0, WellIdentity{}, diag};

  // Runs poll passes (0.01 s each) up to virtual second `t_s`.
  void run_to(double t_s) {
    while (clock.seconds_since_start() < t_s - 1e-9) {
      clock.pass();
      feed.poll();
    }
  }
  // The value of item `code` in every packet sent so far that has it.
  std::vector<std::string> values_of(ItemCode code) const {
    std::vector<std::string> values;
    for (const auto& p : link.packets) {
      PacketReader reader;
      for (const auto& packet : reader.feed(p))
        for (const auto& item : packet.items)
          if (item.code == code) values.push_back(item.value);
    }
    return values;
  }
  // The time item of every record 01 sent so far.
  std::vector<std::string> record_01_times() const { return values_of(kTime01); }
  int lines() const {
    const std::string s = diag.str();
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
  }
};

TEST_F(FeedTest, RecordOneAtTheFirstPassThenAtEveryMultipleOfTheInterval) {
  clock.advance(123);  // start-up took 1.23 s
  feed.start();
  run_to(21);
  EXPECT_EQ(record_01_times(),
            (std::vector<std::string>{"090508", "090512", "090517", "090522", "090527"}));  // 1.24 s, 5 s, 10 s …
  EXPECT_EQ(diag.str(), "");
}

TEST_F(FeedTest, AClockThatJumpsAheadGivesOneRecordNotABurst) {
  feed.start();
  run_to(1);
  clock.advance(60 * 100);
  run_to(62);
  EXPECT_EQ(record_01_times(), (std::vector<std::string>{"090507", "090608"}));
}

TEST_F(FeedTest, NothingGoesOutBeforeStartOrWithTheLinkDown) {
  run_to(10);
  feed.record_written(1001, {});
  EXPECT_TRUE(link.packets.empty());
  EXPECT_EQ(link.opens, 0);
}

TEST_F(FeedTest, RecordTwoGoesOutAtOnceWithTheRecordsDepth) {
  feed.start();
  run_to(1);
  const size_t before = link.packets.size();
  feed.record_written(1001, {0.5f, 1.0f, 60.0f, 95.0f, 800.0f, 100.0f});
  ASSERT_EQ(link.packets.size(), before + 1);
  EXPECT_NE(link.packets.back().find("\r\n0208100.10\r\n"), std::string::npos) << link.packets.back();
  EXPECT_EQ(feed.packets_sent(), static_cast<long>(link.packets.size()));
}

TEST_F(FeedTest, ALinkThatCannotOpenIsTriedEveryFewSecondsWithOneLinePerEpisode) {
  link.refuse_open = true;
  feed.start();
  run_to(12);
  EXPECT_EQ(link.opens, 3);  // at 0, 5 and 10 s
  EXPECT_TRUE(link.packets.empty());
  EXPECT_EQ(lines(), 1);
  EXPECT_NE(diag.str().find("kvr: WITS feed tcp:127.0.0.1:5000: cannot listen on 127.0.0.1 port 5000: Address "
                            "already in use; trying again every 5 s"),
            std::string::npos)
      << diag.str();

  link.refuse_open = false;
  run_to(16);
  EXPECT_EQ(link.opens, 4);
  EXPECT_EQ(record_01_times().size(), 1u);  // at once when it opened (15 s)
  EXPECT_EQ(lines(), 1);

  // A new failure is a new episode: one more line, then quiet retries.
  link.fail_service = true;
  link.refuse_open = true;
  run_to(40);
  EXPECT_EQ(lines(), 2);
  EXPECT_NE(diag.str().find("Input/output error; trying again every 5 s"), std::string::npos) << diag.str();
}

TEST_F(FeedTest, TheLinksNoticesReachTheDiagnostics) {
  feed.start();
  link.notice("client 127.0.0.1:40000 dropped: it stopped reading");
  EXPECT_EQ(diag.str(), "kvr: WITS feed tcp:127.0.0.1:5000: client 127.0.0.1:40000 dropped: it stopped reading\n");
}

TEST_F(FeedTest, EachRecordIsNumberedInASequenceOfItsOwnFromOne) {
  feed.start();
  run_to(16);
  feed.record_written(1001, {});
  run_to(21);
  feed.record_written(1002, {});
  EXPECT_EQ(values_of(kSequence01), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(values_of(kSequence02), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(values_of(kRecordId01), std::vector<std::string>(5, "1"));
  EXPECT_EQ(values_of(kRecordId02), std::vector<std::string>(2, "2"));
}

TEST_F(FeedTest, WhatTheInstrumentKnowsDecidesTheValuesThatDependOnIt) {
  st.ZT = zt::kHookLoaded | zt::kPumpOn | zt::kDrilling;
  st.YYY[yyy::kWeightOnBit] = 95.0f;
  st.YYY[yyy::kLagDepth] = 1490.0f;
  feed.start();
  run_to(1);  // nothing told: neither a string weight nor a lag depth
  feed.knowledge = [] { return Knowledge{true, true}; };
  run_to(6);
  EXPECT_EQ(values_of(kWeightOnBit01), (std::vector<std::string>{"95.0"}));
  EXPECT_EQ(values_of(kReturnsDepth01), (std::vector<std::string>{"1490.00"}));
  EXPECT_EQ(record_01_times().size(), 2u);
}

// A storm of connections while the link serves its most: 515 refusals in
// 140 s are one line when the first comes and one when a minute has gone
// by without another; the next storm is a new episode. Packets a serial
// line leaves out are told the same way, in an episode of their own.
TEST_F(FeedTest, RecurringTroublesOfTheLinkAreToldOncePerEpisodeWithTheCountAtItsEnd) {
  feed.start();
  const auto storm = [&](int refusals, double every_s) {
    for (int k = 0; k < refusals; ++k) {
      run_to(clock.seconds_since_start() + every_s);
      link.trouble(LinkTrouble::kClientRefused,
                   "client 127.0.0.1:" + std::to_string(40000 + k) + " refused: 8 clients are served already");
    }
  };
  run_to(10);
  storm(515, 140.0 / 515);
  EXPECT_EQ(lines(), 1);
  run_to(clock.seconds_since_start() + 59.0);
  EXPECT_EQ(lines(), 1) << "59 s without a refusal: the storm goes on";
  storm(1, 0.0);
  run_to(clock.seconds_since_start() + 59.0);
  EXPECT_EQ(lines(), 1);
  run_to(clock.seconds_since_start() + 1.1);
  EXPECT_EQ(lines(), 2);
  const std::string feed_line = "kvr: WITS feed tcp:127.0.0.1:5000: ";
  EXPECT_EQ(diag.str(), feed_line +
                            "client 127.0.0.1:40000 refused: 8 clients are served already; more are counted, not "
                            "told, until there has been none for 60 s\n" +
                            feed_line + "none for 60 s: 516 clients refused in all\n");

  diag.str("");
  storm(3, 1.0);
  link.trouble(LinkTrouble::kPacketLeftOut, "/dev/ttyUSB0 does not take the packets fast enough: packet left out");
  run_to(clock.seconds_since_start() + 30.0);
  link.trouble(LinkTrouble::kPacketLeftOut, "/dev/ttyUSB0 does not take the packets fast enough: packet left out");
  run_to(clock.seconds_since_start() + 31.0);
  EXPECT_EQ(lines(), 3) << diag.str();
  run_to(clock.seconds_since_start() + 30.0);
  EXPECT_EQ(diag.str(), feed_line +
                            "client 127.0.0.1:40000 refused: 8 clients are served already; more are counted, not "
                            "told, until there has been none for 60 s\n" +
                            feed_line +
                            "/dev/ttyUSB0 does not take the packets fast enough: packet left out; more are counted, "
                            "not told, until there has been none for 60 s\n" +
                            feed_line + "none for 60 s: 3 clients refused in all\n" + feed_line +
                            "none for 60 s: 2 packets left out in all\n");
}

}  // namespace
}  // namespace kvr::wits
