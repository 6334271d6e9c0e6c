// SPDX-License-Identifier: MIT

// The orderly stop from outside: SIGTERM, SIGINT and SIGHUP sent to the
// program while it drills on the simulated rig leave in the data directory
// exactly the files that the operator's right button leaves when pressed
// at the same moment of the virtual clock (the program names the moment it
// stopped at), and the program ends with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

#include "support/child_process.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

Files files_of(const std::filesystem::path& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_bytes(entry.path());
  return files;
}

// Puts the files back as they were, each written over in place, so that the
// history files keep the identity the step journal names them by.
void restore(const std::filesystem::path& dir, const Files& files) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
  for (const auto& [name, bytes] : files) write_bytes(dir / name, bytes);
}

bool wait_for(const std::filesystem::path& file, double timeout_s) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!std::filesystem::exists(file))
    if (std::chrono::steady_clock::now() > until)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

struct Stop {
  int signal_number;
  const char* name;
};

class OrderlyStop : public ::testing::TestWithParam<Stop> {
 protected:
  OrderlyStop() {
    std::filesystem::create_directory(data());
    const RunResult setup = run_program(data(), KVR_BINARY, {"--write-demo-setup"});
    EXPECT_EQ(setup.status, 0) << setup.err;
    seed_ = files_of(data());
  }
  std::filesystem::path data() const { return dir_ / "data"; }
  // Drilling on the rig; ten minutes in, a mark outside the data directory.
  std::string drilling_script() const { return "600 dump " + (dir_ / "drilling.json").string() + "\n"; }
  std::vector<std::string> arguments(const std::string& script) const {
    return kvr_arguments(dir_.path(), script, {"--rig", "drilling", "--workdir", "data"});
  }

  TempDir dir_{in_memory_temp_base()};
  Files seed_;
};

TEST_P(OrderlyStop, LeavesTheFilesARightButtonLeavesAtTheSameMoment) {
  const Stop stop = GetParam();
  ChildProcess program(dir_.path(), KVR_BINARY, arguments(drilling_script()), "signalled");
  ASSERT_TRUE(wait_for(dir_ / "drilling.json", 120)) << program.err();
  ASSERT_EQ(::kill(program.pid(), stop.signal_number), 0);
  ASSERT_EQ(program.wait(60), 0) << program.err();

  std::smatch at;
  const std::string err = program.err();
  ASSERT_TRUE(std::regex_search(
      err, at, std::regex(std::string("kvr: ") + stop.name + ": orderly stop at ([0-9]+)\\.([0-9]{2}) s")))
      << err;
  const long stopped_at = std::stol(at[1]) * 100 + std::stol(at[2]);
  ASSERT_GT(stopped_at, 600 * 100) << "the signal came while the rig drilled";
  const Files signalled = files_of(data());

  // The stop is taken at the start of a pass, before the rig moves on: the
  // right button pressed at the pass before leaves the same.
  restore(data(), seed_);
  char press[64];
  std::snprintf(press, sizeof press, "%ld.%02ld press 320 240 right\n", (stopped_at - 1) / 100, (stopped_at - 1) % 100);
  const RunResult right = run_program(dir_.path(), KVR_BINARY, arguments(drilling_script() + press));
  ASSERT_EQ(right.status, 0) << right.err;
  const Files by_right_button = files_of(data());

  ASSERT_EQ(signalled.size(), by_right_button.size());
  for (const auto& [name, bytes] : by_right_button) {
    ASSERT_TRUE(signalled.count(name)) << name;
    EXPECT_TRUE(signalled.at(name) == bytes) << name << " differs";
  }
  for (const char* kept : {"cmos.bin", "hsdata.dat", "hsstop.dat", "hslog.dat", "rigsim.dat"})
    EXPECT_TRUE(signalled.count(kept)) << kept;
  EXPECT_NE(signalled.at("cmos.bin"), seed_.at("cmos.bin")) << "the rig drilled on";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, OrderlyStop,
                         ::testing::Values(Stop{SIGTERM, "SIGTERM"}, Stop{SIGINT, "SIGINT"}, Stop{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

// A second request while the first is being seen to ends the program at
// once, by the signal. Both are sent while the program is held stopped, so
// that the second arrives before the first has been taken.
TEST_F(OrderlyStop, ASecondSignalEndsTheProgramAtOnce) {
  ChildProcess program(dir_.path(), KVR_BINARY, arguments(drilling_script()), "twice");
  ASSERT_TRUE(wait_for(dir_ / "drilling.json", 120)) << program.err();
  ASSERT_EQ(::kill(program.pid(), SIGSTOP), 0);
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(program.pid(), SIGCONT), 0);
  const int status = program.wait(60);
  EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status << "\n" << program.err();
  EXPECT_EQ(program.err().find("orderly stop"), std::string::npos) << program.err();
}

// Stopped in the halt that ends the clearing of the history, the program
// still ends in order (a rig PC is switched off there).
TEST_F(OrderlyStop, IsTakenInTheHaltToo) {
  // "清除数据" (key 8, no password set), yes twice: the halt.
  const std::string script = "1 key 8\n2 key Enter\n3 key Enter\n4 dump " + (dir_ / "halted.json").string() + "\n";
  ChildProcess program(dir_.path(), KVR_BINARY, arguments(script), "halted");
  ASSERT_TRUE(wait_for(dir_ / "halted.json", 120)) << program.err();
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.wait(60), 0) << program.err();
  EXPECT_NE(program.err().find("kvr: SIGTERM: orderly stop at"), std::string::npos) << program.err();
  EXPECT_EQ(read_json(dir_ / "halted.json")["JS"].get<int>(), 0) << "the history was cleared";
}

}  // namespace
}  // namespace kvr::test
