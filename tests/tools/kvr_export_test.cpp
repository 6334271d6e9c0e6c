// SPDX-License-Identifier: MIT

// The kvr-export program on a demo well: its LAS file read back by an
// independent LAS reader (the npm package las-js), CSV, the messages for
// missing files and bad options, and an export taken while the instrument
// is writing its history.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

const std::string kExport = std::string(KVR_PROGRAM_DIR) + "/kvr-export";

float field(const std::vector<uint8_t>& hs, uint32_t record, int k) {
  const size_t at = size_t{record} * 24 + static_cast<size_t>(k) * 4;
  return at + 4 <= hs.size() ? le::get_f32(&hs[at]) : 0.0f;
}

// A demo instrument that has drilled for twenty minutes.
void drilled_demo(const TempDir& dir) {
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  const RunResult r = run_kvr(dir.path(), "1200 end\n", {"--rig", "drilling"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// las-js installed once per build tree, from the lock file beside this
// test (exact version, integrity checked by npm, no install scripts run).
std::filesystem::path las_js() {
  const std::filesystem::path dir = std::filesystem::path(KVR_BUILD_DIR) / "npm-las-check";
  if (std::filesystem::exists(dir / "node_modules/las-js/package.json")) return dir;
  std::filesystem::create_directories(dir);
  for (const char* f : {"package.json", "package-lock.json"})
    std::filesystem::copy_file(std::filesystem::path(KVR_SOURCE_DIR) / "tests/tools/npm" / f, dir / f,
                               std::filesystem::copy_options::overwrite_existing);
  const RunResult r =
      run_program(dir, "/usr/bin/env", {"npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund"}, 240);
  if (r.status != 0) ADD_FAILURE() << "cannot install las-js from npm's registry:\n" << r.out << r.err;
  return dir;
}

TEST(KvrExport, TheDemoWellAsLasReadByAnIndependentReader) {
  TempDir dir;
  drilled_demo(dir);
  const RunResult ex = run_program(dir.path(), kExport,
                                   {"--well", "KVR demo", "--comp", "KVR", "--date", "2024-03-15", "-o", "demo.las"});
  ASSERT_EQ(ex.status, 0) << ex.err;
  EXPECT_TRUE(ex.err.empty()) << ex.err;

  const auto npm = las_js();
  const RunResult check = run_program(dir.path(), "/usr/bin/env",
                                      {"NODE_PATH=" + (npm / "node_modules").string(), "node",
                                       std::string(KVR_SOURCE_DIR) + "/tests/tools/las_check.js", "demo.las"});
  ASSERT_EQ(check.status, 0) << check.err;
  const auto las = nlohmann::json::parse(check.out);
  EXPECT_EQ(las["version"], 2);
  EXPECT_EQ(las["wrap"], false);
  EXPECT_EQ(las["well"]["WELL"]["value"], "KVR demo");
  EXPECT_EQ(las["well"]["COMP"]["value"], "KVR");
  EXPECT_EQ(las["well"]["DATE"]["value"], "2024-03-15");
  EXPECT_EQ(las["well"]["FLD"]["value"], "");
  EXPECT_EQ(las["well"]["NULL"]["value"], "-999.25");
  EXPECT_EQ(las["well"]["STEP"]["value"], "0.1000");
  EXPECT_EQ(las["header"], nlohmann::json({"DEPT", "DTIM", "TGAS", "FLOW", "LAGD", "HKLD", "WOB"}));
  EXPECT_EQ(las["curves"]["DEPT"]["unit"], "M");
  EXPECT_EQ(las["curves"]["DTIM"]["unit"], "MIN");
  EXPECT_EQ(las["curves"]["HKLD"]["unit"], "KN");

  // Every record from the top of the demo's history to the stored depth,
  // each as the history file holds it (to the printed decimals).
  const auto cmos = read_bytes(dir / "cmos.bin");
  const uint32_t last = static_cast<uint32_t>(le::get_i32(&cmos[115]) / 10000);
  const auto hs = read_bytes(dir / "hsdata.dat");
  const auto& rows = las["rows"];
  ASSERT_EQ(rows.size(), last) << "records 1 … " << last;
  EXPECT_EQ(las["well"]["STOP"]["value"].get<std::string>(), [&] {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", last / 10.0);
    return std::string(b);
  }());
  const double decimals[] = {1e-4, 1e-4, 1e-2, 1e-2, 1e-2, 1e-2};
  for (uint32_t j = 1; j <= last; ++j) {
    const auto& row = rows[j - 1];
    ASSERT_NEAR(row[0].get<double>(), j / 10.0, 1e-9);
    for (int k = 0; k < 6; ++k)
      ASSERT_NEAR(row[k + 1].get<double>(), field(hs, j, k), decimals[k] / 2 + 1e-6)
          << "record " << j << " field " << k;
  }
}

TEST(KvrExport, CsvOfTheSameRecords) {
  TempDir dir;
  drilled_demo(dir);
  const RunResult csv = run_program(dir.path(), kExport, {"--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream in(csv.out);
  std::string header, first, line, last_line;
  std::getline(in, header);
  std::getline(in, first);
  size_t rows = 1;
  while (std::getline(in, line)) {
    last_line = line;
    ++rows;
  }
  EXPECT_EQ(header, "depth_m,drilling_time_min,gas_peak_pct,return_flow_pct,lag_depth_m,hook_load_kN,weight_on_bit_kN");
  EXPECT_EQ(first.substr(0, 4), "0.1,");
  const auto cmos = read_bytes(dir / "cmos.bin");
  EXPECT_EQ(rows, static_cast<size_t>(le::get_i32(&cmos[115]) / 10000));
}

TEST(KvrExport, ClearMessagesForMissingFilesAndBadOptions) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{}, 1, "cannot read the stored hole depth"}, {{"--depth", "12.3"}, 1, "no history file"},
      {{"--format", "xml"}, 2, "--format"},         {{"--well"}, 2, "needs a value"},
      {{"--well", "a\nb"}, 2, "control character"}, {{"--depth", "-1"}, 2, "--depth"},
      {{"--depth", "0.05"}, 1, "below 0.1 m"},      {{"stray"}, 2, "unexpected argument"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(dir.path(), kExport, c.args);
    EXPECT_EQ(r.status, c.status) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // A CMOS file too short for the depth.
  write_bytes(dir / "cmos.bin", std::vector<uint8_t>(100, 0));
  RunResult r = run_program(dir.path(), kExport, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("too short"), std::string::npos) << r.err;

  // Never over the instrument's own files.
  TempDir demo;
  drilled_demo(demo);
  const auto before = read_bytes(demo / "hsdata.dat");
  const std::string round_about = demo.path().string() + "/../" + demo.path().filename().string() + "/hsstop.dat";
  for (const std::string& target : {std::string("hsdata.dat"), std::string("./cmos.bin"), round_about}) {
    r = run_program(demo.path(), kExport, {"-o", target});
    EXPECT_EQ(r.status, 2) << target;
    EXPECT_NE(r.err.find("will not write over"), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_bytes(demo / "hsdata.dat"), before);
}

// Exports taken again and again while the instrument drills on and writes
// a record every few seconds of its (fast) virtual time: each is whole, its
// records are those the instrument wrote, and the instrument runs on as if
// nobody had looked.
TEST(KvrExport, ReadsTheHistoryWhileTheInstrumentWritesIt) {
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  RunResult instrument;
  std::atomic<bool> finished{false};
  std::thread running([&] {
    instrument = run_kvr(dir.path(), "7200 end\n", {"--rig", "drilling"});
    finished = true;
  });
  std::vector<std::string> exports;
  while (!finished) {
    const RunResult r = run_program(dir.path(), kExport, {"--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    exports.push_back(r.out);
  }
  running.join();
  ASSERT_EQ(instrument.status, 0) << instrument.err;

  const auto hs = read_bytes(dir / "hsdata.dat");
  const auto cmos = read_bytes(dir / "cmos.bin");
  const uint32_t last = static_cast<uint32_t>(le::get_i32(&cmos[115]) / 10000);
  ASSERT_GT(last, 15000u + 200) << "the instrument drilled on";
  for (uint32_t j = 15001; j <= last; ++j) ASSERT_GT(field(hs, j, 0), 0.0f) << "record " << j;
  size_t seen_deeper = 0;
  for (const std::string& e : exports) {
    std::istringstream in(e);
    std::string line;
    std::getline(in, line);
    uint32_t j = 0;
    while (std::getline(in, line)) {
      ++j;
      if (line.find(",,") != std::string::npos) {
        // Only a record not yet written at that moment can be empty.
        EXPECT_GT(j, 15000u) << line;
        continue;
      }
      const double drilling = std::strtod(line.c_str() + line.find(',') + 1, nullptr);
      ASSERT_NEAR(drilling, field(hs, j, 0), 0.5e-4 + 1e-6) << "record " << j << " read torn: " << line;
    }
    seen_deeper += j > 15050;
  }
  EXPECT_GT(seen_deeper, 0u) << "some exports were taken while the instrument was writing";
}

}  // namespace
}  // namespace kvr::test
