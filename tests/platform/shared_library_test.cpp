// SPDX-License-Identifier: MIT

// A library of the system opened while the program runs: found by its
// soname, the same library when opened again, its functions called through
// the addresses found, and the loader's reason for a library or a symbol
// that is not there.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

namespace kvr::test {
namespace {

TEST(SharedLibrary, OpensBySonameAndFindsWhatItHolds) {
  std::string error;
  void* zlib = open_shared_library("libz.so.1", error);
  ASSERT_NE(zlib, nullptr) << error;
  EXPECT_EQ(open_shared_library("libz.so.1", error), zlib);
  auto version = reinterpret_cast<const char* (*)()>(shared_library_symbol(zlib, "zlibVersion", error));
  ASSERT_NE(version, nullptr) << error;
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
  EXPECT_EQ(error, "");
}

TEST(SharedLibrary, NamesWhatIsMissing) {
  std::string error;
  EXPECT_EQ(open_shared_library("libkvr-nowhere.so.7", error), nullptr);
  EXPECT_NE(error.find("libkvr-nowhere.so.7"), std::string::npos) << error;

  void* zlib = open_shared_library("libz.so.1", error);
  ASSERT_NE(zlib, nullptr) << error;
  error.clear();
  EXPECT_EQ(shared_library_symbol(zlib, "kvr_no_such_function", error), nullptr);
  EXPECT_NE(error.find("kvr_no_such_function"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvr::test
