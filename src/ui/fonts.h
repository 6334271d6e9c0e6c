// The kit's glyph sources: the GB2312 16×16 font file "HZK16J" in the
// classic layout, the 8×16 ASCII glyphs built in from unifont, and the
// small 6-pixel-pitch font of the curve labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::ui {

class Fonts {
 public:
  // Glyph of a GB2312 pair: 32 bytes, 16 rows of two bytes, MSB leftmost;
  // null when no font is loaded or the pair lies outside the 94×94 grid.
  const uint8_t* hz16(uint8_t hi, uint8_t lo) const;
  // 16 bytes, one per row, MSB leftmost.
  static const uint8_t* ascii8x16(uint8_t c);

  bool load_hzk16(const std::string& path);
  void free_hzk16() { hzk16_.clear(); }
  bool hzk16_loaded() const { return !hzk16_.empty(); }

 private:
  std::vector<uint8_t> hzk16_;
};

}  // namespace kvr::ui
