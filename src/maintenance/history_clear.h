// SPDX-License-Identifier: MIT

// Clearing the history for a new well ("清除数据", behind the access
// password, which the caller checks): after the operator's yes, the history
// file "hsdata.dat" and its stop-time companion are recreated empty; hole
// depth, bit position and hook counter become 0 and go to the CMOS store
// (115, 111, 107 in that order), the lag depth and the drilling-time
// accumulator 0; then "数据清除完成" / "请重新开机", and the instrument halts
// until it is started again. The history in memory is left as it is; the
// next start loads the empty history.
//
// Sampling stops once the files are cleared, before the positions are
// zeroed: the completion box waits for the operator, and a sampling step
// there would hand the old well's last values to the new well (its record
// 0, and a bit position moved by the hook into the CMOS store).
//
// A clearing cut short anywhere comes back as the old well or as the new
// one, never a mix: the empty files are written beside the old ones and
// flushed, then the decision is put on the disk ("hsclear.dat", naming
// the two new files, flushed with its directory entry; its layout is in
// docs/formats/hsclear.md); only then are the files renamed over the old
// ones and the positions zeroed, and the decision is removed last. A start
// that finds the decision finishes the clearing before it loads anything
// (finish_interrupted); one that finds no decision, or one torn before it
// was whole, keeps the old well (the side files go as every side file
// does). When the empty files or the decision cannot be written nothing
// has been changed: the operator is told "数据清除失败" / "历史数据未改动"
// and the instrument runs on. Once decided, a step the disk refuses is
// told with "数据清除失败" / "请重新开机": the next start finishes it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "acquisition/depth.h"
#include "history/step_journal.h"
#include "platform/files.h"
#include "settings/cmos_store.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

inline constexpr const char* kClearingFileName = "hsclear.dat";

class HistoryClear {
 public:
  // dir: the working directory with the history files; disptime writes
  // "请稍候..." (1) into the time box; stop_sampling ends sampling for good.
  HistoryClear(State& st, ui::Kit& kit, DepthTracker& depth, CmosStore& cmos, std::filesystem::path dir,
               std::function<void(int)> disptime, std::function<void()> stop_sampling)
      : st_(st),
        kit_(kit),
        depth_(depth),
        cmos_(cmos),
        dir_(std::move(dir)),
        disptime_(std::move(disptime)),
        stop_sampling_(std::move(stop_sampling)) {}

  // The command after the password check. True when the history was cleared
  // and the instrument must now halt (the caller writes "请重开机").
  bool command();

  // Start-up, before anything reads the history files or the positions: a
  // clearing decided and cut short is finished (one line on stderr says
  // so); a decision torn before it was whole is removed. False when a
  // decided clearing cannot be finished (the disk refuses): the start
  // must not go on with a mix of the two wells.
  bool finish_interrupted();

 private:
  // The empty files beside the old ones and the decision, all flushed: the
  // files it names. nullopt when that failed (nothing is changed).
  std::optional<HistoryFileIdentities> decide(Directory& dir);
  // The empty files in place, the positions 0 and flushed, the decision
  // removed. False at the first step that failed (the decision stays).
  bool finish(Directory& dir, const HistoryFileIdentities& files);

  State& st_;
  ui::Kit& kit_;
  DepthTracker& depth_;
  CmosStore& cmos_;
  std::filesystem::path dir_;
  std::function<void(int)> disptime_;
  std::function<void()> stop_sampling_;
};

}  // namespace kvr
