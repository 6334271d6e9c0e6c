// SPDX-License-Identifier: MIT

// The kit's glyph sources: the GB2312 16×16 font file "HZK16J" in the
// classic layout, the 8×16 ASCII glyphs built in from unifont, and the
// small 6-pixel-pitch font of the curve labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::ui {

// One glyph of a text string. Text is GB2312 mixed with ASCII: a byte
// ≥ 0xA1 followed by a byte ≥ 0xA1 is one 16×16 glyph, anything else one
// 8×16 glyph.
struct GlyphRef {
  const uint8_t* bits = nullptr;  // 16 rows, width/8 bytes a row, MSB leftmost; null: blank
  int width = 8;                  // 8 or 16 pixels
  size_t bytes = 1;               // bytes of the string this glyph takes
};

class Fonts {
 public:
  static constexpr int kGlyphHeight = 16;
  static constexpr size_t kHzk16Bytes = 94 * 94 * 32;
  // The small font: 5×7 glyphs drawn on a 6-pixel pitch.
  static constexpr int kTinyPitch = 6;
  static constexpr int kTinyHeight = 7;

  // Glyph of a GB2312 pair: 32 bytes, 16 rows of two bytes, MSB leftmost;
  // null when no font is loaded or the pair lies outside the 94×94 grid.
  const uint8_t* hz16(uint8_t hi, uint8_t lo) const;
  // 16 bytes, one per row, MSB leftmost; characters ≥ 128 are blank.
  static const uint8_t* ascii8x16(uint8_t c);
  // Five column bytes of the small font, bit 0 the top row; characters it
  // does not define are blank.
  static const uint8_t* tiny5x7(uint8_t c);

  // The glyph starting at s[i] (i < s.size()).
  GlyphRef glyph_at(std::string_view s, size_t i) const;
  // Width in pixels of s in the 16-pixel fonts.
  static int text_width(std::string_view s);

  // Refuses a file shorter than the 94×94 grid, or anything but a regular
  // file, saying why in `why`; a longer one is read up to the grid's end.
  bool load_hzk16(const std::string& path, std::string* why = nullptr);
  // Loads the first of the files found that is a whole font, naming each
  // one refused on stderr; false when none is.
  bool load_first_hzk16(const std::vector<std::filesystem::path>& found);
  void free_hzk16() { hzk16_.clear(); }
  bool hzk16_loaded() const { return !hzk16_.empty(); }

 private:
  std::vector<uint8_t> hzk16_;
};

// True when s[i], s[i+1] form one GB2312 glyph.
inline bool is_gb_pair(std::string_view s, size_t i) {
  return i + 1 < s.size() && static_cast<uint8_t>(s[i]) >= 0xA1 && static_cast<uint8_t>(s[i + 1]) >= 0xA1;
}

}  // namespace kvr::ui
