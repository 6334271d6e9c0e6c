#include "settings/parameter_file.h"

#include <array>
#include <fstream>

#include "core/le_bytes.h"
#include "core/truncate.h"

namespace kvr {
namespace {

constexpr size_t kFileBytes = 192;
const char* const kName = "system.dat";

// The 48 floats of the file in file order.
float* value_at(State& st, size_t i) { return i < 24 ? &st.XXX[i] : &st.AD[(i - 24) / 3][(i - 24) % 3]; }
float value_of(const State& st, size_t i) { return i < 24 ? st.XXX[i] : st.AD[(i - 24) / 3][(i - 24) % 3]; }

}  // namespace

void load_parameters(State& st, const std::filesystem::path& dir) {
  std::ifstream f(dir / kName, std::ios::binary);
  if (!f) return;
  std::array<uint8_t, kFileBytes> bytes{};
  f.read(reinterpret_cast<char*>(bytes.data()), kFileBytes);
  size_t got = static_cast<size_t>(f.gcount());
  for (size_t i = 0; i * 4 + 4 <= got; ++i) *value_at(st, i) = le::get_f32(&bytes[i * 4]);
  // A trailing partial value overwrites only the bytes present.
  if (size_t rest = got % 4; rest != 0) {
    size_t i = got / 4;
    uint8_t cell[4];
    le::put_f32(cell, *value_at(st, i));
    for (size_t b = 0; b < rest; ++b) cell[b] = bytes[i * 4 + b];
    *value_at(st, i) = le::get_f32(cell);
  }
}

bool save_parameters(const State& st, const std::filesystem::path& dir) {
  std::array<uint8_t, kFileBytes> bytes{};
  for (size_t i = 0; i < kFileBytes / 4; ++i) le::put_f32(&bytes[i * 4], value_of(st, i));
  std::ofstream f(dir / kName, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), kFileBytes);
  f.flush();
  return static_cast<bool>(f);
}

void update_XXX9(State& st) {
  st.XXX9 = trunc_u16(static_cast<double>(st.XXX[9]) * 10.0);
  if (st.XXX9 == 0) st.XXX9 = 10;
}

}  // namespace kvr
