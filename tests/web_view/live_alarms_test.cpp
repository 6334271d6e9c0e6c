// SPDX-License-Identifier: MIT

// The live view's alarms: a gas show above the demo's limit stands in
// /live.json as its notice over the curve window words it, and nothing
// stands there with the alarms off.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/alarm_world.h"
#include "support/child_process.h"
#include "support/socket_client.h"

namespace kvr::test {
namespace {

// The body of one GET of /live.json, or "" when none came.
std::string live_json(uint16_t port) {
  SocketClient client(port, 5.0);
  if (!client.connected()) return "";
  const std::string request = "GET /live.json HTTP/1.1\r\nHost: rig\r\nConnection: close\r\n\r\n";
  if (::send(client.fd(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return "";
  while (client.read_some(2000)) {
  }
  const size_t body = client.received.find("\r\n\r\n");
  return body == std::string::npos ? "" : client.received.substr(body + 4);
}

// The alarms of /live.json while the instrument drills through a gas show
// of 4.5 % (the demo's limit is 2.5 %) from its 2nd second on.
std::vector<std::string> alarms_seen(const std::string& alarms) {
  TempDir dir;
  write_demo(dir.path());
  const uint16_t port = free_loopback_port();
  ChildProcess kvr(
      dir.path(), KVR_BINARY,
      kvr_arguments(dir.path(), "2 rig gas 4.5 8\n12 end\n",
                    {"--rig", "drilling", "--speed", "4", "--alarms", alarms, "--http", std::to_string(port)}),
      "kvr");
  std::vector<std::string> seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < give_up && kvr.running() && seen.empty()) {
    const std::string body = live_json(port);
    if (!body.empty()) {
      const nlohmann::json live = nlohmann::json::parse(body);
      for (const auto& a : live["alarms"]) seen.push_back(a.get<std::string>());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  kvr.wait(30);
  return seen;
}

TEST(LiveAlarms, AStandingAlarmIsWordedAsItsNoticeAndNoneStandsWithTheAlarmsOff) {
  const std::vector<std::string> on = alarms_seen("on");
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].rfind("总烃报警 ", 0), 0u) << on[0];
  EXPECT_NE(on[0].find("% 上限2.50%"), std::string::npos) << on[0];
  EXPECT_TRUE(alarms_seen("off").empty());
}

}  // namespace
}  // namespace kvr::test
