// SPDX-License-Identifier: MIT

// "alarms.log": its header on a file of its own, lines appended and on disk
// as they happen, and a disk that refuses them costing nothing but time.
#include "acquisition/alarm_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/file_faults.h"
#include "platform/files.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

std::string text_of(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(AlarmLog, ANewFileBeginsWithItsHeaderAndEveryLineIsAppended) {
  test::TempDir dir;
  const auto file = dir / AlarmLog::kFileName;
  {
    AlarmLog log(file);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written before the first event";
    log.write("a\n");
    EXPECT_EQ(text_of(file), std::string(AlarmLog::kHeader) + "a\n");
    log.write("b\n");
  }
  // A later run appends to the file it finds, without a second header.
  AlarmLog again(file);
  again.write("c\n");
  EXPECT_EQ(text_of(file), std::string(AlarmLog::kHeader) + "a\nb\nc\n");
  EXPECT_FALSE(again.trouble().failing());
}

TEST(AlarmLog, LinesTheDiskRefusesWaitAndGoOutInOrder) {
  test::TempDir dir;
  const auto file = dir / AlarmLog::kFileName;
  use_fault_layer();
  AlarmLog log(file);
  log.write("a\n");
  refuse_writes(AlarmLog::kFileName, true);
  log.write("b\n");
  log.write("c\n");
  log.retry();
  EXPECT_TRUE(log.trouble().failing());
  EXPECT_EQ(log.trouble().episodes(), 1);
  EXPECT_EQ(text_of(file), std::string(AlarmLog::kHeader) + "a\n");
  refuse_writes(AlarmLog::kFileName, false);
  log.retry();
  EXPECT_FALSE(log.trouble().failing());
  EXPECT_EQ(text_of(file), std::string(AlarmLog::kHeader) + "a\nb\nc\n");
  log.write("d\n");
  EXPECT_EQ(text_of(file), std::string(AlarmLog::kHeader) + "a\nb\nc\nd\n");
  EXPECT_EQ(log.trouble().episodes(), 1);
}

TEST(AlarmLog, AFileThatCannotBeMadeIsAFailureEpisodeToo) {
  test::TempDir dir;
  AlarmLog log(dir / "no such directory" / AlarmLog::kFileName);
  log.write("a\n");
  EXPECT_TRUE(log.trouble().failing());
  log.write("b\n");
  EXPECT_EQ(log.trouble().episodes(), 1);
}

}  // namespace
}  // namespace kvr
