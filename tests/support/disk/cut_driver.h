// SPDX-License-Identifier: MIT

// Power cuts played out on the kvr program: a working directory prepared
// once per scenario (a drill floor with a history already recorded), a
// reference run that logs every file change of the scenario, and then
// cuts, each at a change chosen among those of the scenario's kinds with
// a seed of its own: the run up to the cut, the checks of what the cut
// left on the disk, a restart with the checks of what the instrument made
// of it, and a second restart that drills on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/disk/change_log.h"
#include "support/run_kvr.h"

namespace kvr::test {

struct CutScenario {
  std::string name;
  std::string script;                                         // the run, without the cut
  std::vector<std::string> args;                              // further options of kvr, for the run and the restarts
  std::vector<std::string> kinds;                             // the kinds of change the cuts aim at
  std::function<void(const std::filesystem::path&)> prepare;  // on top of the drill floor and its history
  int cuts = 0;                                               // in the test suite's short run
  int share = 0;                                              // of a long run, per thousand cuts
};

const std::vector<CutScenario>& cut_scenarios();

// The kind of a logged change: which of the instrument's files or
// operations it belongs to ("record write", "CMOS hand-over", "CMOS
// flush", "printer spool", "parameter save", "calibration save",
// "backup", "backup rename", "clear", "clearing decision", "upgrade", …).
std::vector<std::string> kinds_of(const ChangeLog& log, const std::filesystem::path& dir);

struct CutResult {
  std::string kind;    // of the change the power went at
  std::string landed;  // that change, as logged
  uint64_t aimed = 0, change = 0, seed = 0;
  bool cut = false;  // the power went; else the run ended before
  // What the cut did with what was not durable: files put back to their
  // last flush, torn in order, torn by sectors, changes of permissions
  // lost, directory changes taken back.
  int dropped = 0, torn_in_order = 0, torn_by_sector = 0, permissions_lost = 0, entries_taken_back = 0;
  std::vector<std::string> failures;
};

class CutDriver {
 public:
  explicit CutDriver(const CutScenario& scenario);
  const CutScenario& scenario() const { return scenario_; }
  // Changes of the reference run by kind.
  const std::map<std::string, std::vector<uint64_t>>& changes_by_kind() const { return by_kind_; }
  // A change to aim at: one of the scenario's kinds (in turn by `pick`),
  // one of its changes.
  uint64_t aim(uint64_t pick, uint64_t random) const;
  // One cut at `change` with `seed`, in a directory of its own.
  CutResult cut(uint64_t change, uint64_t seed) const;

 private:
  CutScenario scenario_;
  TempDir baseline_;
  std::map<std::string, std::vector<uint64_t>> by_kind_;
};

// Runs `cuts` cuts of the scenario in `jobs` threads, the seeds drawn from
// `master_seed`; prints the tally, returns every result.
std::vector<CutResult> run_cuts(const CutDriver& driver, int cuts, int jobs, uint64_t master_seed);

}  // namespace kvr::test
