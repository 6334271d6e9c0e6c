// SPDX-License-Identifier: MIT

#include "ui/fonts.h"

#include "platform/files.h"

namespace kvr::ui {
namespace {

const uint8_t kAscii8x16[128][16] = {
#include "ascii8x16.inc"
};

const uint8_t kBlank[32] = {};

}  // namespace

const uint8_t* Fonts::hz16(uint8_t hi, uint8_t lo) const {
  if (hzk16_.empty() || hi < 0xA1 || lo < 0xA1 || hi > 0xFE || lo > 0xFE) return nullptr;
  // 94 glyphs of 32 bytes per hi value: the pair 0xB0 0xA1 gives (15 * 94 + 0) * 32 = 45120. The
  // pointer returned leads into hzk16_, so loading or freeing a font invalidates it.
  size_t offset = (static_cast<size_t>(hi - 0xA1) * 94 + (lo - 0xA1)) * 32;
  return hzk16_.data() + offset;
}

const uint8_t* Fonts::ascii8x16(uint8_t c) { return c < 128 ? kAscii8x16[c] : kBlank; }

GlyphRef Fonts::glyph_at(std::string_view s, size_t i) const {
  // Without a font the bits are null, yet the width stays 16, so the layout is the same with or
  // without one.
  if (is_gb_pair(s, i)) return GlyphRef{hz16(static_cast<uint8_t>(s[i]), static_cast<uint8_t>(s[i + 1])), 16, 2};
  return GlyphRef{ascii8x16(static_cast<uint8_t>(s[i])), 8, 1};
}

int Fonts::text_width(std::string_view s) {
  int w = 0;
  // Steps as glyph_at does; a high byte left alone at the end counts as one blank 8-pixel glyph.
  for (size_t i = 0; i < s.size();) {
    bool pair = is_gb_pair(s, i);
    w += pair ? 16 : 8;
    i += pair ? 2 : 1;
  }
  return w;
}

bool Fonts::load_hzk16(const std::string& path, std::string* why) {
  File in = File::open(path, File::Open::kReadRegular);
  if (!in.is_open()) {
    if (why) *why = in.error_text();
    return false;
  }
  // Read into a local buffer, so a failed load leaves the font already held in place.
  std::vector<uint8_t> data(kHzk16Bytes);
  const size_t got = in.read_at(0, data.data(), data.size());
  if (got != kHzk16Bytes) {
    if (why) *why = "holds only " + std::to_string(got) + " bytes, a whole font has " + std::to_string(kHzk16Bytes);
    return false;
  }
  hzk16_ = std::move(data);
  return true;
}

bool Fonts::load_first_hzk16(const std::vector<std::filesystem::path>& found) {
  for (const auto& font : found) {
    std::string why;
    if (load_hzk16(font.string(), &why)) return true;
    report_unusable_file(font, why, "not used");
  }
  return false;
}

}  // namespace kvr::ui
