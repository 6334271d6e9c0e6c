// SPDX-License-Identifier: MIT

#include "support/scenarios/watched_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace kvr::test {
namespace {

// Runs kvr on the drilling rig and measures how far its readings stray from the rig's own truth.
// watch schedules paired dumps of both at the same script times and loads them as moments;
// positions_agree and lag_agrees then reduce those moments to worst differences and counts. The
// settled checks limit the lamp comparison to phases that have lasted at least 3 s, so readings
// just after a change of phase are not held against the instrument.
bool settled_on_hook(const nlohmann::json& rig) {
  static const std::set<std::string> kOnHook = {"drilling", "circulate"};
  return kOnHook.count(rig["phase"].get<std::string>()) && rig["phase_s"].get<double>() >= 3.0;
}

bool settled_in_slips(const nlohmann::json& rig) {
  static const std::set<std::string> kInSlips = {"in_slips", "hoist_empty", "make_up"};
  return kInSlips.count(rig["phase"].get<std::string>()) && rig["phase_s"].get<double>() >= 3.0;
}

}  // namespace

double pulse_m(const nlohmann::json& JCBM, double hook_m) {
  // The table holds counts at whole metres, so a hook at 7.4 m uses entries 7 and 8; 1000 counts
  // between them make a pulse 0.001 m. The clamp keeps i + 1 at 35 or below.
  const auto i = static_cast<size_t>(std::clamp(std::floor(hook_m), 0.0, 34.0));
  return 1.0 / (JCBM[i + 1].get<double>() - JCBM[i].get<double>());
}

WatchedRun watch(const std::filesystem::path& dir, double seconds, double every_s) {
  std::vector<double> times = {0.5};
  // With 10 s and a step of 5 the times are 0.5, 5 and 10: the small margin stops a step from
  // doubling the final look. Rounding to hundredths matches the times printed in the script.
  for (double t = every_s; t < seconds - 1e-9; t += every_s) times.push_back(std::round(t * 100) / 100);
  times.push_back(seconds);
  std::string script;
  char line[96];
  for (size_t i = 0; i < times.size(); ++i) {
    std::snprintf(line, sizeof line, "%.2f dump look%05zu.json\n%.2f truth rig%05zu.json\n", times[i], i, times[i], i);
    script += line;
  }
  std::snprintf(line, sizeof line, "%.2f end\n", seconds);
  script += line;

  WatchedRun run;
  run.result = run_kvr(dir, script, {"--rig", "drilling"});
  if (run.result.status != 0) return run;
  for (size_t i = 0; i < times.size(); ++i) {
    char look[32], rig[32];
    std::snprintf(look, sizeof look, "look%05zu.json", i);
    std::snprintf(rig, sizeof rig, "rig%05zu.json", i);
    run.moments.push_back({times[i], read_json(dir / look), read_json(dir / rig)});
    std::filesystem::remove(dir / look);
    std::filesystem::remove(dir / rig);
  }
  return run;
}

Agreement positions_agree(const std::vector<Moment>& moments) {
  Agreement a;
  for (const Moment& m : moments) {
    const auto& rig = m.rig;
    const double hook = rig["hook_height_m"].get<double>();
    // At 1000 counts a metre and a hook speed of 0.4 m/s this is 0.002 + 0.02 + 0.0001 = 0.0221 m.
    const double tolerance =
        2 * pulse_m(m.inst["JCBM"], hook) + 0.05 * std::fabs(rig["hook_speed_m_s"].get<double>()) + 1e-4;
    auto compare = [&](double inst, double truth, double& worst, double& excess) {
      const double d = std::fabs(inst - truth);
      worst = std::max(worst, d);
      excess = std::max(excess, d - tolerance);
    };
    // Excesses are negative while readings stay within tolerance, so the maximum must start far
    // below zero; without moments they keep their defaults.
    if (a.compared == 0) a.hole_excess = a.bit_excess = a.hook_excess = -1e9;
    compare(m.inst["YYY"][0].get<double>(), rig["hole_depth_m"].get<double>(), a.hole_m, a.hole_excess);
    compare(m.inst["YYY"][2].get<double>(), rig["bit_depth_m"].get<double>(), a.bit_m, a.bit_excess);
    compare(m.inst["YYY"][6].get<double>(), hook, a.hook_m, a.hook_excess);
    const int ZT = m.inst["ZT"].get<int>();
    const bool loaded = ZT & 0x02, pump = ZT & 0x04;
    if (settled_on_hook(rig) && !(loaded && pump)) ++a.lamp_mismatches;
    // In slips neither bit may be set, but only once the flow has dropped below 1 percent.
    if (settled_in_slips(rig) && rig["flow_pct"].get<double>() < 1.0 && (loaded || pump)) ++a.lamp_mismatches;
    ++a.compared;
  }
  return a;
}

LagAgreement lag_agrees(const std::vector<Moment>& moments, double from_m) {
  LagAgreement l;
  double sum = 0;
  for (const Moment& m : moments) {
    const auto& bu = m.rig["bottoms_up_m"];
    if (bu.is_null() || bu.get<double>() < from_m) continue;
    const double d = m.inst["YYY"][1].get<double>() - bu.get<double>();
    l.worst_m = std::max(l.worst_m, std::fabs(d));
    // The sum keeps the sign, so +0.2 and -0.2 average to 0 while worst_m still shows 0.2.
    sum += d;
    ++l.compared;
  }
  if (l.compared) l.mean_m = sum / static_cast<double>(l.compared);
  return l;
}

std::vector<uint8_t> history(const std::filesystem::path& dir) { return read_bytes(dir / "hsdata.dat"); }

}  // namespace kvr::test
