// SPDX-License-Identifier: MIT

// The question box and the number line editor, driven through a scripted
// event poll.
#include <gtest/gtest.h>

#include "shared/gb2312.h"
#include "support/kit_fixture.h"
#include "support/ui/recording_display.h"
#include "support/ui/scripted_keys.h"

namespace kvr::test {
namespace {

using ui::EditEnd;

// The box every message of the instrument uses: column 10, y 100, 20
// columns by 100 pixels. Its answers sit in the bottom row, "是" left.
constexpr int kYesX = 124, kNoX = 193, kAnswerY = 177;

// The script is attached first because ask() without a key reader answers 0 at once. Every caller
// gets the same box, which covers x 80 to 239 and y 100 to 199, so the click positions above fit
// it.
int ask_with(KitFixture& f, ScriptedKeys& s) {
  s.attach(f.kit);
  return f.kit.ask(10, 100, 20, 100, gb("不能打印!"), gb("打印机故障"));
}

TEST(Ask, AnswersByKeyboard) {
  struct Case {
    std::vector<uint16_t> keys;
    int answer;
  } cases[] = {
      {{13}, 1},
      {{'Y'}, 1},
      {{'y'}, 1},
      {{27}, 0},
      {{'N'}, 0},
      {{'n'}, 0},
      // Ticks, the right button, other keys and the keypad's codes are ignored.
      {{0, 402, 'x', '5', 8, 328, 'n'}, 0},
      {{0, 0, 0, 13}, 1},
  };
  for (const Case& c : cases) {
    KitFixture f;
    ScriptedKeys s;
    for (uint16_t k : c.keys) s.keys({k});
    EXPECT_EQ(ask_with(f, s), c.answer) << "after " << c.keys.size() << " keys";
    // Reads must equal the keys given. An ignored key costs one read and brings no answer, and the
    // deciding key is the last one taken. In {0, 402, 'x', '5', 8, 328, 'n'} six are passed over
    // and the seventh answers.
    EXPECT_EQ(s.reads, static_cast<int>(c.keys.size())) << "the answer ends the wait";
  }
}

TEST(Ask, AnswersByClickingAndIgnoresClicksElsewhere) {
  {
    KitFixture f;
    ScriptedKeys s;
    // The first click lies outside the box and the second inside it but above the answer row, so
    // only the third can answer.
    s.click(20, 20).click(kYesX, 140).click(kYesX, kAnswerY);
    EXPECT_EQ(ask_with(f, s), 1);
    EXPECT_EQ(s.reads, 3);
  }
  {
    KitFixture f;
    ScriptedKeys s;
    // Both presses hit the answer that returns 0, so the result alone could not tell them apart.
    // The count of two reads shows that the first press did not end the wait.
    s.click(kNoX, kAnswerY, 402).click(kNoX, kAnswerY);
    EXPECT_EQ(ask_with(f, s), 0);
    EXPECT_EQ(s.reads, 2) << "a right press on the answer is ignored";
  }
}

TEST(Ask, DrawsTheBoxWhileWaitingAndRestoresTheScreen) {
  KitFixture f;
  // A patterned screen makes the later comparison strict: filling the box area with one colour on
  // closing would not bring these pixels back.
  f.kit._Block(0, 0, 80, 480, 7);
  f.kit._Bar(8, 8, 624, 464, 15, 0x95950000);
  f.kit._Background = 15;
  f.kit.light_mouse();
  auto before = f.screen.pixels;
  int title_bar = -1, inside = -1, title_text = 0, prompt_text = 0, yes_face = -1;
  bool pointer_shown = false;
  // The box exists only while ask() waits, so the key reader itself samples the screen and then
  // answers. Checks made after ask() returns would see just the restored picture.
  f.kit.geth = [&]() -> uint16_t {
    title_bar = f.screen.at(85, 105);
    inside = f.screen.at(82, 140);
    title_text = f.count(84, 104, 235, 125, 15);
    prompt_text = f.count(84, 128, 235, 160, 0);
    yes_face = f.screen.at(kYesX - 18, kAnswerY);
    pointer_shown = f.screen.pointer_visible;
    return 'y';
  };
  EXPECT_EQ(f.kit.ask(10, 100, 20, 100, gb("不能打印!"), gb("打印机故障")), 1);
  EXPECT_EQ(title_bar, f.kit._TitleBk);
  EXPECT_EQ(inside, 15) << "the box is filled with the background";
  // The text counts are loose lower limits, so they show that something was written without
  // depending on exact glyph shapes.
  EXPECT_GT(title_text, 40);
  EXPECT_GT(prompt_text, 40);
  EXPECT_EQ(yes_face, 7) << "the answers use the kit's button colours";
  EXPECT_TRUE(pointer_shown);
  EXPECT_EQ(f.screen.pixels, before);
  EXPECT_TRUE(f.screen.pointer_visible) << "the pointer is as it was";
}

TEST(Ask, AQuestionWiderThanTheBoxIsSetOnLinesWithinIt) {
  // The second line of each starts after the run of blanks or, where there
  // is none, after the last character that fits the frame.
  struct Case {
    const char* prompt;
    const char* second_line;
  } cases[] = {
      {"软驱灯灭5秒后可取  出盘片", "出盘片"},
      {"本功能耗时至少半分钟，  清除否？", "钟，  清除否？"},
  };
  // At 16 pixels a Chinese character and 8 a blank, the first prompt takes 136 pixels up to its
  // blanks and breaks there. In the second, nine characters take 144 and a tenth would need 160,
  // more than the 152 inside the frame, so it breaks before the blanks are reached.
  for (const Case& c : cases) {
    KitFixture f;
    f.kit._Block(0, 0, 80, 480, 7);
    f.kit._Background = 15;
    auto before = f.screen.pixels;
    int changed_outside = -1;
    std::vector<uint8_t> second;
    f.kit.geth = [&]() -> uint16_t {
      changed_outside = 0;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
          if ((x < 80 || x > 239 || y < 100 || y > 199) && f.screen.at(x, y) != before[y * 640 + x]) ++changed_outside;
      // Rows 146 to 161 hold the second line. Columns 84 to 235 leave out four pixels on each
      // side, which keeps the frame out of the comparison.
      for (int y = 146; y < 162; ++y)
        for (int x = 84; x < 236; ++x) second.push_back(f.screen.at(x, y));
      return 13;
    };
    f.kit.ask(10, 100, 20, 100, gb("软盘备份完成"), gb(c.prompt));
    EXPECT_EQ(changed_outside, 0) << c.prompt;
    // The expected second line, centred, on the box's ground.
    KitFixture g;
    g.kit._Block(10, 146, 20, 16, 15);
    const std::string line = gb(c.second_line);
    // Centring is over the box's full 160 pixels: a line of 48 starts at 80 + (160 - 48) / 2 =
    // 136.
    g.kit.drawxys(80 + (160 - ui::Fonts::text_width(line)) / 2, 146, 0, line);
    std::vector<uint8_t> expected;
    for (int y = 146; y < 162; ++y)
      for (int x = 84; x < 236; ++x) expected.push_back(g.screen.at(x, y));
    EXPECT_EQ(second, expected) << c.prompt;
    EXPECT_EQ(f.screen.pixels, before);
  }
}

// No key could ever arrive here, so waiting would never end. The result is the same 0 that Esc or
// N gives.
TEST(Ask, WithoutAKeyReaderItAnswersNoAndDrawsNothing) {
  KitFixture f;
  auto before = f.screen.pixels;
  EXPECT_EQ(f.kit.ask(10, 100, 20, 100, "a", "b"), 0);
  EXPECT_EQ(f.screen.pixels, before);
}

// ---- getxyf ----

struct EditResult {
  EditEnd end;
  float value;
};

// The starting value -7 is one that no script types, so a variable left untouched can be told from
// one written by the editor.
EditResult edit(ToneRig& r, ScriptedKeys& s, float start = -7.0f, int width = 7, int dec = 2, float lo = -1000000.0f,
                float hi = 1000000.0f) {
  s.attach(r.kit);
  float v = start;
  EditEnd end = r.kit.getxyf(33, 227, &v, width, dec, lo, hi);
  // Events left over mean that an earlier key ended the editing. Without this check a test could
  // pass on a value taken too soon.
  EXPECT_TRUE(s.events.empty()) << "the editor stopped before the script ended";
  return {end, v};
}

// The field as it looks once `text` was accepted.
std::vector<uint8_t> field_showing(ToneRig& r, const std::string& text, int width) {
  // The expected picture is drawn on a second rig with the first one's edit colours, so the two
  // fields can be compared pixel by pixel. The text must be padded to the full width, because the
  // position of the digits counts.
  ToneRig other;
  other.kit._EditColor = r.kit._EditColor;
  other.kit._EditBk = r.kit._EditBk;
  other.kit._Block(33, 227, width, 16, other.kit._EditBk);
  other.kit.drawxys(33 * 8, 227, other.kit._EditColor, text);
  std::vector<uint8_t> px;
  for (int y = 227; y < 243; ++y)
    for (int x = 264; x < 264 + 8 * width; ++x) px.push_back(other.screen.at(x, y));
  return px;
}

// Reads the same rectangle in the same order as field_showing(): text column 33 starts at x 264
// and each character takes 8 pixels.
std::vector<uint8_t> field_of(const ToneRig& r, int width) {
  std::vector<uint8_t> px;
  for (int y = 227; y < 243; ++y)
    for (int x = 264; x < 264 + 8 * width; ++x) px.push_back(r.screen.at(x, y));
  return px;
}

TEST(Getxyf, TypedNumberAndEnter) {
  ToneRig r;
  ScriptedKeys s;
  s.type("12.5").keys({13});
  EditResult res = edit(r, s);
  EXPECT_EQ(res.end, EditEnd::kEnter);
  EXPECT_EQ(res.value, 12.5f);
  EXPECT_TRUE(r.display.tones.empty());
  EXPECT_EQ(field_of(r, 7), field_showing(r, "  12.50", 7)) << "the accepted value is shown formatted";
}

TEST(Getxyf, StartsBlankWithAVisibleCursor) {
  ToneRig r;
  int edit_colour = -1, ground = -1;
  // The samples are taken at the first read, so the cursor must already be drawn by then. x 280
  // lies two characters into the field, where the old value 3 would leave its mark if it were
  // shown.
  r.kit.geth = [&]() -> uint16_t {
    edit_colour = r.screen.at(264, 235);
    ground = r.screen.at(280, 235);
    return 13;
  };
  float v = 3.0f;
  EXPECT_EQ(r.kit.getxyf(33, 227, &v, 7, 2, -10, 10), EditEnd::kEnter);
  EXPECT_EQ(edit_colour, r.kit._EditColor) << "cursor at the start of the field";
  EXPECT_EQ(ground, r.kit._EditBk) << "nothing typed yet";
  EXPECT_EQ(v, 0.0f) << "a blank field reads as 0";
}

TEST(Getxyf, RefusesAValueOutOfRangeWithAToneAndStartsAgainBlank) {
  ToneRig r;
  ScriptedKeys s;
  // Had the refused 500 stayed in the field, the next digit would have been added to it and the
  // number refused again.
  s.type("500").keys({13}).type("5").keys({13});
  EditResult res = edit(r, s, -7.0f, 7, 2, 0.0f, 100.0f);
  EXPECT_EQ(res.end, EditEnd::kEnter);
  EXPECT_EQ(res.value, 5.0f) << "the second typing starts from a blank field";
  ASSERT_EQ(r.display.tones.size(), 1u);
  EXPECT_EQ(r.display.tones[0], std::make_pair(900, 100));
}

TEST(Getxyf, BoundsAreInclusive) {
  for (const char* text : {"100", "-100"}) {
    ToneRig r;
    ScriptedKeys s;
    s.type(text).keys({13});
    EXPECT_EQ(std::abs(edit(r, s, 0, 7, 2, -100, 100).value), 100.0f) << text;
    EXPECT_TRUE(r.display.tones.empty()) << text;
  }
}

// Esc does not cancel the edit: a typed value within the range still replaces the -7.
TEST(Getxyf, EscReturnsAtOnceWithTheTypedValue) {
  ToneRig r;
  ScriptedKeys s;
  s.type("7").keys({27});
  EditResult res = edit(r, s, -7.0f, 7, 2, 0.0f, 100.0f);
  EXPECT_EQ(res.end, EditEnd::kEscape);
  EXPECT_EQ(res.value, 7.0f);
}

// Enter and the left button refuse a bad value with a tone and keep the editor open. These two
// keys leave at once instead, so the caller must be ready to find its old value.
TEST(Getxyf, EscAndTheRightButtonNeverHandBackARefusedValue) {
  for (uint16_t key : {uint16_t{27}, uint16_t{402}}) {
    ToneRig r;
    ScriptedKeys s;
    s.type("500").keys({key});
    EditResult res = edit(r, s, -7.0f, 7, 2, 0.0f, 100.0f);
    EXPECT_EQ(res.end, key == 27 ? EditEnd::kEscape : EditEnd::kMouse);
    EXPECT_EQ(res.value, -7.0f) << "the variable keeps its value";
    EXPECT_TRUE(r.display.tones.empty()) << "leaving at once sounds nothing";
  }
}

// Up and Down (328 and 336) leave the field, while Left and Right (331 and 333) are missing here
// because they move the cursor within it. Whatever the ending, the value is stored.
TEST(Getxyf, HowTheTypingEnded) {
  struct Case {
    uint16_t key;
    EditEnd end;
  } cases[] = {
      {13, EditEnd::kEnter},       {27, EditEnd::kEscape},      {401, EditEnd::kMouse},
      {402, EditEnd::kMouse},      {403, EditEnd::kMouse},      {404, EditEnd::kMouse},
      {328, EditEnd::kNavigation}, {336, EditEnd::kNavigation}, {329, EditEnd::kNavigation},
      {337, EditEnd::kNavigation}, {9, EditEnd::kNavigation},
  };
  for (const Case& c : cases) {
    ToneRig r;
    ScriptedKeys s;
    s.type("42").keys({c.key});
    EditResult res = edit(r, s);
    EXPECT_EQ(res.end, c.end) << c.key;
    EXPECT_EQ(res.value, 42.0f) << c.key;
  }
}

TEST(Getxyf, AMousePressWithAValueOutOfRangeIsRefusedToo) {
  ToneRig r;
  ScriptedKeys s;
  // The field is blank again after the refusal; otherwise the second typing would read -33 and be
  // refused too.
  s.type("-3").keys({401}).type("3").keys({401});
  EditResult res = edit(r, s, 0, 7, 2, 0, 10);
  EXPECT_EQ(res.end, EditEnd::kMouse);
  EXPECT_EQ(res.value, 3.0f);
  EXPECT_EQ(r.display.tones.size(), 1u);
}

// 331 and 333 move left and right, 327 and 335 go to the start and the end, and 339 deletes at the
// cursor. In the first case two moves left put the cursor between 2 and 3, so Backspace removes
// the 2 and leaves 134. With two points the number ends at the second: 1.2, not 1.23. A full field
// drops further digits, so seven characters remain, 987.654.
TEST(Getxyf, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    float value;
  } cases[] = {
      {"backspace", {'1', '2', '3', '4', 331, 331, 8}, 134},
      {"delete at home", {'1', '2', '3', 327, 339}, 23},
      {"end appends", {'1', '2', 327, 335, '5'}, 125},
      {"left stops at the start", {'4', 331, 331, 331, '-'}, -4},
      {"right stops at the end", {'4', 333, 333, '2'}, 42},
      {"insert in the middle", {'1', '3', 331, '.'}, 1.3f},
      {"backspace at the start", {8, 8, '9'}, 9},
      {"delete at the end", {'9', 339}, 9},
      {"other keys ignored", {'1', 'a', 0, 'e', 32, '2', 584, 657}, 12},
      {"plus sign", {'+', '8'}, 8},
      {"sign only", {'-'}, 0},
      {"two points", {'1', '.', '2', '.', '3'}, 1.2f},
      {"field full", {'9', '8', '7', '.', '6', '5', '4', '3', '2'}, 987.654f},
  };
  for (const Case& c : cases) {
    ToneRig r;
    ScriptedKeys s;
    for (uint16_t k : c.keys) s.keys({k});
    s.keys({13});
    // The comparison is exact, so the typed text has to convert to the same float as the literal.
    EXPECT_EQ(edit(r, s).value, c.value) << c.name;
  }
}

// Rounding concerns the display alone: with no decimals the field shows 3, while the variable
// keeps 3.14159.
TEST(Getxyf, AcceptedValueIsShownWithTheFieldsDecimals) {
  ToneRig r;
  ScriptedKeys s;
  s.type("3.14159").keys({13});
  EditResult res = edit(r, s, 0, 7, 0);
  EXPECT_FLOAT_EQ(res.value, 3.14159f);
  EXPECT_EQ(field_of(r, 7), field_showing(r, "      3", 7));
}

}  // namespace
}  // namespace kvr::test
