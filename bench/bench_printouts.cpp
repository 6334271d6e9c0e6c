// SPDX-License-Identifier: MIT

// kvr-prn drawing a long well's printouts, against the drawing it replaced
// (one filled rectangle for every run of dots, 24-bit PNG pages), measured
// side by side in one run on the same spool file: the 551 pages of a 6000 m
// well's reports and curve dumps to PDF, and the first 55 of them (600
// reports) as PNG pages at 3 pixels a dot.
//
// The old drawing is the kvr-prn of the build named by KVR_OLD_KVR_PRN;
// scripts/bench-printouts.sh builds it from the commit before the change
// (e72d2e6) in a worktree of its own and runs this benchmark. Without it
// only the present drawing is timed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "bench_process.h"
#include "bench_spool.h"

namespace kvr {
namespace {

const std::string kNewViewer = (std::filesystem::path(KVR_BINARY).parent_path() / "kvr-prn").string();

// Wall seconds of one run of `viewer` on the spool, the least of three.
double seconds_of(const std::string& viewer, const std::vector<std::string>& args) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    std::vector<std::string> words{viewer};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, viewer.c_str(), &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return -1.0;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void compare(benchmark::State& state, bool pdf) {
  bench::ScratchDir dir("printouts");
  PrintingRig rig;
  const std::filesystem::path spool = dir.path / "printer.prn";
  write_file(spool, printed_well(rig, pdf ? 6000 : 600, 100));
  const std::string font = std::string(KVR_BUILD_DATA_DIR) + "/HZK16J";
  const auto args = [&](const std::string& what) {
    return pdf ? std::vector<std::string>{spool.string(), "--font", font, "-o", (dir.path / (what + ".pdf")).string()}
               : std::vector<std::string>{spool.string(), "--font", font, "--png", (dir.path / what).string()};
  };
  const char* old_viewer = std::getenv("KVR_OLD_KVR_PRN");
  double now_s = 0.0, old_s = 0.0;
  for (auto _ : state) {
    now_s = seconds_of(kNewViewer, args("new"));
    if (old_viewer) old_s = seconds_of(old_viewer, args("old"));
  }
  const double pages = pdf ? 551.0 : 55.0;
  state.counters["ms_a_page"] = now_s * 1000.0 / pages;
  if (old_viewer) {
    state.counters["old_ms_a_page"] = old_s * 1000.0 / pages;
    state.counters["times_faster"] = old_s / now_s;
  } else {
    state.SetLabel("KVR_OLD_KVR_PRN not set: the old drawing not timed (scripts/bench-printouts.sh)");
  }
  const auto size = [&](const std::string& what) {
    if (pdf) return static_cast<double>(std::filesystem::file_size(dir.path / (what + ".pdf")));
    double bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path / what))
      bytes += static_cast<double>(e.file_size());
    return bytes;
  };
  state.counters["kB_a_page"] = size("new") / 1024.0 / pages;
  if (old_viewer) state.counters["old_kB_a_page"] = size("old") / 1024.0 / pages;
}

void BM_PrintoutsToPdf(benchmark::State& state) { compare(state, true); }
BENCHMARK(BM_PrintoutsToPdf)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PrintoutsToPng(benchmark::State& state) { compare(state, false); }
BENCHMARK(BM_PrintoutsToPng)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kvr
