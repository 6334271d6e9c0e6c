// SPDX-License-Identifier: MIT

// Power cuts during a stream of saves: the program is stopped dead by the
// script's `end` between saves, or killed from outside at any moment,
// also in the middle of writing. "system.dat" and "JCBM.dat" must then be
// whole and hold exactly what one of the saves (or the start) wrote: never
// missing, short, or a mix of two.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

#include "settings/calibration_file.h"
#include "settings/parameter_file.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

constexpr int kEdits = 120;
constexpr double kFirst_s = 1.5, kEvery_s = 0.4;

double edit_time(int k) { return kFirst_s + kEvery_s * k; }

std::vector<uint8_t> image_of(const State& st, bool calibration) {
  TempDir dir;
  EXPECT_TRUE(calibration ? save_JCBM(st, dir.path()) : save_parameters(st, dir.path()));
  return read_bytes(dir / (calibration ? "JCBM.dat" : "system.dat"));
}

// The range screen: edit k types k + 1 into the k-th unlocked cell, round
// and round. Returns the script and the file after 0, 1, … edits.
std::string range_edits(std::vector<std::vector<uint8_t>>& images) {
  State st;
  st.XXX[xxx::kDrawworksDirection] = 1;
  images = {image_of(st, false)};
  std::vector<int> cells;
  for (int j = 0; j < 24; ++j)
    if (j != 17 && j != 20 && j != 23) cells.push_back(j);
  std::ostringstream s;
  s << "1 key -\n";
  for (int k = 0; k < kEdits; ++k) {
    const int j = cells[k % cells.size()];
    const double t = edit_time(k);
    s << t << " key " << static_cast<char>('A' + j) << "\n"
      << t + 0.1 << " type " << k + 1 << "\n"
      << t + 0.2 << " key Enter\n"
      << t + 0.3 << " key Enter\n";
    st.AD[j / 3][j % 3] = static_cast<float>(k + 1);
    images.push_back(image_of(st, false));
  }
  return s.str();
}

// The calibration screen: edit k hoists the hook by k + 1 pulses, moves to
// the next entry, records it and saves.
std::string calibration_edits(std::vector<std::vector<uint8_t>>& images) {
  State st;
  images = {image_of(st, true)};
  std::ostringstream s;
  s << "1 key .\n";
  int32_t hook = 0, entry = 0;
  for (int k = 0; k < kEdits; ++k) {
    const double t = edit_time(k);
    s << t << " pulses 0 " << k + 1 << "\n" << t + 0.1 << " key B\n" << t + 0.2 << " key A\n" << t + 0.3 << " key E\n";
    hook += k + 1;
    entry = (entry + 1) % 36;
    if (entry == 0) hook = 0;  // "标定" on entry 0 zeroes the counter
    st.JCBM[entry] = hook;
    if (entry == 0) st.JCBM[0] = 0;
    images.push_back(image_of(st, true));
  }
  return s.str();
}

struct Stream {
  const char* file;
  std::string (*script)(std::vector<std::vector<uint8_t>>&);
};
const Stream kStreams[] = {{"system.dat", range_edits}, {"JCBM.dat", calibration_edits}};
void PrintTo(const Stream& s, std::ostream* os) { *os << s.file; }

class SettingsPowerCut : public ::testing::TestWithParam<Stream> {};

// The files as the run starts: the drawworks direction set, no table.
void prepare(const std::filesystem::path& dir) {
  State st;
  st.XXX[xxx::kDrawworksDirection] = 1;
  ASSERT_TRUE(save_parameters(st, dir));
  ASSERT_TRUE(save_JCBM(st, dir));
}

// The lines of a script due before `cut` seconds, then `end` at the cut.
std::string cut_at(const std::string& script, double cut) {
  std::istringstream in(script);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);)
    if (std::stod(line) < cut) out << line << "\n";
  out << cut << " end\n";
  return out.str();
}

// Which of the images the file holds; −1 for none.
int which(const std::vector<std::vector<uint8_t>>& images, const std::vector<uint8_t>& file) {
  const auto it = std::find(images.begin(), images.end(), file);
  return it == images.end() ? -1 : static_cast<int>(it - images.begin());
}

TEST_P(SettingsPowerCut, EndBetweenSavesLeavesTheLastSave) {
  const Stream& stream = GetParam();
  std::vector<std::vector<uint8_t>> images;
  const std::string edits = stream.script(images);
  for (int done : {0, 37, kEdits}) {
    TempDir dir;
    prepare(dir.path());
    // Cut just before edit `done` would start.
    const double cut = done < kEdits ? edit_time(done) - 0.05 : edit_time(kEdits) + 1.0;
    RunResult r = run_kvr(dir.path(), cut_at(edits, cut));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(which(images, read_bytes(dir / stream.file)), done);
  }
}

TEST_P(SettingsPowerCut, KilledAtAnyMomentLeavesAWholeSave) {
  std::mt19937 rng(20240315);
  const Stream& stream = GetParam();
  std::vector<std::vector<uint8_t>> images;
  const std::string edits = stream.script(images);
  // How long the whole stream takes here, then kills spread over it.
  TempDir timing;
  prepare(timing.path());
  const auto start = std::chrono::steady_clock::now();
  RunResult r = run_kvr(timing.path(), cut_at(edits, edit_time(kEdits)));
  ASSERT_EQ(r.status, 0) << r.err;
  const double whole_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(which(images, read_bytes(timing / stream.file)), kEdits);

  // Kills from a third of the way in, past the start-up.
  std::uniform_real_distribution<double> when(whole_s / 3, whole_s);
  std::vector<int> reached;
  for (int cut = 0; cut < 6; ++cut) {
    TempDir dir;
    prepare(dir.path());
    run_kvr(dir.path(), edits, {}, when(rng));  // killed when the time is up
    const int k = which(images, read_bytes(dir / stream.file));
    EXPECT_GE(k, 0) << stream.file << ": " << read_bytes(dir / stream.file).size() << " bytes";
    reached.push_back(k);
  }
  std::ostringstream saves;
  for (int k : reached) saves << " " << k;
  std::printf("%s: %.3f s for %d saves; killed after%s\n", stream.file, whole_s, kEdits, saves.str().c_str());
  // Not every kill fell before the first save.
  EXPECT_GT(*std::max_element(reached.begin(), reached.end()), 0) << stream.file;
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsPowerCut, ::testing::ValuesIn(kStreams), [](const auto& info) {
  return std::string(info.param.file[0] == 's' ? "Parameters" : "Calibration");
});

}  // namespace
}  // namespace kvr::test
