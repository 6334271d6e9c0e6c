#include "settings/calibration_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>

#include "core/le_bytes.h"

namespace kvr {
namespace {

constexpr size_t kEntries = 36;
constexpr size_t kFileBytes = kEntries * 4;
const char* const kName = "JCBM.dat";

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void load_JCBM(State& st, const std::filesystem::path& dir) {
  std::ifstream f(dir / kName, std::ios::binary);
  if (!f) return;
  std::array<uint8_t, kFileBytes> bytes{};
  f.read(reinterpret_cast<char*>(bytes.data()), kFileBytes);
  const auto got = static_cast<size_t>(f.gcount());
  for (size_t k = 0; k < kEntries && k * 4 < got; ++k) {
    uint8_t cell[4];
    le::put_i32(cell, st.JCBM[k]);
    for (size_t b = 0; b < 4 && k * 4 + b < got; ++b) cell[b] = bytes[k * 4 + b];
    st.JCBM[k] = le::get_i32(cell);
  }
}

bool save_JCBM(const State& st, const std::filesystem::path& dir) {
  std::array<uint8_t, kFileBytes> bytes{};
  for (size_t k = 0; k < kEntries; ++k) le::put_i32(&bytes[k * 4], st.JCBM[k]);
  const std::filesystem::path target = dir / kName;
  std::filesystem::path temp = target;
  temp += ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is what the next start sees; flushing the directory makes it
  // survive a power cut too, but the table is written either way.
  sync_directory(dir);
  return true;
}

}  // namespace kvr
