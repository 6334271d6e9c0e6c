// SPDX-License-Identifier: MIT

// Real port access: the one-line refusal, and a factory that never
// pretends to have the ports.
#include "platform/linux_ports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace kvr {
namespace {

TEST(LinuxPorts, RefusalNamesThePortsTheReasonAndWhatIsNeeded) {
  const std::string head = "cannot access I/O ports 0x100-0x10B: ";
  EXPECT_EQ(port_access_error(0x100, 12, EPERM),
            head + std::strerror(EPERM) + " (needs root or the CAP_SYS_RAWIO capability)");
  // A kernel built without port access refuses root as well: no privilege
  // is named as the cure.
  EXPECT_EQ(port_access_error(0x100, 12, ENOSYS),
            head + std::strerror(ENOSYS) + " (this kernel or processor gives programs no I/O port access)");
  EXPECT_EQ(port_access_error(0x100, 12, EINVAL), head + std::strerror(EINVAL));
}

// The pause is a real time on the monotonic clock, never shorter than 10 ns
// a round (it may be longer: the process can be preempted).
TEST(LinuxPorts, SettlingPauseLastsItsTime) {
  using namespace std::chrono;
  for (int32_t rounds : {1000, 20000}) {
    const auto t0 = steady_clock::now();
    settle_board(rounds);
    EXPECT_GE(steady_clock::now() - t0, nanoseconds(rounds * kSettleNsPerRound)) << rounds;
  }
  settle_board(0);
  settle_board(-5);  // returns at once
}

TEST(LinuxPorts, FactoryGivesPortsOrOneLineWhy) {
  std::string error;
  auto ports = open_linux_ports(0x100, 12, &error);
  if (ports) {
    EXPECT_TRUE(error.empty());  // privileged run: access granted, nothing touched here
  } else {
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(error.rfind("cannot access I/O ports 0x100-0x10B: ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace kvr
