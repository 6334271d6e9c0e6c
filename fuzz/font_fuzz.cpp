// SPDX-License-Identifier: MIT

// The font file "HZK16J": a file shorter than the 94×94 grid is refused
// with a reason, anything longer loads; every glyph is the file's 32 bytes
// at its place in the grid, and text in it draws without harm, plain and
// magnified, at the screen's edges too.
#include <cstring>

#include "fuzz_support.h"
#include "shared/gb2312.h"

using namespace kvr;

namespace {

// The grid's corners and a few of the instrument's own words.
const std::string& sample_text() {
  static const std::string text = "\xA1\xA1\xFE\xFE\xA1\xFE\xFE\xA1" + gb("井深钻头位置大钩高度") + "A1\xFF\xA0";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  static fuzz::KitWorld world;
  scratch.clear();
  const fuzz::Bytes file(data, data + size);
  scratch.put("HZK16J", file);

  std::string why;
  const bool loaded = world.kit.load_HZK((scratch / "HZK16J").string(), &why);
  fuzz::require(loaded == (size >= ui::Fonts::kHzk16Bytes), "exactly the files that hold the whole grid load");
  fuzz::require(loaded || !why.empty(), "a refused font says why");
  if (loaded) {
    for (const auto& [hi, lo] : {std::pair<uint8_t, uint8_t>{0xA1, 0xA1}, {0xB0, 0xA1}, {0xD6, 0xEA}, {0xFE, 0xFE}}) {
      const size_t at = (static_cast<size_t>(hi - 0xA1) * 94 + (lo - 0xA1)) * 32;
      fuzz::require(std::memcmp(world.kit.fonts().hz16(hi, lo), data + at, 32) == 0, "a glyph is the file's bytes");
    }
  }
  const std::string& text = sample_text();
  world.kit.outxys(0, 0, 15, text);
  world.kit.putxys(70, 464, 1, 7, text);
  world.kit.drawxys(600, 470, 4, text);
  world.kit._Xtimes = 3;
  world.kit._Ytimes = 2;
  world.kit.putxystr(40, 440, 2, 0, text);
  world.kit._Xtimes = world.kit._Ytimes = 1;
  scratch.clear();
  world.kit.free_HZK();
  return 0;
}
