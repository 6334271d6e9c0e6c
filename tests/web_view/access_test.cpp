// SPDX-License-Identifier: MIT

// Who may read the live view: the loopback addresses, the token compared
// whole, carried as a bearer header or a query argument; and the kvr
// program refusing an address beyond the loopback interface without a
// token, on the command line (it ends) and in the settings file (the view
// stays off, the instrument runs).
#include "web_view/access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/run_kvr.h"
#include "support/socket_client.h"

namespace kvr::web {
namespace {

TEST(LiveViewAccess, LoopbackAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true}, {"127.1.2.3", true}, {"::1", true},      {"localhost", true},   {"0.0.0.0", false},
      {"::", false},       {"10.0.0.5", false}, {"127.0.0", false}, {"127.0.0.1x", false}, {"128.0.0.1", false},
      {"fd00::1", false},  {"", false},         {"127..0.1", true},  // not a valid address at all: the listener refuses
                                                                     // it before this matters
  };
  for (const auto& [address, loopback] : cases) EXPECT_EQ(is_loopback(address), loopback) << address;
}

TEST(LiveViewAccess, SecretsAreEqualOnlyWhole) {
  EXPECT_TRUE(same_secret("tank-7", "tank-7"));
  EXPECT_TRUE(same_secret("", ""));
  EXPECT_FALSE(same_secret("tank-7", "tank-8"));
  EXPECT_FALSE(same_secret("tank-7", "tank-"));
  EXPECT_FALSE(same_secret("tank-", "tank-7"));
  EXPECT_FALSE(same_secret("tank-7", std::string("tank-7\0", 7)));
  EXPECT_FALSE(same_secret(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(LiveViewAccess, TheTokenComesAsBearerOrQueryArgument) {
  auto request = [](std::vector<std::pair<std::string, std::string>> headers,
                    std::vector<std::pair<std::string, std::string>> query) {
    HttpRequest r;
    r.method = "GET";
    r.path = "/";
    r.headers = std::move(headers);
    r.query = std::move(query);
    return r;
  };
  const std::string token = "4f9c2e7a";
  EXPECT_TRUE(may_read(request({}, {}), ""));
  EXPECT_TRUE(may_read(request({{"authorization", "Bearer 4f9c2e7a"}}, {}), token));
  EXPECT_TRUE(may_read(request({}, {{"token", "4f9c2e7a"}}), token));
  EXPECT_TRUE(may_read(request({{"Authorization", "Bearer wrong"}}, {{"token", "4f9c2e7a"}}), token));
  EXPECT_FALSE(may_read(request({}, {}), token));
  EXPECT_FALSE(may_read(request({{"Authorization", "Basic 4f9c2e7a"}}, {}), token));
  EXPECT_FALSE(may_read(request({{"Authorization", "Bearer 4f9c2e7"}}, {}), token));
  EXPECT_FALSE(may_read(request({}, {{"Token", "4f9c2e7a"}}), token));
  EXPECT_FALSE(may_read(request({}, {{"token", ""}}), token));
}

TEST(LiveViewAccess, AnOpenAddressWithoutTokenIsRefused) {
  using namespace kvr::test;
  TempDir dir;
  const uint16_t port = free_loopback_port();
  {
    std::ofstream conf(dir / "kvr.conf");
    conf << "http = 0.0.0.0:" << port << "\n";
  }
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  RunResult r = run_kvr(dir.path(), "1 dump d.json\n2 end\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "kvr: settings file kvr.conf: http: the web view on 0.0.0.0 is open to the network: set http_token in "
            "the settings file first; running without the web view\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "d.json"));

  r = run_kvr(dir.path(), "1 end\n", {"--http", "localhost:x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kvr: --http: invalid value 'localhost:x' ([ADDRESS:]PORT or off)\n");
  // --http off wins over the settings file.
  r = run_kvr(dir.path(), "1 end\n", {"--http", "off"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace kvr::web
