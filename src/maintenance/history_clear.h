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
// The empty files are written beside the old ones and renamed over them
// only when both are whole on the disk. When that fails nothing has been
// changed: the operator is told "数据清除失败" / "历史数据未改动" and the
// instrument runs on.
#pragma once

#include <filesystem>
#include <functional>

#include "acquisition/depth.h"
#include "shared/state.h"
#include "ui/kit.h"

namespace kvr {

class HistoryClear {
 public:
  // dir: the working directory with the history files; disptime writes
  // "请稍候..." (1) into the time box; stop_sampling ends sampling for good.
  HistoryClear(State& st, ui::Kit& kit, DepthTracker& depth, std::filesystem::path dir,
               std::function<void(int)> disptime, std::function<void()> stop_sampling)
      : st_(st),
        kit_(kit),
        depth_(depth),
        dir_(std::move(dir)),
        disptime_(std::move(disptime)),
        stop_sampling_(std::move(stop_sampling)) {}

  // The command after the password check. True when the history was cleared
  // and the instrument must now halt (the caller writes "请重开机").
  bool command();

 private:
  bool recreate_files();

  State& st_;
  ui::Kit& kit_;
  DepthTracker& depth_;
  std::filesystem::path dir_;
  std::function<void(int)> disptime_;
  std::function<void()> stop_sampling_;
};

}  // namespace kvr
