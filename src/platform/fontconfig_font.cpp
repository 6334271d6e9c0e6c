// SPDX-License-Identifier: MIT

#include "platform/fontconfig_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <mutex>

namespace kvr {
namespace {

// Faces Debian packages, preferred in this order; fontconfig's own choice
// for Simplified Chinese after them.
constexpr const char* kFamilies[] = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                     "Noto Sans SC",        "AR PL UMing CN",    "AR PL UKai CN"};

// A character every label needs: 井 (well).
constexpr FcChar32 kProbe = 0x4E95;

// Finds one typeface for Chinese text and keeps the outcome, face or error, for the whole process.
// The search builds a fontconfig pattern from the preferred families and the language, takes the
// best match, checks that it really holds the probe character, and only then makes a cairo face
// from it.
struct Found {
  cairo_font_face_t* face = nullptr;
  std::string error;
};

Found find_face() {
  Found found;
  if (!FcInit()) {
    found.error = "fontconfig cannot be initialised";
    return found;
  }
  FcPattern* pattern = FcPatternCreate();
  for (const char* family : kFamilies) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcLangSet* chinese = FcLangSetCreate();
  FcLangSetAdd(chinese, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddLangSet(pattern, FC_LANG, chinese);
  // The pattern holds its own copy of the language set, so this one is released here.
  FcLangSetDestroy(chinese);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcCharSet* chars = nullptr;
  // FcFontMatch returns the nearest font even when none fits, hence the check of its characters.
  // The set belongs to `match` and must not be used after that is destroyed.
  if (!match || FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) != FcResultMatch ||
      !FcCharSetHasChar(chars, kProbe)) {
    if (match) FcPatternDestroy(match);
    found.error = "no installed font covers Chinese text (install fonts-wqy-microhei)";
    return found;
  }
  found.face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  // Cairo reports failure through the face's status, not a null pointer, so a failed face is
  // released and turned into null here.
  if (cairo_font_face_status(found.face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(found.face);
    found.face = nullptr;
    found.error = "the Chinese font cannot be opened";
  }
  return found;
}

}  // namespace

cairo_font_face_t* chinese_text_face(std::string& error) {
  static std::once_flag once;
  static Found found;
  // A failure is kept as well: a font installed later is found only after a restart. `error` is
  // left untouched on success.
  std::call_once(once, [] { found = find_face(); });
  if (!found.face) error = found.error;
  return found.face;
}

}  // namespace kvr
