// SPDX-License-Identifier: MIT

// The edge node on a broker that takes TLS only, with a password file: the
// broker's certificate is checked against the authority the settings name
// and against the broker's name, the user name and password come from the
// settings file; a broker the node cannot trust, or that refuses the
// password, gives one line for the whole episode and no message at all.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/run_kvr.h"
#include "support/socket_client.h"
#include "support/sparkplug/broker.h"
#include "support/sparkplug/fleet_site.h"

namespace kvr::test {
namespace {

struct TlsCase {
  const char* what;
  bool authority;         // the settings name the broker's authority (else the system's are used)
  const char* password;   // the password the settings give
  const char* complaint;  // a part of the one line on stderr; nullptr: connects
};

class SparkplugTls : public ::testing::TestWithParam<TlsCase> {};

TEST_P(SparkplugTls, TheBrokerIsCheckedAndTheCredentialsGoInside) {
  const TlsCase& c = GetParam();
  TempDir dir(in_memory_temp_base());
  MosquittoBroker broker(dir / "broker", {.tls = true});
  Capture capture(broker, dir.path());
  prepare_drill_site(dir.path(), DrillSite{});
  std::vector<std::string> settings = {"sparkplug_node = rig-3", std::string("sparkplug_user = ") + broker.kUser,
                                       std::string("sparkplug_password = ") + c.password};
  if (c.authority) settings.push_back("sparkplug_ca = " + broker.ca_file().string());
  write_settings(dir.path(), settings);
  Script script;
  script.drill(record_a_second(1.0, 3));
  // A refused connection is tried again after 2 s of wall time: the run
  // lasts for two attempts at least.
  script.at(c.complaint ? 50 : 10, "end");
  const RunResult r = run_kvr(dir.path(), script.text(), {"--speed", "20", "--sparkplug", broker.url()});
  ASSERT_EQ(r.status, 0) << r.err;
  capture.stop();
  const auto msgs = capture.messages();
  if (!c.complaint) {
    EXPECT_EQ(r.err, "") << c.what;
    ASSERT_FALSE(msgs.empty()) << c.what;
    EXPECT_EQ(type_of(msgs.front()), "NBIRTH");
    EXPECT_EQ(sent_records(msgs).size(), 4u) << "records 1000 to 1003";
    return;
  }
  EXPECT_TRUE(msgs.empty()) << c.what;
  int lines = 0;
  for (size_t at = r.err.find("kvr: Sparkplug node"); at != std::string::npos;
       at = r.err.find("kvr: Sparkplug node", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1) << r.err;
  EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(broker.url()), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(c.password), std::string::npos) << "the password is never shown";
}

INSTANTIATE_TEST_SUITE_P(Cases, SparkplugTls,
                         ::testing::Values(TlsCase{"trusted", true, MosquittoBroker::kPassword, nullptr},
                                           TlsCase{"an authority the node does not know", false,
                                                   MosquittoBroker::kPassword, "certificate verify failed"},
                                           TlsCase{"a wrong password", true, "not-the-password",
                                                   "refused the connection"}),
                         [](const ::testing::TestParamInfo<TlsCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace kvr::test

namespace kvr::test {
namespace {

TEST(SparkplugTls, APortNobodyListensOnIsToldAtOnceNotAfterTheTimeOut) {
  TempDir dir(in_memory_temp_base());
  prepare_drill_site(dir.path(), DrillSite{});
  write_settings(dir.path(), {"sparkplug_node = rig-3"});
  const std::string url = "mqtts://127.0.0.1:" + std::to_string(free_loopback_port());
  const RunResult r = run_kvr(dir.path(), "30 end\n", {"--speed", "20", "--sparkplug", url});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kvr: Sparkplug node " + url + ": the connection was refused or reset; trying again every 2 s\n");
}

}  // namespace
}  // namespace kvr::test
