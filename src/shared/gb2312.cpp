// SPDX-License-Identifier: MIT

#include "shared/gb2312.h"

#include <iconv.h>

#include <cerrno>

namespace kvr {
namespace {

// Converts text between UTF-8 and GB2312 through iconv, marking what cannot be converted with '?'
// instead of failing. The two public functions only choose the direction; convert runs iconv until
// it stops at a bad sequence, skips that and resumes behind it. If iconv cannot be opened for the
// pair, the input comes back unchanged.
std::string convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 8);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      // Skip one input character (one UTF-8 sequence or one byte) and mark it.
      size_t skip = 1;
      if (from[0] == 'U') {
        unsigned char c = static_cast<unsigned char>(*src);
        skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      } else if (static_cast<unsigned char>(*src) >= 0xA1 && src_left >= 2) {
        skip = 2;
      }
      // A sequence cut off at the end of the input would otherwise make the unsigned src_left wrap
      // around.
      if (skip > src_left) skip = src_left;
      src += skip;
      src_left -= skip;
      if (dst_left == 0) break;
      *dst++ = '?';
      --dst_left;
    } else {
      break;  // E2BIG cannot happen with the generous buffer
    }
  }
  out.resize(out.size() - dst_left);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string gb(std::string_view utf8) { return convert(utf8, "GB2312", "UTF-8"); }

std::string utf8_from_gb(std::string_view gb2312) { return convert(gb2312, "UTF-8", "GB2312"); }

}  // namespace kvr
