// Real port access: the one-line refusal, and a factory that never
// pretends to have the ports.
#include "platform/linux_ports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kvr {
namespace {

TEST(LinuxPorts, RefusalNamesThePortsTheReasonAndWhatIsNeeded) {
  EXPECT_EQ(port_access_error(0x100, 12, EPERM), std::string("cannot access I/O ports 0x100-0x10B: ") +
                                                     std::strerror(EPERM) +
                                                     " (needs root or the CAP_SYS_RAWIO capability)");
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
