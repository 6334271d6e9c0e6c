// SPDX-License-Identifier: MIT

#include "operator/password.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/operator/command_rig.h"

namespace kvr::test {
namespace {

// Differs from every password these tests store, so an entry of this number can only match as the
// master code.
constexpr int32_t kMaster = 654321;

// Each test queues its keys first and then calls the password code, which reads them back through
// the input window. Dialogs must therefore be queued in the order the call opens them.
struct PasswordTest : CommandRig {
  InputWindow window{kit, main_menu};
  AccessPassword password{st, cmos, window, kMaster};

  void store(int32_t p) { cmos.savecmos(cmos_map::kPassword, p); }
  int32_t stored() { return cmos.loadcmos(cmos_map::kPassword); }

  // One password dialog: the number typed, confirmed (Enter) and answered.
  void dialog(const std::string& typed, uint16_t answer = code::kEnter) {
    keys.type(typed);
    keys.key(code::kEnter);
    keys.key(answer);
  }
};

TEST_F(PasswordTest, NoPasswordGrantsWithoutADialog) {
  EXPECT_EQ(password.chkpasw(), 1);
  EXPECT_EQ(keys.reads, 0);
}

TEST_F(PasswordTest, CheckComparesTheTruncatedEntry) {
  store(1234);
  struct Case {
    std::string typed;
    uint16_t answer;
    int granted;
  };
  // Entries lose their fraction before the comparison: 1234.9 becomes 1234 and is granted, while
  // 123.9 becomes 123 and is refused. An answer of 'N' refuses even the right number.
  const Case cases[] = {
      {"1234", code::kEnter, 1},   {"1234.9", code::kEnter, 1}, {"1235", code::kEnter, 0},
      {"123.9", code::kEnter, 0},  {"", code::kEnter, 0},       {"1234", 'N', 0},
      {"654321", code::kEnter, 0},  // the master code does not open a protected command
  };
  for (const Case& c : cases) {
    dialog(c.typed, c.answer);
    EXPECT_EQ(password.chkpasw(), c.granted) << "typed '" << c.typed << "'";
    EXPECT_EQ(keys.overruns, 0) << "typed '" << c.typed << "'";
    // A key left in the queue would be read by the next case's dialog.
    EXPECT_TRUE(keys.codes.empty());
  }
  EXPECT_EQ(stored(), 1234);
}

TEST_F(PasswordTest, EntryOf123Point9IsCompared123) {
  store(123);
  dialog("123.9");
  EXPECT_EQ(password.chkpasw(), 1);
}

TEST_F(PasswordTest, DialogsOpenWithAZeroEntry) {
  store(1234);
  // Equal to the stored password, so a check that kept this old entry could grant access without
  // any typing.
  st.PS = 1234.0f;  // left over from an earlier dialog
  keys.key(code::kEsc);
  keys.key(code::kEsc);
  EXPECT_EQ(password.chkpasw(), 0);
  EXPECT_EQ(st.PS, 0.0f);

  st.PS = 1234.0f;
  keys.key(code::kEsc);
  keys.key(code::kEsc);
  password.change_password();
  EXPECT_EQ(st.PS, 0.0f);
  EXPECT_EQ(stored(), 1234);
}

TEST_F(PasswordTest, ChangeWithoutAPasswordAsksOnlyForTheNewOne) {
  dialog("1234");
  password.change_password();
  EXPECT_EQ(keys.overruns, 0);
  EXPECT_EQ(stored(), 1234);
  // Kept in CMOS bytes 120..123, least significant first.
  EXPECT_EQ(cmos_bytes.bytes[120], 0xD2);
  // 1234 is 0x04D2, so the low byte D2 comes first and 04 second.
  EXPECT_EQ(cmos_bytes.bytes[121], 0x04);
  EXPECT_EQ(cmos_bytes.bytes[122], 0x00);
  EXPECT_EQ(cmos_bytes.bytes[123], 0x00);
  // Stored durably at once.
  EXPECT_FALSE(cmos.unsynced());
}

TEST_F(PasswordTest, ChangeNeedsTheOldPasswordOrTheMasterCode) {
  struct Case {
    std::string old_typed;
    bool opens;
  };
  // The master code is truncated like any entry, so 654321.5 still opens the change.
  const Case cases[] = {{"1234", true}, {"654321", true}, {"1233", false}, {"", false}, {"654321.5", true}};
  for (const Case& c : cases) {
    store(1234);
    dialog(c.old_typed);
    // A refused old password must end the call without a second dialog, so nothing more is queued
    // for it.
    if (c.opens) dialog("77");
    password.change_password();
    EXPECT_EQ(keys.overruns, 0) << "old '" << c.old_typed << "'";
    EXPECT_TRUE(keys.codes.empty()) << "old '" << c.old_typed << "'";
    EXPECT_EQ(stored(), c.opens ? 77 : 1234) << "old '" << c.old_typed << "'";
  }
}

TEST_F(PasswordTest, DeclinedDialogsChangeNothing) {
  store(1234);
  // Declining the first dialog ends the change even though the number is right; no entry for a new
  // password follows.
  dialog("1234", 'N');
  password.change_password();
  EXPECT_EQ(stored(), 1234);

  dialog("1234");
  dialog("99", code::kEsc);
  password.change_password();
  EXPECT_EQ(stored(), 1234);
  EXPECT_EQ(keys.overruns, 0);
}

TEST_F(PasswordTest, NewPasswordZeroRemovesIt) {
  store(1234);
  dialog("1234");
  dialog("0");
  password.change_password();
  EXPECT_EQ(stored(), 0);
  // Zero means no password is set, so this check grants with no keys queued.
  EXPECT_EQ(password.chkpasw(), 1);
  EXPECT_EQ(keys.overruns, 0);
}

TEST_F(PasswordTest, WithoutAMasterCodeOnlyTheOldPasswordOpensTheChange) {
  AccessPassword plain{st, cmos, window, std::nullopt};
  store(1234);
  // With no master code set, 654321 is just a wrong old password.
  dialog("654321");
  plain.change_password();
  EXPECT_EQ(stored(), 1234);
  EXPECT_EQ(keys.overruns, 0);
}

TEST_F(PasswordTest, UnknownPasswordFromAFreshCmosIsReplacedWithTheMasterCode) {
  // Any nonzero value counts as a password, even a negative one, so the check asks and an entry of
  // 0 fails.
  store(-559038737);  // whatever a never-written CMOS holds
  dialog("0");
  EXPECT_EQ(password.chkpasw(), 0);
  dialog("654321");
  dialog("4321");
  password.change_password();
  EXPECT_EQ(stored(), 4321);
  dialog("4321");
  EXPECT_EQ(password.chkpasw(), 1);
}

}  // namespace
}  // namespace kvr::test
