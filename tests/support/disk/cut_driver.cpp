// SPDX-License-Identifier: MIT

#include "support/disk/cut_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "history/step_journal.h"
#include "maintenance/history_clear.h"
#include "shared/crc32.h"
#include "shared/le_bytes.h"
#include "shared/splitmix64.h"
#include "support/drill_site.h"

namespace kvr::test {
namespace fs = std::filesystem;
namespace {

constexpr size_t kRecordBytes = 24, kStopBytes = 4;
constexpr size_t kHistoryRecords = 60000;
constexpr uint8_t kPrintingOn = 0x08;

std::optional<std::vector<uint8_t>> read_if_there(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return read_bytes(file);
}

bool all_zero(const std::vector<uint8_t>& b, size_t from, size_t n) {
  for (size_t i = from; i < from + n && i < b.size(); ++i)
    if (b[i] != 0) return false;
  return true;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t from, size_t n) {
  std::vector<uint8_t> out(n, 0);
  for (size_t i = 0; i < n && from + i < b.size(); ++i) out[i] = b[from + i];
  return out;
}

std::string describe(const LoggedChange& c) {
  std::string s = c.op + " " + c.path.filename().string();
  if (c.op == "rename") s += " to " + c.to.filename().string();
  if (c.op == "write") s += " at " + std::to_string(c.offset) + " (" + std::to_string(c.length) + " bytes)";
  return s;
}

// The drill floor every scenario starts from: parameters, a linear
// drawworks table, printing on, the positions at 100 m, then 2 m drilled
// by a first run (20 records and their stop times in the history, two
// drilling reports in the spool); drive a: with the upgrade file (a
// program of this machine that ends with status 0) and the installed
// program (one that ends with status 1).
void prepare_drill_floor(const fs::path& dir) {
  DrillSite site;
  site.status |= kPrintingOn;
  prepare_drill_site(dir, site);
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "bin");
  fs::copy_file("/usr/bin/false", dir / "bin" / "kvr");
  fs::permissions(dir / "bin" / "kvr", fs::perms(0755));
  fs::copy_file("/usr/bin/true", dir / "a" / "kvr.exe");
  Script first;
  first.drill(Pace{1.0, 0.1, 100, 20}).at(3.5, "end");
  const RunResult r = run_kvr(dir, first.text());
  if (r.status != 0) throw std::runtime_error("the drill floor's first run failed: " + r.err);
  fs::remove(dir / "run.txt");
}

// The range screen ('-'), twelve cells edited and saved, then the
// calibration screen ('.'), twelve entries recorded and saved.
std::string saves_script() {
  std::ostringstream s;
  // The system parameters (Backspace): the date, the time, the date again,
  // each saved in "clock.dat" and "system.dat".
  s << "1 key Backspace\n";
  double t = 1.3;
  for (const char* edit : {"M 240401", "N 101500", "M 240402"}) {
    s << t << " key " << edit[0] << "\n"
      << t + 0.1 << " type " << edit + 2 << "\n"
      << t + 0.2 << " key Enter\n"
      << t + 0.3 << " key Enter\n";
    t += 0.4;
  }
  s << t << " key 4\n" << t + 0.5 << " key -\n";
  std::vector<int> cells;
  for (int j = 0; j < 24; ++j)
    if (j != 17 && j != 20 && j != 23) cells.push_back(j);
  t += 1.0;
  for (int k = 0; k < 12; ++k, t += 0.4) {
    s << t << " key " << static_cast<char>('A' + cells[static_cast<size_t>(k * 5) % cells.size()]) << "\n"
      << t + 0.1 << " type " << 10 * (k + 1) << "\n"
      << t + 0.2 << " key Enter\n"
      << t + 0.3 << " key Enter\n";
  }
  s << t << " key 4\n" << t + 0.5 << " key .\n";
  t += 1.0;
  for (int k = 0; k < 12; ++k, t += 0.4)
    s << t << " pulses 0 " << 50 * (k + 1) << "\n"
      << t + 0.1 << " key B\n"
      << t + 0.2 << " key A\n"
      << t + 0.3 << " key E\n";
  s << t + 0.5 << " end\n";
  return s.str();
}

std::string drilling_script(const Pace& pace, double end_s) {
  Script s;
  s.drill(pace).at(end_s, "end");
  return s.text();
}

// ---- What a log says about the history files --------------------------------

struct Write {
  uint64_t n;
  std::vector<uint8_t> bytes;
};

// What each record and stop time must be after the cut: the bytes of its
// last durable write, or of a write after that (which may have reached
// the disk all the same); for one never written, what the drill floor
// held. A write is durable once the step journal or both history files
// were flushed after it, and the record of every step but the last one
// handed over is durable whatever the log shows: the instrument promises
// each step durable before the next.
struct HistoryPromise {
  std::map<uint32_t, std::vector<std::vector<uint8_t>>> records, stops;
  // Of the steps in the order their records were written: the newest one
  // durable, and the newest one written at all (which may have reached the
  // disk too). The restart's hole depth stands in a step from the one to
  // the other, unless the positions the cut left are deeper.
  uint32_t newest_durable = 0, newest_written = 0;
};

// The first depth, in units of 0.00001 m, at which the instrument stands in
// step s (the step of the single-precision depth).
int32_t first_unit_of_step(uint32_t s) {
  int32_t units = static_cast<int32_t>(s) * 10000 - 100;
  while (record_index(units / 100000.0) < s) ++units;
  return units;
}

HistoryPromise promise_of(const ChangeLog& log, const fs::path& dir) {
  const fs::path hsdata = dir / "hsdata.dat", hsstop = dir / "hsstop.dat", hslog = dir / "hslog.dat";
  std::map<uint32_t, std::vector<Write>> records, stops;
  std::vector<uint64_t> journal_syncs, record_syncs, stop_syncs;
  for (const LoggedChange& c : log.changes) {
    if (!log.happened(c)) continue;
    if (c.op == "write" && c.bytes && c.path == hsdata && c.length == kRecordBytes && c.offset % kRecordBytes == 0)
      records[static_cast<uint32_t>(c.offset / kRecordBytes)].push_back({c.n, *c.bytes});
    if (c.op == "write" && c.bytes && c.path == hsstop && c.length == kStopBytes && c.offset % kStopBytes == 0)
      stops[static_cast<uint32_t>(c.offset / kStopBytes)].push_back({c.n, *c.bytes});
    if (c.op == "sync" && log.completed(c)) {
      if (c.path == hslog) journal_syncs.push_back(c.n);
      if (c.path == hsdata) record_syncs.push_back(c.n);
      if (c.path == hsstop) stop_syncs.push_back(c.n);
    }
  }
  const auto synced_after = [](const std::vector<uint64_t>& syncs, uint64_t n) {
    return !syncs.empty() && syncs.back() > n;
  };
  uint32_t last_step = 0;
  uint64_t last_write = 0;
  for (const auto& [j, writes] : records) {
    if (writes.back().n > last_write) {
      last_write = writes.back().n;
      last_step = j;
    }
  }
  HistoryPromise promise;
  promise.newest_written = last_step;
  uint64_t newest_durable_write = 0;
  for (const auto& [j, writes] : records) {
    const std::vector<Write>& stop_writes = stops[j];
    // The k-th record write of a step goes with its k-th stop write.
    size_t durable = writes.size();
    for (size_t k = writes.size(); k-- > 0;) {
      const uint64_t stop_n = k < stop_writes.size() ? stop_writes[k].n : writes[k].n;
      if (synced_after(journal_syncs, std::max(writes[k].n, stop_n)) ||
          (synced_after(record_syncs, writes[k].n) && synced_after(stop_syncs, stop_n))) {
        durable = k;
        break;
      }
    }
    if (durable == writes.size() && j != last_step) durable = writes.size() - 1;
    if (durable == writes.size()) continue;
    if (writes[durable].n > newest_durable_write) {
      newest_durable_write = writes[durable].n;
      promise.newest_durable = j;
    }
    for (size_t k = durable; k < writes.size(); ++k) promise.records[j].push_back(writes[k].bytes);
    for (size_t k = durable; k < stop_writes.size(); ++k) promise.stops[j].push_back(stop_writes[k].bytes);
  }
  return promise;
}

bool renamed_over(const ChangeLog& log, const fs::path& file) {
  for (const LoggedChange& c : log.changes)
    if (c.op == "rename" && c.to == file && log.completed(c)) return true;
  return false;
}

bool has_happened(const ChangeLog& log, const std::string& op, const fs::path& path, uint64_t after) {
  for (const LoggedChange& c : log.changes)
    if (c.n > after && c.op == op && c.path == path && log.happened(c)) return true;
  return false;
}

bool has_completed(const ChangeLog& log, const std::string& op, const fs::path& path, uint64_t after) {
  for (const LoggedChange& c : log.changes)
    if (c.n > after && c.op == op && c.path == path && log.completed(c)) return true;
  return false;
}

// ---- The checks ---------------------------------------------------------------

struct Baseline {
  std::vector<uint8_t> hsdata, hsstop, system, jcbm, cmos, program, upgrade;
  std::optional<std::vector<uint8_t>> spool, clock, backup;
};

class Checks {
 public:
  Checks(const fs::path& dir, const Baseline& base, const ChangeLog& log, std::vector<std::string>& failures)
      : dir_(dir), base_(base), log_(log), failures_(failures) {}

  void fail(const std::string& what) { failures_.push_back(what); }

  // What the cut left on the disk.
  void after_cut() {
    for (const fs::path& d : {dir_, dir_ / "a", dir_ / "bin"})
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().filename().string().rfind(".kvr-power-cut-", 0) == 0) fail("the cut left " + e.path().string());
    settings_file("system.dat", base_.system);
    settings_file("JCBM.dat", base_.jcbm);
    settings_file("clock.dat", base_.clock);
    cmos_file();
    spool_file();
    backup_file();
    program_file();
    hsdata_cleared_ = history_cleared("hsdata.dat", base_.hsdata);
    hsstop_cleared_ = history_cleared("hsstop.dat", base_.hsstop);
    // A clearing decided and cut short: the restart finishes it.
    const std::optional<std::vector<uint8_t>> decision = read_if_there(dir_ / kClearingFileName);
    clearing_decided_ = decision && files_in_slot("KVRC", *decision).has_value();
    cmos_after_cut_ = read_if_there(dir_ / "cmos.bin").value_or(std::vector<uint8_t>());
    system_after_cut_ = read_if_there(dir_ / "system.dat").value_or(std::vector<uint8_t>());
    jcbm_after_cut_ = read_if_there(dir_ / "JCBM.dat").value_or(std::vector<uint8_t>());
  }

  // What the restarted instrument made of it (its dump at 0.5 s).
  void after_restart(const nlohmann::json& d) {
    if (fs::exists(dir_ / kClearingFileName)) fail("the restart left the clearing's decision");
    if (clearing_decided_) return new_well(d);
    if (cmos_after_cut_.size() >= 119) {
      const int32_t hook = le::get_i32(&cmos_after_cut_[107]), bit = le::get_i32(&cmos_after_cut_[111]),
                    hole = le::get_i32(&cmos_after_cut_[115]);
      // The hole is at least as deep as the bit: a hole depth above the bit
      // position (clearing cut between the two) follows the bit. And it has
      // reached the newest durable step of the history: a cut may keep steps
      // drilled after the positions it kept.
      const int32_t positions = std::max(hole, bit), JS = d["JS"];
      const uint32_t step = record_index(JS / 100000.0);
      const bool cleared = hsdata_cleared_ && hsstop_cleared_;
      const uint32_t reached = cleared ? 0 : promise_.newest_durable;
      const bool depth_ok = (JS == positions && record_index(positions / 100000.0) >= reached) ||
                            (!cleared && JS > positions && JS == first_unit_of_step(step) && step >= reached &&
                             step <= promise_.newest_written);
      if (d["HHH"] != hook || d["ZTWZ"] != bit || !depth_ok) {
        std::ostringstream s;
        s << "restarted at JS " << d["JS"] << " ZTWZ " << d["ZTWZ"] << " HHH " << d["HHH"] << ", cmos.bin held " << hole
          << " " << bit << " " << hook << ", the newest step durable " << reached << ", written "
          << promise_.newest_written;
        fail(s.str());
      }
      if (hole == 0 && le::get_i32(&base_.cmos[115]) != 0 && !(hsdata_cleared_ && hsstop_cleared_))
        fail("positions cleared, the history not");
    }
    if (jcbm_after_cut_.size() == 144) {
      for (size_t i = 0; i < 36; ++i)
        if (d["JCBM"][i] != le::get_i32(&jcbm_after_cut_[4 * i]))
          fail("JCBM entry " + std::to_string(i) + " not as on disk");
    }
    if (system_after_cut_.size() == 192) {
      for (size_t i = 0; i < 48; ++i) {
        const float want = le::get_f32(&system_after_cut_[4 * i]);
        const nlohmann::json& v = i < 24 ? d["XXX"][i] : d["AD"][(i - 24) / 3][(i - 24) % 3];
        // XXX[xxx::kDateField] and XXX[xxx::kTimeField] are the editor's date
        // and time fields.
        if (i != 12 && i != 13 && !(v.is_number() && v.get<float>() == want))
          fail("parameter " + std::to_string(i) + " not as in system.dat");
      }
    }
    history("hsdata.dat", base_.hsdata, kRecordBytes, promise_.records, hsdata_cleared_);
    history("hsstop.dat", base_.hsstop, kStopBytes, promise_.stops, hsstop_cleared_);
    const std::vector<uint8_t> hs = read_bytes(dir_ / "hsdata.dat");
    const uint32_t step = record_index(d["JS"].get<double>() / 100000.0);
    if (step > 0 && all_zero(hs, size_t{step} * kRecordBytes, kRecordBytes))
      fail("the restart stands in step " + std::to_string(step) + ", whose record is empty");
    for (const char* name : {"system.dat", "JCBM.dat", "hsdata.dat", "hsstop.dat", "cmos.bin", "clock.dat"})
      if (fs::exists(dir_ / (std::string(name) + ".new"))) fail(std::string("the restart left ") + name + ".new");
    if (fs::exists(fs::symlink_status(dir_ / "bin" / "kvr.new"))) fail("the restart left the upgrade's side file");
  }

  void set_promise(HistoryPromise p) { promise_ = std::move(p); }

 private:
  // The new well: empty history files of their sizes, positions 0.
  void new_well(const nlohmann::json& d) {
    if (d["JS"] != 0 || d["ZTWZ"] != 0 || d["HHH"] != 0) {
      std::ostringstream s;
      s << "a decided clearing restarted at JS " << d["JS"] << " ZTWZ " << d["ZTWZ"] << " HHH " << d["HHH"];
      fail(s.str());
    }
    if (read_bytes(dir_ / "hsdata.dat") != std::vector<uint8_t>(kHistoryRecords * kRecordBytes, 0))
      fail("a decided clearing restarted with a history that is not empty");
    if (read_bytes(dir_ / "hsstop.dat") != std::vector<uint8_t>(kHistoryRecords * kStopBytes, 0))
      fail("a decided clearing restarted with stop times that are not empty");
  }

  // Old or new, never missing or a mix: the contents of the last
  // replacement whose directory was flushed (or the file as it was), or
  // of any replacement since.
  void settings_file(const std::string& name, const std::optional<std::vector<uint8_t>>& before) {
    const fs::path file = dir_ / name, side = dir_ / (name + ".new");
    const std::vector<FileImage> side_images = images_of(log_, side, {});
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> renamed;
    for (const LoggedChange& c : log_.changes) {
      if (c.op != "rename" || c.to != file || !log_.completed(c)) continue;
      std::vector<uint8_t> contents;
      for (const FileImage& im : side_images)
        if (im.n < c.n) contents = im.bytes;
      renamed.push_back({c.n, contents});
    }
    // A save is durable once its directory was flushed, and before the
    // editor goes on to the next one.
    std::optional<std::vector<uint8_t>> durable = before;
    size_t first_new = 0;
    for (size_t i = 0; i < renamed.size(); ++i) {
      if (has_completed(log_, "dirsync", dir_, renamed[i].first) || i + 1 < renamed.size() ||
          has_happened(log_, "create", side, renamed[i].first) ||
          has_happened(log_, "truncate", side, renamed[i].first)) {
        durable = renamed[i].second;
        first_new = i + 1;
      }
    }
    const std::optional<std::vector<uint8_t>> now = read_if_there(file);
    if (now == durable) return;
    if (!now) return fail(name + " is missing");
    for (size_t i = first_new; i < renamed.size(); ++i)
      if (*now == renamed[i].second) return;
    fail(name + " is neither the old file nor a new one (" + std::to_string(now->size()) + " bytes)");
  }

  // As its last flush left it, or as one of the hand-overs since.
  void cmos_file() {
    const fs::path file = dir_ / "cmos.bin";
    const std::vector<FileImage> images = images_of(log_, file, base_.cmos);
    uint64_t last_sync = 0;
    for (const LoggedChange& c : log_.changes)
      if (c.op == "sync" && c.path == file && log_.completed(c)) last_sync = c.n;
    size_t durable = 0;
    for (size_t i = 0; i < images.size(); ++i)
      if (images[i].n < last_sync) durable = i;
    const std::optional<std::vector<uint8_t>> now = read_if_there(file);
    if (!now) return fail("cmos.bin is missing");
    for (size_t i = durable; i < images.size(); ++i)
      if (*now == images[i].bytes) return;
    fail("cmos.bin holds none of the hand-overs since its last flush");
  }

  // Every report whose flush completed is there.
  void spool_file() {
    const fs::path file = dir_ / "printer.prn";
    const std::vector<FileImage> images = images_of(log_, file, base_.spool.value_or(std::vector<uint8_t>()));
    uint64_t last_sync = 0;
    for (const LoggedChange& c : log_.changes)
      if (c.op == "sync" && c.path == file && log_.completed(c)) last_sync = c.n;
    if (last_sync == 0 && !base_.spool) return;
    std::vector<uint8_t> durable = images.front().bytes;
    for (const FileImage& im : images)
      if (im.n < last_sync) durable = im.bytes;
    const std::optional<std::vector<uint8_t>> now = read_if_there(file);
    if (!now) return fail("printer.prn is missing with " + std::to_string(durable.size()) + " bytes flushed");
    if (now->size() < durable.size() || !std::equal(durable.begin(), durable.end(), now->begin()))
      fail("printer.prn lost flushed reports (" + std::to_string(now->size()) + " bytes of " +
           std::to_string(durable.size()) + ")");
  }

  // The medium holds the old backup or a whole new one, never a cut one
  // or none where there was one; and a backup whose completion box may have
  // shown (its side file flushed, renamed into place, the directory
  // flushed) is that one.
  void backup_file() {
    const fs::path file = dir_ / "a" / "hsdata.dat", side = dir_ / "a" / "hsdata.dat.new";
    const std::optional<std::vector<uint8_t>> now = read_if_there(file);
    const auto is_write_of = [&](const LoggedChange& c) {
      return now && c.offset == 0 &&
             (c.bytes ? *now == *c.bytes : now->size() == c.length && c.crc == crc32(now->data(), now->size()));
    };
    const LoggedChange* last = nullptr;
    bool whole_new = false;
    for (const LoggedChange& c : log_.changes) {
      if (c.op != "write" || c.path != side || !log_.happened(c)) continue;
      last = &c;
      whole_new = whole_new || is_write_of(c);
    }
    if (last && has_completed(log_, "fsync", side, last->n) && renamed_over(log_, file) &&
        has_completed(log_, "dirsync", dir_ / "a", last->n)) {
      if (!is_write_of(*last))
        fail("the completed backup is not on the medium whole (" + (now ? std::to_string(now->size()) : "no") +
             " bytes)");
      return;
    }
    if (!now) {
      if (base_.backup) fail("the old backup is gone from the medium");
      return;
    }
    if (*now != base_.backup && !whole_new)
      fail("the medium holds neither the old backup nor a whole new one (" + std::to_string(now->size()) + " bytes)");
  }

  // The installed program is the old one or the new, and runs.
  void program_file() {
    const fs::path file = dir_ / "bin" / "kvr";
    const std::optional<std::vector<uint8_t>> now = read_if_there(file);
    if (!now) return fail("the installed program is missing");
    const bool old = *now == base_.program, upgraded = *now == base_.upgrade;
    if (!old && !upgraded) return fail("the installed program is neither the old nor the new one");
    const RunResult r = run_program(dir_, file.string(), {}, 10.0);
    if (r.status != (upgraded ? 0 : 1)) {
      struct stat info {};
      ::stat(file.c_str(), &info);
      char mode[8];
      std::snprintf(mode, sizeof mode, "%03o", info.st_mode & 0777);
      fail(std::string("the installed ") + (upgraded ? "new" : "old") + " program does not run (status " +
           std::to_string(r.status) + ", mode " + mode + ")");
    }
  }

  // A history file emptied by clearing, which the log must show.
  bool history_cleared(const std::string& name, const std::vector<uint8_t>& before) {
    const std::vector<uint8_t> now = read_bytes(dir_ / name);
    if (!all_zero(now, 0, now.size())) return false;
    if (renamed_over(log_, dir_ / name)) return true;
    if (!all_zero(before, 0, before.size())) fail(name + " is empty, but it was never cleared");
    return false;
  }

  void history(const std::string& name, const std::vector<uint8_t>& before, size_t bytes,
               const std::map<uint32_t, std::vector<std::vector<uint8_t>>>& promised, bool cleared) {
    if (cleared) return;
    const std::vector<uint8_t> now = read_bytes(dir_ / name);
    int lost = 0;
    std::string first;
    for (uint32_t j = 0; j < kHistoryRecords; ++j) {
      const std::vector<uint8_t> have = slice(now, size_t{j} * bytes, bytes);
      bool good;
      if (auto it = promised.find(j); it != promised.end()) {
        good = std::find(it->second.begin(), it->second.end(), have) != it->second.end();
      } else if (all_zero(before, size_t{j} * bytes, bytes)) {
        continue;  // never written durably: anything the restart made of it
      } else {
        good = have == slice(before, size_t{j} * bytes, bytes);
      }
      if (!good && lost++ == 0) first = std::to_string(j);
    }
    if (lost > 0) fail(name + ": " + std::to_string(lost) + " durable entries lost or changed, the first " + first);
  }

  const fs::path& dir_;
  const Baseline& base_;
  const ChangeLog& log_;
  std::vector<std::string>& failures_;
  HistoryPromise promise_;
  bool hsdata_cleared_ = false, hsstop_cleared_ = false, clearing_decided_ = false;
  std::vector<uint8_t> cmos_after_cut_, system_after_cut_, jcbm_after_cut_;
};

Baseline baseline_of(const fs::path& dir) {
  Baseline b;
  b.hsdata = read_bytes(dir / "hsdata.dat");
  b.hsstop = read_bytes(dir / "hsstop.dat");
  b.system = read_bytes(dir / "system.dat");
  b.jcbm = read_bytes(dir / "JCBM.dat");
  b.cmos = read_bytes(dir / "cmos.bin");
  b.program = read_bytes(dir / "bin" / "kvr");
  b.upgrade = read_bytes(dir / "a" / "kvr.exe");
  b.spool = read_if_there(dir / "printer.prn");
  b.backup = read_if_there(dir / "a" / "hsdata.dat");
  b.clock = read_if_there(dir / "clock.dat");
  return b;
}

void copy_directory(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string with_cut(const std::string& script, const std::string& cut) {
  return "0 cut log changes.txt\n" + cut + script;
}

}  // namespace

const std::vector<CutScenario>& cut_scenarios() {
  static const std::vector<CutScenario> scenarios = {
      {"drilling",
       drilling_script(Pace{1.0, 0.1, 100, 80}, 10.0),
       {},
       {"record write", "CMOS hand-over", "CMOS flush", "printer spool"},
       // The spool is made anew by the run.
       [](const fs::path& dir) { fs::remove(dir / "printer.prn"); },
       10,
       300},
      {"drilling at speed",
       drilling_script(Pace{0.5, 0.25, 100, 22}, 6.0),
       {"--speed", "8"},  // flushes of the CMOS bytes once a second of wall time
       {"CMOS flush", "CMOS hand-over", "record write"},
       nullptr,
       3,
       50},
      {"saves", saves_script(), {}, {"parameter save", "calibration save", "clock setting save"}, nullptr, 9, 200},
      {"backup",
       "0 floppy in\n1 key 7\n1.5 key Enter\n2.5 key Enter\n3 key 7\n3.5 key Enter\n4.5 key Enter\n5 end\n",
       {},
       {"backup", "backup rename"},
       // An older backup on the medium, which every cut must leave or
       // replace whole.
       [](const fs::path& dir) { write_bytes(dir / "a" / "hsdata.dat", std::vector<uint8_t>(24 * 5, 0x42)); },
       6,
       150},
      {"clear",
       "1 key 8\n1.5 key Enter\n2.5 key Enter\n3.5 end\n",
       {},
       {"clear", "clearing decision"},
       nullptr,
       6,
       150},
      {"upgrade",
       "1 key 5\n1.5 key Enter\n2 key Enter\n2.5 key Enter\n3.5 end\n",
       {"--program", "bin/kvr"},
       {"upgrade"},
       nullptr,
       6,
       150},
  };
  return scenarios;
}

std::vector<std::string> kinds_of(const ChangeLog& log, const fs::path& dir) {
  std::vector<std::string> kinds;
  std::string previous;
  bool clearing = false;
  for (const LoggedChange& c : log.changes) {
    const fs::path& p = c.op == "rename" ? c.to : c.path;
    const std::string name = p.filename().string();
    const auto is = [&](const char* file) { return name == file || name == std::string(file) + ".new"; };
    std::string k;
    if (c.op == "dirsync") {
      k = previous.empty() ? "directory flush" : previous;
    } else if (p.parent_path() == dir / "a") {
      // The new backup taking the old one's place.
      k = c.op == "rename" ? "backup rename" : "backup";
    } else if (p.parent_path() == dir / "bin") {
      k = "upgrade";
    } else if (p.parent_path() != dir) {
      k = "other";
    } else if (name == kClearingFileName) {
      k = "clearing decision";
      clearing = true;
    } else if (name == "hsdata.dat.new" || name == "hsstop.dat.new" ||
               (c.op == "rename" && (name == "hsdata.dat" || name == "hsstop.dat"))) {
      k = "clear";
      clearing = true;
    } else if (name == "cmos.bin") {
      k = clearing ? "clear" : c.op == "sync" ? "CMOS flush" : "CMOS hand-over";
    } else if (is("hsdata.dat") || is("hsstop.dat") || is("hslog.dat")) {
      k = "record write";
    } else if (is("system.dat")) {
      k = "parameter save";
    } else if (is("JCBM.dat")) {
      k = "calibration save";
    } else if (is("clock.dat")) {
      k = "clock setting save";
    } else if (is("xzload.dat")) {
      k = "string weight save";
    } else if (name == "printer.prn") {
      k = "printer spool";
    } else if (name == "cmos.bin.new") {
      k = "CMOS file made";
    } else {
      k = "other";
    }
    kinds.push_back(k);
    previous = k;
  }
  return kinds;
}

CutDriver::CutDriver(const CutScenario& scenario) : scenario_(scenario) {
  prepare_drill_floor(baseline_.path());
  if (scenario_.prepare) scenario_.prepare(baseline_.path());
  TempDir reference;
  copy_directory(baseline_.path(), reference.path());
  const RunResult r = run_kvr(reference.path(), with_cut(scenario_.script, ""), scenario_.args);
  if (r.status != 0) throw std::runtime_error(scenario_.name + ": the reference run failed: " + r.err);
  const ChangeLog log = read_change_log(reference / "changes.txt");
  const std::vector<std::string> kinds = kinds_of(log, fs::canonical(reference.path()));
  for (size_t i = 0; i < kinds.size(); ++i)
    if (std::find(scenario_.kinds.begin(), scenario_.kinds.end(), kinds[i]) != scenario_.kinds.end())
      by_kind_[kinds[i]].push_back(log.changes[i].n);
}

uint64_t CutDriver::aim(uint64_t pick, uint64_t random) const {
  if (by_kind_.empty()) return 1;
  auto it = by_kind_.begin();
  std::advance(it, static_cast<long>(pick % by_kind_.size()));
  return it->second[random % it->second.size()];
}

CutResult CutDriver::cut(uint64_t change, uint64_t seed) const {
  CutResult result;
  result.aimed = change;
  result.seed = seed;
  TempDir dir;
  // A cut that fails is kept for a look when KVR_POWER_CUT_KEEP names a directory.
  struct Keep {
    const TempDir& dir;
    const CutResult& result;
    std::string name;
    ~Keep() {
      const char* keep = std::getenv("KVR_POWER_CUT_KEEP");
      if (!keep || !*keep || result.failures.empty()) return;
      std::error_code ec;
      const fs::path to =
          fs::path(keep) / (name + "-" + std::to_string(result.aimed) + "-" + std::to_string(result.seed));
      fs::create_directories(to, ec);
      fs::copy(dir.path(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
  } keep{dir, result, scenario_.name};
  copy_directory(baseline_.path(), dir.path());
  const fs::path where = fs::canonical(dir.path());
  const Baseline base = baseline_of(where);
  const RunResult r =
      run_kvr(where, with_cut(scenario_.script, "0 cut " + std::to_string(change) + " " + std::to_string(seed) + "\n"),
              scenario_.args);
  if (r.status != 0) {
    result.failures.push_back("the run before the cut ended with status " + std::to_string(r.status) + ": " + r.err);
    return result;
  }
  const ChangeLog log = read_change_log(where / "changes.txt");
  result.cut = log.cut.has_value();
  if (!result.cut) return result;
  if (const size_t at = r.err.find("files put back ("); at != std::string::npos) {
    size_t entries = 0;
    std::sscanf(r.err.c_str() + at,
                "files put back (%d to their last flush, %d torn in order, %d torn by sectors, %d losing a change of "
                "permissions), %zu of",
                &result.dropped, &result.torn_in_order, &result.torn_by_sector, &result.permissions_lost, &entries);
    result.entries_taken_back = static_cast<int>(entries);
  }
  result.change = *log.cut;
  const std::vector<std::string> kinds = kinds_of(log, where);
  for (size_t i = 0; i < log.changes.size(); ++i) {
    if (log.changes[i].n != result.change) continue;
    result.kind = kinds[i];
    result.landed = describe(log.changes[i]);
  }

  Checks checks(where, base, log, result.failures);
  checks.after_cut();
  checks.set_promise(promise_of(log, where));

  const RunResult again = run_kvr(where, "0.5 dump after.json\n1 end\n", scenario_.args);
  if (again.status != 0) {
    result.failures.push_back("the restart ended with status " + std::to_string(again.status) + ": " + again.err);
    return result;
  }
  const auto restarted = read_json(where / "after.json");
  checks.after_restart(restarted);

  // Recording goes on: the bit down to the hole depth (which may stand
  // deeper than the bit the positions kept) and 0.4 m more, a record for
  // each step it drills.
  const int32_t above_bottom = restarted["JS"].get<int32_t>() - restarted["ZTWZ"].get<int32_t>();
  const int injections = 4 + std::max(0, (above_bottom + 9999) / 10000);
  Script drill;
  drill.drill(Pace{1.0, 0.1, 100, injections})
      .at(0.5, "dump", "before.json")
      .at(2 + 0.1 * injections, "dump", "on.json")
      .at(2.5 + 0.1 * injections, "end");
  const RunResult on = run_kvr(where, drill.text(), scenario_.args);
  if (on.status != 0) {
    result.failures.push_back("the second restart ended with status " + std::to_string(on.status) + ": " + on.err);
    return result;
  }
  const auto before = read_json(where / "before.json");
  const int32_t from = before["JS"], bit = before["ZTWZ"], to = read_json(where / "on.json")["JS"];
  const std::vector<uint8_t> hs = read_bytes(where / "hsdata.dat");
  // On the drill floor's own drawworks table (the calibration saves make
  // another): 0.1 m a step, the steps of the depths the bit reaches.
  if (read_bytes(where / "JCBM.dat") != base.jcbm) return result;
  if (to < from + 30000)
    result.failures.push_back("drilling on from " + std::to_string(from) + " reached " + std::to_string(to));
  for (int32_t depth = bit + 10000; depth <= to; depth += 10000) {
    if (depth <= from) continue;
    const uint32_t j = record_index(depth / 100000.0);
    if (all_zero(hs, size_t{j} * kRecordBytes, kRecordBytes))
      result.failures.push_back("drilling on left record " + std::to_string(j) + " empty");
  }
  return result;
}

std::vector<CutResult> run_cuts(const CutDriver& driver, int cuts, int jobs, uint64_t master_seed) {
  const CutScenario& s = driver.scenario();
  SplitMix64 rng{master_seed ^ std::hash<std::string>()(s.name)};
  std::vector<std::pair<uint64_t, uint64_t>> plan;
  for (int i = 0; i < cuts; ++i) {
    const uint64_t change = driver.aim(static_cast<uint64_t>(i), rng.next());
    plan.push_back({change, rng.next()});
  }
  std::vector<CutResult> results(plan.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < std::max(1, jobs); ++w) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < plan.size();) {
        try {
          results[i] = driver.cut(plan[i].first, plan[i].second);
        } catch (const std::exception& e) {
          results[i].aimed = plan[i].first;
          results[i].seed = plan[i].second;
          results[i].failures.push_back(std::string("the driver failed: ") + e.what());
        }
      }
    });
  }
  for (std::thread& t : workers) t.join();

  std::map<std::string, std::pair<int, int>> by_kind;  // cuts, survived
  std::map<std::string, int> by_change;
  int missed = 0;
  CutResult sum;
  for (const CutResult& r : results) {
    if (!r.cut && r.failures.empty()) {
      ++missed;
      continue;
    }
    auto& [made, survived] = by_kind[r.kind.empty() ? "(none)" : r.kind];
    ++made;
    survived += r.failures.empty();
    ++by_change[r.landed.substr(0, r.landed.find(' '))];
    sum.dropped += r.dropped;
    sum.torn_in_order += r.torn_in_order;
    sum.torn_by_sector += r.torn_by_sector;
    sum.permissions_lost += r.permissions_lost;
    sum.entries_taken_back += r.entries_taken_back;
  }
  std::printf("power cuts, %s: %d planned", s.name.c_str(), cuts);
  if (missed) std::printf(", %d never came (the run ended first)", missed);
  std::printf("\n");
  for (const auto& [kind, counts] : by_kind)
    std::printf("  %-20s %4d cuts, %4d survived\n", kind.c_str(), counts.first, counts.second);
  std::printf("  at:");
  for (const auto& [op, n] : by_change) std::printf(" %s %d", op.c_str(), n);
  std::printf(
      "\n  put back: %d files to their last flush, %d torn in order, %d torn by sectors, %d lost a change "
      "of permissions; %d directory changes taken back\n",
      sum.dropped, sum.torn_in_order, sum.torn_by_sector, sum.permissions_lost, sum.entries_taken_back);
  std::fflush(stdout);
  return results;
}

}  // namespace kvr::test
