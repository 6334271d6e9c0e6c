// SPDX-License-Identifier: MIT

// The typeface of real text in the documents the programs draw (the text
// layer of printed pages, the labels of the well log): a sans-serif face
// that covers Chinese, found among the machine's fonts through fontconfig
// (Debian: fonts-wqy-microhei, or another of the faces named in the .cpp).
// Kept to this backend so that only it knows how fonts are found.
#pragma once

#include <cairo.h>

#include <string>

namespace kvr {

// The face, found once for the life of the process (from any thread); null
// with a one-line reason in `error` when no installed font covers Chinese
// text. The face belongs to this module: do not destroy it.
cairo_font_face_t* chinese_text_face(std::string& error);

}  // namespace kvr
