// SPDX-License-Identifier: MIT

// What a script line becomes: the struct of its verb, with the arguments
// converted once (numbers, key strokes, buttons, the platform's states),
// and the defaults a line leaves out.
#include <gtest/gtest.h>

#include <sstream>

#include "app/script.h"
#include "platform/pc_keys.h"

namespace kvr {
namespace {

// One command in words of its own, to compare with what a case expects.
std::string describe(const script::Command& command) {
  std::ostringstream out;
  // Each stroke comes out as scan/ch/flags in decimal after a blank. The int conversions make the
  // stream print numbers where a character-sized field would print as a character.
  const auto keys = [&](const std::vector<KeyStroke>& strokes) {
    for (const KeyStroke& k : strokes) out << ' ' << int(k.scan) << '/' << int(k.ch) << '/' << int(k.flags);
  };
  // The command is a variant of three groups, and each group is a variant of its verbs: the outer
  // visit picks the group, the inner one the verb. There is no catch-all lambda, so a verb added
  // to a group needs its own line here before this compiles.
  std::visit(
      script::Overloaded{
          [&](const script::InputCommand& input) {
            std::visit(
                script::Overloaded{
                    [&](const script::Key& c) { out << "key", keys({c.key}); },
                    [&](const script::Type& c) { out << "type", keys(c.keys); },
                    [&](const script::Move& c) { out << "move " << c.x << ' ' << c.y; },
                    [&](const script::Press& c) { out << "press " << c.x << ' ' << c.y << " b" << int(c.button); },
                    [&](const script::Click& c) { out << "click " << c.x << ' ' << c.y << " b" << int(c.button); },
                    [&](const script::Release& c) { out << "release b" << int(c.button); },
                },
                input);
          },
          [&](const script::DiskCommand& disk) {
            // The fault is printed as its number, so the cases below also pin the values: ok is f0
            // and fail is f1.
            std::visit(script::Overloaded{
                           [&](const script::Writes& c) { out << "writes " << c.file << " f" << int(c.fault); },
                           [&](const script::Cut& c) { out << "cut " << c.changes << ' ' << c.seed; },
                           [&](const script::CutLog& c) { out << "cut log " << c.path; },
                       },
                       disk);
          },
          [&](const script::ProgramCommand& program) {
            std::visit(script::Overloaded{
                           [&](const script::Adc& c) {
                             // The code is optional: an empty one prints as "model", the word a
                             // line uses in place of a number.
                             out << "adc " << c.channel << ' ' << (c.code ? std::to_string(*c.code) : "model");
                           },
                           [&](const script::Pulses& c) { out << "pulses " << c.counter << ' ' << c.count; },
                           [&](const script::Din& c) { out << "din " << c.bit << ' ' << c.on; },
                           [&](const script::Printer& c) { out << "printer m" << int(c.mode) << ' ' << c.after_bytes; },
                           [&](const script::Floppy& c) {
                             // No capacity and a capacity of 0 are different commands: "floppy in"
                             // prints "unlimited", "floppy in 0" prints 0.
                             out << "floppy m" << int(c.medium) << ' '
                                 << (c.capacity_bytes ? std::to_string(*c.capacity_bytes) : "unlimited");
                           },
                           [&](const script::Screenshot& c) { out << "screenshot " << c.path; },
                           [&](const script::Dump& c) { out << "dump " << c.path; },
                           [&](const script::Truth& c) { out << "truth " << c.path; },
                           [&](const script::RigGas& c) { out << "rig gas " << c.peak_pct << ' ' << c.seconds; },
                           [&](const script::RigKick&) { out << "rig kick"; },
                           [&](const script::RigLosses&) { out << "rig losses"; },
                           [&](const script::RigWob& c) { out << "rig wob " << c.kN; },
                           [&](const script::RigNormal&) { out << "rig normal"; },
                           [&](const script::End&) { out << "end"; },
                       },
                       program);
          },
      },
      command);
  return out.str();
}

// Gives the strokes of a text in the same form as describe(), looked up character by character, so
// that the cases need no scan codes written out.
std::string strokes(const std::string& text) {
  std::string s;
  for (char ch : text) {
    // The result is dereferenced unchecked, so the text may hold only characters that have a key
    // stroke.
    const KeyStroke k = *pc_key_for_char(ch);
    s += ' ' + std::to_string(k.scan) + '/' + std::to_string(k.ch) + '/' + std::to_string(k.flags);
  }
  return s;
}

// Parses each line as a script of its own and compares the text describe() makes of the command
// with the expected one.
TEST(ScriptVerbs, EachLineBecomesItsVerbsCommandWithTheArgumentsConverted) {
  // The expected stroke comes from the key table by name, so this case checks that the parser
  // passes the name through, not the table's numbers.
  const KeyStroke shift_up = *pc_key_for_name("LShift+Up");
  const std::string shift_up_text =
      std::to_string(shift_up.scan) + '/' + std::to_string(shift_up.ch) + '/' + std::to_string(shift_up.flags);
  struct Case {
    const char* line;
    std::string command;
  };
  // Some rows hold an edge. After "type" one blank separates and the rest is text, with trailing
  // blanks dropped: "type  spaced  " leaves " spaced". The seed 18446744073709551616 is 2^64, one
  // too many for 64 bits, and is held at 2^64-1. Without a button, press and release take b1;
  // right is b2 and middle b4. "printer absent" has a byte count of 0.
  const Case cases[] = {
      {"0 key LShift+Up", "key " + shift_up_text},
      {"0 type 1 2", "type" + strokes("1 2")},
      {"0 type  spaced  ", "type" + strokes(" spaced")},
      {"0 move 639 479", "move 639 479"},
      {"0 press 10 20", "press 10 20 b1"},
      {"0 click 0 0 right", "click 0 0 b2"},
      {"0 release", "release b1"},
      {"0 release middle", "release b4"},
      {"0 writes * fail", "writes * f1"},
      {"0 writes cmos.bin ok", "writes cmos.bin f0"},
      {"0 cut 10 3", "cut 10 3"},
      {"0 cut 0 18446744073709551616", "cut 0 18446744073709551615"},
      {"0 cut log changes.txt", "cut log changes.txt"},
      {"0 adc 15 4095", "adc 15 4095"},
      {"0 adc 3 model", "adc 3 model"},
      {"0 pulses 2 +7", "pulses 2 7"},
      {"0 din 0 1", "din 0 1"},
      {"0 printer busy 12", "printer m1 12"},
      {"0 printer absent", "printer m2 0"},
      {"0 floppy in", "floppy m0 unlimited"},
      {"0 floppy in 0", "floppy m0 0"},
      {"0 floppy protected", "floppy m2 unlimited"},
      {"0 screenshot s.png", "screenshot s.png"},
      {"0 dump d.json", "dump d.json"},
      {"0 truth t.json", "truth t.json"},
      {"0 rig gas 3.5 40", "rig gas 3.5 40"},
      {"0 rig gas 100 0.01", "rig gas 100 0.01"},
      {"0 rig kick", "rig kick"},
      {"0 rig losses", "rig losses"},
      {"0 rig wob 260.5", "rig wob 260.5"},
      {"0 rig normal", "rig normal"},
      {"0 end", "end"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptCommand> out;
    std::string error;
    ASSERT_TRUE(parse_script_text("run.txt", c.line, out, error)) << c.line << ": " << error;
    // This has to stop the test, not just note a failure, because out[0] is read next.
    ASSERT_EQ(out.size(), 1u);
    // Only the command is compared; the time in front of the verb is not looked at.
    EXPECT_EQ(describe(out[0].command), c.command) << c.line;
  }
}

// The rig's conditions take exactly their forms' arguments, as numbers in
// their ranges; anything else is refused with the line's reason.
TEST(ScriptVerbs, RigLinesOutsideTheirFormsAreRefused) {
  // The limits show beside the accepted lines of the test above: a gas peak of 100 is taken and
  // 101 refused, 0.01 seconds taken and 0 refused. The rest are a missing or unknown condition,
  // too few or too many arguments, nan and inf, and a number with letters behind it (3x).
  const char* lines[] = {
      "0 rig",           "0 rig storm",      "0 rig gas",        "0 rig gas 3",      "0 rig gas 3 40 1",
      "0 rig gas -1 40", "0 rig gas 101 40", "0 rig gas 3 0",    "0 rig gas nan 40", "0 rig gas 3 inf",
      "0 rig gas 3x 40", "0 rig kick now",   "0 rig wob",        "0 rig wob -5",     "0 rig wob 1e9",
      "0 rig normal 1",  "0 rig losses 2",   "0 rig wob 200 kN",
  };
  for (const char* line : lines) {
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_FALSE(parse_script_text("run.txt", line, out, error)) << line;
    // The message has to name the file, the line and the verb. Each text is a single line, so the
    // number is 1.
    EXPECT_NE(error.find("run.txt:1: rig"), std::string::npos) << line << ": " << error;
  }
}

}  // namespace
}  // namespace kvr
