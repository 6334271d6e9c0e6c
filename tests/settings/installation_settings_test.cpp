// SPDX-License-Identifier: MIT

#include "settings/installation_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_kvr.h"

namespace kvr::test {
namespace {

// Writes a kvr.conf with chosen text and permissions, loads it, and checks both the settings
// returned and the text sent to diag. A refusal shows as an empty master_code plus a message,
// while a missing file gives no message at all. The messages pile up in diag, so a test that loads
// more than once clears it before each load.
struct SettingsTest : ::testing::Test {
  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // declaration.
  std::filesystem::path file = dir / "kvr.conf";
  std::ostringstream diag;

  // The temporary stream closes at the end of its statement, so the text is on file before the
  // mode changes. The explicit chmod gives the exact mode whatever the umask, also when the file
  // already exists.
  void write(const std::string& text, mode_t mode = 0600) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
  }
  InstallationSettings load() { return load_installation_settings(file, diag); }
};

TEST_F(SettingsTest, MissingFileGivesNoMasterCodeSilently) {
  EXPECT_FALSE(load().master_code);
  EXPECT_EQ(diag.str(), "");
}

TEST_F(SettingsTest, OwnerOnlyFileGivesTheCodeAndTheOtherSettings) {
  write("# installed 2024-03-15\n\n  master_code   =  123456  \r\nprinter_model = lq1600\n");
  const InstallationSettings s = load();
  EXPECT_EQ(s.master_code, 123456);
  EXPECT_EQ(s.values.at("printer_model"), "lq1600");
  EXPECT_EQ(s.value("printer"), std::nullopt);
  EXPECT_EQ(diag.str(), "");
}

TEST_F(SettingsTest, AnySettingGivenTwiceRefusesTheFile) {
  write("master_code = 123456\nprinter = file:a.prn\nprinter = file:b.prn\n");
  const InstallationSettings s = load();
  // The repeated key is printer, yet the valid master_code is dropped as well: the file is refused
  // as a whole.
  EXPECT_FALSE(s.master_code);
  EXPECT_TRUE(s.values.empty());
  EXPECT_NE(diag.str().find("line 3 sets printer a second time"), std::string::npos) << diag.str();
}

TEST_F(SettingsTest, LastLineWithoutNewlineAndLeadingZeros) {
  // Six digits are required, not a value of six digits: 012345 gives 12345, while a bare 12345 is
  // refused below.
  write("master_code=012345");
  EXPECT_EQ(load().master_code, 12345);
}

TEST_F(SettingsTest, FileOthersMayReadOrWriteIsRefusedNamingTheFix) {
  // The first four modes each add a single permission: group read, others read, group write,
  // others write.
  for (mode_t mode : {0640, 0604, 0620, 0602, 0644, 0666}) {
    diag.str("");
    write("master_code = 123456\n", mode);
    EXPECT_FALSE(load().master_code) << std::oct << mode;
    const std::string msg = diag.str();
    EXPECT_NE(msg.find(file.string()), std::string::npos) << msg;
    EXPECT_NE(msg.find("chmod 600"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("123456"), std::string::npos) << "the code must never be shown: " << msg;
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1) << msg;
  }
}

TEST_F(SettingsTest, FileOfAnotherAccountIsRefusedAlsoThroughALink) {
  // Only root can hand a file to another account; any other account reads
  // only its own files at mode 600 anyway.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another account";
  write("master_code = 123456\n");
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  const std::filesystem::path link = dir / "link.conf";
  std::filesystem::create_symlink(file, link);
  // The link belongs to root, who made it, so only a check of the file behind it can refuse the
  // second path.
  for (const auto& p : {file, link}) {
    diag.str("");
    EXPECT_FALSE(load_installation_settings(p, diag).master_code) << p;
    EXPECT_NE(diag.str().find("settings file " + p.string() + ": belongs to user id 65534"), std::string::npos)
        << diag.str();
    EXPECT_EQ(diag.str().find("123456"), std::string::npos) << diag.str();
  }
  // Root's own file is taken.
  ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
  diag.str("");
  EXPECT_EQ(load().master_code, 123456) << diag.str();
}

TEST_F(SettingsTest, MalformedCodesAreRefusedWithoutShowingThem) {
  const char* const bad[] = {
      "master_code = 12345\n",  "master_code = 1234567\n", "master_code = 12a456\n",
      "master_code = 000000\n", "master_code = -12345\n",  "master_code =\n",
      "master_code 123456\n",   "master_code = 123 456\n", "master_code = 111111\nmaster_code = 222222\n",
  };
  for (const char* text : bad) {
    diag.str("");
    write(text);
    EXPECT_FALSE(load().master_code) << text;
    const std::string msg = diag.str();
    EXPECT_NE(msg.find(file.string()), std::string::npos) << msg;
    EXPECT_NE(msg.find("line"), std::string::npos) << msg;
    // 12345 is also the start of 123456, so a message that shows a code cut short fails too.
    for (const char* secret : {"12345", "123456", "111111", "222222", "12a456"})
      EXPECT_EQ(msg.find(secret), std::string::npos) << msg;
  }
}

TEST_F(SettingsTest, DirectoryAndBinaryGarbageAreHandled) {
  std::filesystem::create_directory(file);
  EXPECT_FALSE(load().master_code);
  EXPECT_NE(diag.str().find("regular file"), std::string::npos) << diag.str();
  std::filesystem::remove(file);

  diag.str("");
  std::string garbage(3000, '\0');
  // 37 is odd, so every run of 256 bytes holds each byte value once, NUL and newline included.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  write(garbage);
  EXPECT_FALSE(load().master_code);
}

}  // namespace
}  // namespace kvr::test
