// SPDX-License-Identifier: MIT

// The backup, the clearing and the upgrade killed (SIGKILL) at each of
// their file system calls — every opening, write, flush, rename and
// removal, the CMOS hand-overs among them — on a real file system: after
// each kill the instrument is started again, and what it comes up with is
// the old state or the new one, never a mix. The live history keeps its
// 1440000 bytes throughout; the medium holds the old backup or the whole
// new one; the installed program is the old one or the new one, and runs.
// The kill points are counted by a first run under strace (support/
// kill_points.h); the calls of the operation are those between the state
// dumps its script writes just before and just after it.
#include <sys/stat.h>

#include <sstream>

#include "support/kill_points.h"
#include "support/maintenance_rig.h"

namespace kvr::test {
namespace fs = std::filesystem;
namespace {

constexpr int32_t kDepth = 12345000;  // 123.45 m: a backup of 1234 records
constexpr int32_t kHook = 4321;

struct KilledOperations : ::testing::Test {
  void SetUp() override {
    std::string why;
    if (!strace_usable(&why)) GTEST_SKIP() << why;
  }
};

// The operation's calls in a run of `script` in a copy of `baseline`, and
// the command line of that run.
std::vector<TracedCall> operation_calls(const fs::path& baseline, const std::string& script,
                                        const std::vector<std::string>& args) {
  TempDir counted(in_memory_temp_base());
  fs::copy(baseline, counted.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::vector<TracedCall> all =
      trace_calls(counted.path(), KVR_BINARY, kvr_arguments(counted.path(), script, args), file_system_calls());
  return calls_between(all, "begin.json", "end.json");
}

void report(const std::string& operation, const std::vector<TracedCall>& points,
            const std::vector<std::string>& failures) {
  std::printf("%s: killed at %zu calls\n", operation.c_str(), points.size());
  for (const std::string& f : failures) ADD_FAILURE() << operation << ", " << f;
}

bool has_call(const std::vector<TracedCall>& points, const std::string& name, const std::string& naming) {
  for (const TracedCall& c : points)
    if (c.name == name && c.text.find(naming) != std::string::npos) return true;
  return false;
}

// Files the restart must not leave: side files and the clearing's marker.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> found;
  for (const fs::path& d : {dir, dir / "bin"}) {
    if (!fs::exists(d)) continue;
    for (const auto& e : fs::directory_iterator(d)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".new") || name == "hsclear.dat") found.push_back("the restart left " + name);
    }
  }
  return found;
}

// ---- The backup ---------------------------------------------------------------

// Backup record i of the test history (see floppy_backup_test.cpp).
std::vector<uint8_t> backup_of(uint32_t n) {
  std::vector<uint8_t> b(24 * size_t{n});
  for (uint32_t i = 0; i < n; ++i) {
    le::put_f32(&b[24 * i], static_cast<float>(i / 10.0));
    int slot = 1;
    for (int k : {0, 1, 3, 4, 5}) le::put_f32(&b[24 * i + 4 * slot++], history_value(i, k));
  }
  return b;
}

TEST_F(KilledOperations, BackupLeavesTheOldBackupOrTheWholeNewOneAndTheLiveHistoryAsItWas) {
  TempDir baseline(in_memory_temp_base());
  write_history(baseline.path());
  write_cmos(baseline.path(), kDepth);
  fs::create_directory(baseline / "a");
  const std::vector<uint8_t> old = backup_of(1000), whole = backup_of(1234);
  write_bytes(baseline / "a" / "hsdata.dat", old);
  const std::vector<uint8_t> history = read_bytes(baseline / "hsdata.dat");
  const std::string script = "1 key 7\n1.4 dump begin.json\n1.5 key Enter\n2 dump end.json\n2.5 key Enter\n3 end\n";
  const std::vector<TracedCall> points = operation_calls(baseline.path(), script, {});
  EXPECT_TRUE(has_call(points, "pwrite64", "a/hsdata.dat") || has_call(points, "pwrite64", "a/hsdata.dat.new"));
  EXPECT_TRUE(has_call(points, "fsync", "DIR/a>"));

  const auto check = [&](const fs::path& dir, const TracedCall&) {
    std::vector<std::string> f;
    if (read_bytes(dir / "hsdata.dat") != history) f.push_back("the live history changed");
    const std::vector<uint8_t> backup = read_bytes(dir / "a" / "hsdata.dat");
    if (backup != old && backup != whole)
      f.push_back("the medium holds neither the old backup nor the new one (" + std::to_string(backup.size()) +
                  " bytes)");
    // The restart, and a backup from it: the medium takes it whatever the
    // kill left there.
    const RunResult r = run_kvr(dir, "0.5 dump after.json\n1 key 7\n1.5 key Enter\n2.5 key Enter\n3 end\n");
    if (r.status != 0) return f.push_back("the restart ended with status " + std::to_string(r.status)), f;
    if (read_json(dir / "after.json")["JS"] != kDepth) f.push_back("the restart is not at the hole depth");
    if (read_bytes(dir / "a" / "hsdata.dat") != whole) f.push_back("the backup after the restart is not whole");
    if (fs::exists(dir / "a" / "hsdata.dat.new")) f.push_back("the backup after the restart left its side file");
    if (read_bytes(dir / "hsdata.dat").size() != 1440000) f.push_back("the live history lost its size");
    return f;
  };
  report("backup", points,
         kill_at_each(baseline.path(), KVR_BINARY, kvr_arguments(baseline.path(), script, {}), points, check));
}

// ---- The clearing -------------------------------------------------------------

void prepare_well(const fs::path& dir) {
  // A calibrated drawworks, so that the hook counter is restored as stored.
  std::vector<uint8_t> table(144);
  for (int i = 0; i < 36; ++i) le::put_i32(table.data() + 4 * i, 1000 * i);
  write_bytes(dir / "JCBM.dat", table);
  write_history(dir);
  std::vector<uint8_t> stops(240000);
  for (size_t i = 0; i < stops.size(); ++i) stops[i] = static_cast<uint8_t>(1 + i % 251);
  write_bytes(dir / "hsstop.dat", stops);
  write_cmos(dir, kDepth, kHook, 0x02);
}

// The well the restart comes up with: the old one (history and positions
// as before), the new one (empty history, positions 0), or a mix.
struct Restarted {
  bool old_well = false, new_well = false;
  std::vector<std::string> failures;  // a failed restart, a mix, files left
};

Restarted restart_well(const fs::path& dir, const std::vector<uint8_t>& history, const std::vector<uint8_t>& stops) {
  Restarted w;
  if (fs::file_size(dir / "hsdata.dat") != 1440000) w.failures.push_back("the live history is not 1440000 bytes");
  const RunResult r = run_kvr(dir, "0.5 dump after.json\n1 end\n");
  if (r.status != 0) {
    w.failures.push_back("the restart ended with status " + std::to_string(r.status) + ": " + r.err);
    return w;
  }
  const nlohmann::json d = read_json(dir / "after.json");
  const std::vector<uint8_t> now = read_bytes(dir / "hsdata.dat"), now_stops = read_bytes(dir / "hsstop.dat");
  const std::vector<uint8_t> empty(1440000, 0), empty_stops(240000, 0);
  w.old_well = d["JS"] == kDepth && d["ZTWZ"] == kDepth && d["HHH"] == kHook && now == history && now_stops == stops;
  w.new_well = d["JS"] == 0 && d["ZTWZ"] == 0 && d["HHH"] == 0 && now == empty && now_stops == empty_stops;
  if (!w.old_well && !w.new_well) {
    std::ostringstream s;
    s << "a mix: JS " << d["JS"] << ", ZTWZ " << d["ZTWZ"] << ", HHH " << d["HHH"] << ", the history "
      << (now == history ? "old"
          : now == empty ? "empty"
                         : "neither")
      << " (" << now.size() << " bytes), the stop times "
      << (now_stops == stops         ? "old"
          : now_stops == empty_stops ? "empty"
                                     : "neither");
    w.failures.push_back(s.str());
  }
  for (const std::string& l : leftovers(dir)) w.failures.push_back(l);
  return w;
}

const std::string kClearScript =
    "1 key 8\n1.4 dump begin.json\n1.5 key Enter\n2 dump end.json\n2.5 key Enter\n3.5 end\n";

TEST_F(KilledOperations, ClearingRestartsAsTheOldWellOrTheNewOneNeverAMix) {
  TempDir baseline(in_memory_temp_base());
  prepare_well(baseline.path());
  const std::vector<uint8_t> history = read_bytes(baseline / "hsdata.dat"), stops = read_bytes(baseline / "hsstop.dat");
  const std::vector<TracedCall> points = operation_calls(baseline.path(), kClearScript, {});
  EXPECT_TRUE(has_call(points, "pwrite64", "cmos.bin>")) << "the CMOS hand-overs are among the calls";
  EXPECT_TRUE(has_call(points, "fdatasync", "cmos.bin>"));
  const auto check = [&](const fs::path& dir, const TracedCall&) { return restart_well(dir, history, stops).failures; };
  report("clearing", points,
         kill_at_each(baseline.path(), KVR_BINARY, kvr_arguments(baseline.path(), kClearScript, {}), points, check));
}

// A clearing killed once it is decided is finished by the next start; that
// start killed at each of its calls of the finishing comes up, started
// once more, as the new well. Either with the decided files where the
// clearing left them (they are renamed into place), or with the working
// directory copied elsewhere, where the files are no longer the very files
// decided (empty ones are written in their place).
class FinishingStart : public KilledOperations, public ::testing::WithParamInterface<bool> {};

TEST_P(FinishingStart, KilledAnywhereStillEndsAsTheNewWell) {
  const bool in_place = GetParam();
  TempDir well(in_memory_temp_base());
  prepare_well(well.path());
  const std::vector<TracedCall> clearing = operation_calls(well.path(), kClearScript, {});
  // Killed at the first rename of the clearing: decided, nothing replaced.
  const auto first_rename = std::find_if(clearing.begin(), clearing.end(),
                                         [](const TracedCall& c) { return c.name.rfind("rename", 0) == 0; });
  ASSERT_NE(first_rename, clearing.end());
  const std::string restart = "0.5 dump after.json\n1 end\n";
  const auto decide = [&](const fs::path& dir) {
    const KilledRun k = run_killed_at(dir, KVR_BINARY, kvr_arguments(dir, kClearScript, {}), *first_rename);
    if (!k.killed || k.landed != first_rename->text || !fs::exists(dir / "hsclear.dat"))
      throw std::runtime_error("the clearing was not killed once decided: " + k.landed);
    kvr_arguments(dir, restart, {});
  };
  TempDir baseline(in_memory_temp_base());
  fs::copy(well.path(), baseline.path(), fs::copy_options::recursive);
  if (!in_place) decide(baseline.path());

  // The start's calls from the palette (the file it reads just before) to
  // the removal of the side files a cut left.
  TempDir counted(in_memory_temp_base());
  fs::copy(baseline.path(), counted.path(), fs::copy_options::recursive);
  if (in_place) decide(counted.path());
  const std::vector<TracedCall> points = calls_between(
      trace_calls(counted.path(), KVR_BINARY, kvr_arguments(counted.path(), restart, {}), file_system_calls()),
      "grelwin.plt", "system.dat");
  EXPECT_TRUE(has_call(points, "unlinkat", "hsclear.dat") || has_call(points, "unlink", "hsclear.dat"));
  EXPECT_EQ(has_call(points, "pwrite64", "hsdata.dat.new"), !in_place) << "empty files written only for a copy";
  const auto check = [&](const fs::path& dir, const TracedCall&) {
    Restarted w = restart_well(dir, {}, {});
    if (w.failures.empty() && !w.new_well) w.failures.push_back("not the new well");
    return w.failures;
  };
  report(std::string("finishing the clearing at start-up, ") + (in_place ? "in place" : "copied"), points,
         kill_at_each(baseline.path(), KVR_BINARY, kvr_arguments(baseline.path(), restart, {}), points, check,
                      in_place ? KillPrepare(decide) : nullptr));
}

INSTANTIATE_TEST_SUITE_P(Files, FinishingStart, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WhereTheClearingLeftThem" : "CopiedElsewhere"; });

// ---- The upgrade --------------------------------------------------------------

TEST_F(KilledOperations, UpgradeLeavesTheOldProgramOrTheWholeNewOneAndItRuns) {
  TempDir baseline(in_memory_temp_base());
  fs::create_directories(baseline / "a");
  fs::create_directories(baseline / "bin");
  fs::copy_file("/usr/bin/false", baseline / "bin" / "kvr");
  ::chmod((baseline / "bin" / "kvr").c_str(), 0750);
  fs::copy_file("/usr/bin/true", baseline / "a" / "kvr.exe");
  const std::vector<uint8_t> old = read_bytes(baseline / "bin" / "kvr"),
                             upgrade = read_bytes(baseline / "a" / "kvr.exe");
  const std::vector<std::string> args = {"--program", "bin/kvr"};
  const std::string script =
      "1 key 5\n1.5 key Enter\n2 dump begin.json\n2.5 key Enter\n3 dump end.json\n3.5 key Enter\n4.5 end\n";
  const std::vector<TracedCall> points = operation_calls(baseline.path(), script, args);
  EXPECT_TRUE(has_call(points, "pwrite64", "bin/kvr.new"));
  const auto check = [&](const fs::path& dir, const TracedCall&) {
    std::vector<std::string> f;
    const fs::path program = dir / "bin" / "kvr";
    const std::vector<uint8_t> now = read_bytes(program);
    if (now != old && now != upgrade) f.push_back("the installed program is neither the old one nor the new one");
    struct stat info {};
    if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 07777) != 0750)
      f.push_back("the installed program lost its mode");
    const RunResult ran = run_program(dir, program.string(), {}, 10.0);
    if (ran.status != (now == upgrade ? 0 : 1)) f.push_back("the installed program does not run as itself");
    const RunResult r = run_kvr(dir, "0.5 dump after.json\n1 end\n", args);
    if (r.status != 0) f.push_back("the restart ended with status " + std::to_string(r.status) + ": " + r.err);
    if (read_bytes(program) != now) f.push_back("the restart changed the installed program");
    for (const std::string& l : leftovers(dir)) f.push_back(l);
    return f;
  };
  report("upgrade", points,
         kill_at_each(baseline.path(), KVR_BINARY, kvr_arguments(baseline.path(), script, args), points, check));
}

}  // namespace
}  // namespace kvr::test
