// SPDX-License-Identifier: MIT

// Where the feed goes, as the installer writes it, and which of the
// command line and the settings file has the say.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/wits_setup.h"
#include "wits/wits_target.h"

namespace kvr::wits {
namespace {

TEST(WitsTarget, TheFormsAnInstallerWrites) {
  struct Case {
    const char* text;
    Target::Kind kind;
    const char* address_or_device;
    int port_or_baud;
    const char* described;
  };
  const Case cases[] = {
      {"tcp:5000", Target::Kind::kTcp, "127.0.0.1", 5000, "tcp:127.0.0.1:5000"},
      {"tcp:0.0.0.0:5000", Target::Kind::kTcp, "0.0.0.0", 5000, "tcp:0.0.0.0:5000"},
      {"tcp:10.1.2.3:65535", Target::Kind::kTcp, "10.1.2.3", 65535, "tcp:10.1.2.3:65535"},
      {"tcp:[::1]:5001", Target::Kind::kTcp, "::1", 5001, "tcp:[::1]:5001"},
      {"tcp:rig-pc.local:5002", Target::Kind::kTcp, "rig-pc.local", 5002, "tcp:rig-pc.local:5002"},
      {"serial:/dev/ttyS0", Target::Kind::kSerial, "/dev/ttyS0", 9600, "serial:/dev/ttyS0:9600"},
      {"serial:/dev/ttyUSB1:115200", Target::Kind::kSerial, "/dev/ttyUSB1", 115200, "serial:/dev/ttyUSB1:115200"},
      {"serial:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", Target::Kind::kSerial,
       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 9600, nullptr},
      {"off", Target::Kind::kOff, "", 0, "off"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto t = parse_target(c.text, error);
    // Fatal, because the lines below dereference t, which is undefined for an empty optional.
    ASSERT_TRUE(t) << c.text << ": " << error;
    EXPECT_EQ(t->kind, c.kind) << c.text;
    // The last two value columns are shared, so the kind decides which fields they are compared
    // with; the "off" row is checked by kind and description alone.
    if (c.kind == Target::Kind::kTcp) {
      EXPECT_EQ(t->address, c.address_or_device) << c.text;
      EXPECT_EQ(t->port, c.port_or_baud) << c.text;
    } else if (c.kind == Target::Kind::kSerial) {
      EXPECT_EQ(t->device, c.address_or_device) << c.text;
      EXPECT_EQ(t->baud, c.port_or_baud) << c.text;
    }
    if (c.described) {
      EXPECT_EQ(t->describe(), c.described);
    }
  }
}

// The rows include near misses: 65536 is one past the highest port, 9601 one off a usual speed,
// "tcp::1:5000" an IPv6 address without brackets, and "TCP:5000" shows that the prefix is
// case-sensitive.
TEST(WitsTarget, MalformedTargetsAreRefusedWithOneLine) {
  for (const char* text :
       {"", "tcp:", "tcp:0", "tcp:65536", "tcp:50a0", "tcp:host:", "tcp::1:5000", "tcp:a b:5000", "udp:5000",
        "serial:", "serial:ttyS0", "serial:/dev/ttyS0:9601", "serial:/dev/ttyS0:0", "serial:/dev/tty S0", "TCP:5000"}) {
    // Fresh for each row, so a message left by an earlier row cannot pass the check for a
    // non-empty one.
    std::string error;
    EXPECT_FALSE(parse_target(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << text;
  }
}

// Both limits are inclusive: 0.1 and 3600 pass, 0.09 and 3601 do not. The whole text must be the
// number, so "5s" and " 5" fail. "nan" needs its own row because it compares false with both
// limits and would slip past a plain "below or above" test.
TEST(WitsTarget, IntervalIsSecondsFromATenthToAnHour) {
  EXPECT_EQ(parse_interval("5"), 5.0);
  EXPECT_EQ(parse_interval("0.1"), 0.1);
  EXPECT_EQ(parse_interval("3600"), 3600.0);
  for (const char* bad : {"", "0", "0.09", "3601", "-5", "5s", "nan", "inf", " 5"})
    EXPECT_FALSE(parse_interval(bad)) << bad;
}

// The host is required here: a bare "5000" is refused, while parse_target takes "tcp:5000" as
// loopback.
TEST(WitsTarget, HostAndPortOfTheReceivingTool) {
  const auto v4 = parse_host_port("127.0.0.1:5000");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->host, "127.0.0.1");
  EXPECT_EQ(v4->port, 5000);
  const auto v6 = parse_host_port("[fe80::1]:7");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "fe80::1");
  for (const char* bad : {"5000", ":5000", "host:", "host:0", "::1:5000", "[]:5000", "[::1:5000"})
    EXPECT_FALSE(parse_host_port(bad)) << bad;
}

TEST(WitsOptions, TheCommandLineTakesTheTargetAndTheIntervalOrRefusesThem) {
  const auto parse = [](std::vector<std::string> args, Options& out, std::string& error) {
    // The program name goes in before the pointers are taken; an insertion afterwards could move
    // the strings and leave argv dangling.
    args.insert(args.begin(), "kvr");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parse_options(static_cast<int>(argv.size()), argv.data(), out, error);
  };
  Options opt;
  std::string error;
  ASSERT_TRUE(parse({"--wits", "serial:/dev/ttyS0:4800", "--wits-interval=2.5"}, opt, error)) << error;
  ASSERT_TRUE(opt.wits);
  EXPECT_EQ(opt.wits->describe(), "serial:/dev/ttyS0:4800");
  EXPECT_EQ(opt.wits_interval_s, 2.5);

  Options none;
  ASSERT_TRUE(parse({}, none, error));
  // An empty optional means "not given", which is what lets choose_wits turn to the settings file.
  EXPECT_FALSE(none.wits);
  EXPECT_FALSE(none.wits_interval_s);

  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--wits", "tcp:localhost"}, {"--wits-interval", "0"}, {"--wits"}}) {
    Options o;
    error.clear();
    EXPECT_FALSE(parse(bad, o, error)) << bad[0];
    EXPECT_FALSE(error.empty());
  }
}

// choose() reads opt and settings afresh on each call, so a test can change one key and call
// again. diag gathers the lines of all calls until a test clears it.
struct WitsChoiceTest : ::testing::Test {
  Options opt;
  InstallationSettings settings;
  std::ostringstream diag;
  WitsChoice choose() { return choose_wits(opt, settings, "kvr.conf", diag); }
  static Target tcp(uint16_t port) {
    std::string error;
    // Dereferenced unchecked, so the port must be one that parses: port 0 is refused.
    return *parse_target("tcp:" + std::to_string(port), error);
  }
};

TEST_F(WitsChoiceTest, OffUnlessAskedFor) {
  const WitsChoice c = choose();
  EXPECT_EQ(c.target.kind, Target::Kind::kOff);
  EXPECT_EQ(c.interval_s, 5.0);
  EXPECT_EQ(diag.str(), "");
}

TEST_F(WitsChoiceTest, TheSettingsFileSwitchesItOnAndTheCommandLineWinsKeyByKey) {
  settings.values = {{"wits", "serial:/dev/ttyS1:19200"}, {"wits_interval", "10"}};
  WitsChoice c = choose();
  EXPECT_EQ(c.target.describe(), "serial:/dev/ttyS1:19200");
  EXPECT_EQ(c.interval_s, 10.0);

  opt.wits = tcp(5005);
  c = choose();
  EXPECT_EQ(c.target.describe(), "tcp:127.0.0.1:5005");
  // Only the target was overridden; the interval is still the file's 10 s.
  EXPECT_EQ(c.interval_s, 10.0);

  opt.wits_interval_s = 2.5;
  EXPECT_EQ(choose().interval_s, 2.5);

  // An optional that holds an off target still counts as given, so it beats the file's serial
  // line; an empty one would let that line through.
  opt.wits = Target{};  // --wits off
  EXPECT_EQ(choose().target.kind, Target::Kind::kOff);
  EXPECT_EQ(diag.str(), "");
}

TEST_F(WitsChoiceTest, AMalformedSettingIsReportedAndTheInstrumentRunsOn) {
  settings.values = {{"wits", "tcp:99999"}, {"wits_interval", "fast"}};
  const WitsChoice c = choose();
  EXPECT_EQ(c.target.kind, Target::Kind::kOff);
  EXPECT_EQ(c.interval_s, 5.0);
  const std::string lines = diag.str();
  EXPECT_NE(lines.find("kvr: settings file kvr.conf: wits: invalid WITS target 'tcp:99999'"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("running without the WITS feed"), std::string::npos) << lines;
  EXPECT_NE(lines.find("invalid wits_interval 'fast'"), std::string::npos) << lines;
  // One line for each bad key, with the consequence on the same line as the error.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

TEST_F(WitsChoiceTest, TheWellAndItsSidetrackComeFromTheSettingsFile) {
  EXPECT_EQ(choose().well.well, "");
  EXPECT_EQ(choose().well.sidetrack, std::nullopt);
  for (const auto& [sidetrack, want] : std::vector<std::pair<std::string, int>>{{"0", 0}, {"2", 2}, {"32767", 32767}}) {
    settings.values = {{"wits_well", "KVR-1 East"}, {"wits_sidetrack", sidetrack}};
    const WitsChoice c = choose();
    EXPECT_EQ(c.well.well, "KVR-1 East");
    EXPECT_EQ(c.well.sidetrack, want) << sidetrack;
  }
  // diag was never cleared, so this covers every choose() above, including those with no well set.
  EXPECT_EQ(diag.str(), "");
}

TEST_F(WitsChoiceTest, ABadWellOrSidetrackIsReportedAndLeftOutOfTheRecords) {
  // The first name has 17 characters, one over the limit; 0x7f is the first code past the
  // printable ASCII range.
  for (const std::string well : {"0123456789abcdefg", "KVR\x01", "井一", "K\x7f"}) {
    // Cleared for each name, or the count of exactly one line would include those of earlier
    // names.
    diag.str("");
    settings.values = {{"wits", "tcp:5000"}, {"wits_well", well}};
    const WitsChoice c = choose();
    EXPECT_EQ(c.target.kind, Target::Kind::kTcp) << "the feed runs on";
    EXPECT_EQ(c.well.well, "") << well;
    const std::string line = diag.str();
    EXPECT_NE(line.find("kvr: settings file kvr.conf: invalid wits_well '"), std::string::npos) << line;
    EXPECT_NE(line.find("' (1 to 16 printable ASCII characters); sending no well identifier\n"), std::string::npos)
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.find_first_of("\x01\x7f"), std::string::npos) << "control characters are shown escaped";
  }
  // "+2" and " 2" would pass a bare strtol, which accepts a sign and leading blanks; 32768 is one
  // over the limit, and the last value does not even fit 32 bits.
  for (const std::string sidetrack : {"", "-1", "32768", "1.5", "2a", "+2", " 2", "99999999999"}) {
    diag.str("");
    settings.values = {{"wits_sidetrack", sidetrack}};
    EXPECT_EQ(choose().well.sidetrack, std::nullopt) << sidetrack;
    EXPECT_NE(diag.str().find("invalid wits_sidetrack '"), std::string::npos) << diag.str();
    EXPECT_NE(diag.str().find("' (a whole number, 0 to 32767); sending no sidetrack number\n"), std::string::npos)
        << diag.str();
  }
}

}  // namespace
}  // namespace kvr::wits
