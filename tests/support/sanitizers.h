// SPDX-License-Identifier: MIT

#pragma once

// Whether this build runs under AddressSanitizer. Under it every step costs
// many times as much and the resident set holds the sanitizer's quarantine
// of freed memory, so the long runs go through the same paths for a shorter
// time and only the plain build measures memory.
namespace kvr::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAsan = true;
#else
inline constexpr bool kUnderAsan = false;
#endif
#else
inline constexpr bool kUnderAsan = false;
#endif

}  // namespace kvr::test
