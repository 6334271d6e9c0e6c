// SPDX-License-Identifier: MIT

// Writes the seed corpus of every fuzz target, made with the instrument's
// own writers: the demo set-up of the simulated rig (parameters,
// calibration, history, CMOS positions), the built-in values, the font the
// build generated, and the absurd but well-formed values a damaged or
// hand-edited file can bring (NaN, infinities, 1e38, a table that
// decreases, a depth of −1).
//
//   kvr_make_fuzz_seeds OUTDIR FONT
//
// OUTDIR/<target>/ is emptied and filled for each target.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

#include "fuzz_support.h"
#include "history/curve.h"
#include "history/history_record.h"
#include "history/history_store.h"
#include "platform/file_cmos.h"
#include "printing/reports.h"
#include "printing/screen_dump.h"
#include "settings/calibration_file.h"
#include "settings/cmos_store.h"
#include "settings/parameter_file.h"
#include "sim/demo_history.h"
#include "sim/demo_setup.h"
#include "sim/emulated_pm515.h"
#include "sim/rig_state_file.h"
#include "sparkplug/metrics.h"
#include "sparkplug/node_metrics.h"

using namespace kvr;
using fuzz::Bytes;
using MaybeFile = std::optional<Bytes>;

namespace {

// Builds known instrument states, turns them into file bytes and stores each result as a named
// seed under its target's directory. The helpers run a writer in a short-lived Scratch, or print
// into a captured port, and hand back the bytes; main then cuts, lengthens, patches or bundles
// them and passes them to Seeds. Products of early sections (parameters, calibration tables,
// history, CMOS image, palette) are used again by the export and start_up sections, so those must
// stay below them. Steps checked with fuzz::require abort the run when they fail.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The history the seeds carry: the first 30 m of the demo hole.
constexpr size_t kSeedRecords = 300;

// Writes seeds below one root and remembers which targets it has met in this run. The first seed
// for a target wipes that target's directory, so seeds left by an earlier run do not linger. A
// target that gets no seed keeps whatever its directory held.
class Seeds {
 public:
  explicit Seeds(std::filesystem::path root) : root_(std::move(root)) {}

  void add(const std::string& target, const std::string& name, const Bytes& bytes) {
    const auto dir = root_ / target;
    // emplace reports true only for a target not yet in the map. Wiping on every call instead
    // would leave just the last seed of each target.
    if (cleared_.emplace(target, true).second) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
    }
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that would not open and a disk that filled both leave the stream in a failed state,
    // so this one check after the flush covers opening, writing and flushing.
    fuzz::require(static_cast<bool>(out.flush()), "a seed can be written");
  }
  void add_text(const std::string& target, const std::string& name, const std::string& text) {
    add(target, name, Bytes(text.begin(), text.end()));
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, bool> cleared_;
};

// Cuts a file short, as an interrupted write would. An n past the end gives the whole buffer, so a
// "short" seed is shorter than its source only while n stays below the source's size.
Bytes prefix(const Bytes& b, size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
}

Bytes le32(int32_t v) {
  Bytes b(4);
  le::put_i32(b.data(), v);
  return b;
}

// The files of one instrument state, through the instrument's writers.
Bytes parameters_file(const State& st) {
  // The writer takes a directory, so the bytes make a trip over the disk. The directory goes when
  // the function returns; the returned bytes are a copy and outlive it.
  fuzz::Scratch s;
  fuzz::require(save_parameters(st, s.dir()), "system.dat can be written");
  return *s.get("system.dat");
}

Bytes calibration_file(const State& st) {
  fuzz::Scratch s;
  fuzz::require(save_JCBM(st, s.dir()), "JCBM.dat can be written");
  return *s.get("JCBM.dat");
}

// cmos.bin after `fill` has stored its values through the CMOS store.
template <typename Fill>
Bytes cmos_file(Fill fill) {
  fuzz::Scratch s;
  std::string error;
  auto bytes = FileCmos::open(s / "cmos.bin", &error);
  fuzz::require(bytes != nullptr, "cmos.bin can be created");
  CmosStore cmos(*bytes);
  // A fill that stores nothing leaves the file as opening and syncing alone make it, which is how
  // the "fresh" seed comes about.
  fill(cmos);
  cmos.sync();
  return *s.get("cmos.bin");
}

State demo_state() {
  State st;
  fuzz::require(sim::apply_demo_setup(st, sim::RigConfig()), "the simulated rig has a calibration table");
  return st;
}

// The demo state with one absurd value in every parameter and range.
State with_every_value(float v) {
  State st = demo_state();
  // Only XXX and AD are overwritten. The calibration table stays the demo one, so parameters_file
  // gets a state that is absurd in these values alone.
  st.XXX.fill(v);
  for (auto& row : st.AD) row.fill(v);
  return st;
}

// The bytes the instrument's printer routines send, as a capture of the
// printer port holds them.
struct CapturedPrinter : StrobedPrinter {
  Bytes bytes;
  // Every status read says ready, so the printing code meets no busy or faulty printer and the
  // capture does not depend on timing.
  uint8_t read_status() override { return printer_status::kReady; }
  void take(uint8_t b) override { bytes.push_back(b); }
};

// A drilling report of the demo rig's kind at hole depth `depth_m`.
Bytes drilling_report(float depth_m) {
  CapturedPrinter port;
  Printer printer(port, {});
  State st;
  // The fourth value trails the sixth by 12.5: a depth of 1501 gives 1488.5 and 1501. At 1e38 the
  // 12.5 is lost to float rounding and both come out equal.
  st.PY = {0.0f, 12.0f, 1.23f, depth_m - 12.5f, 2.57f, depth_m, 10.0f};
  st.Pd = date_record(2024, 3, 15);
  st.Pt = time_record(9, 5, 7);
  st.PRT = 1;
  prtdata(printer, st);
  return port.bytes;
}

Bytes pump_report() {
  CapturedPrinter port;
  Printer printer(port, {});
  print_pump_report(printer, "Off[9:7:42] On[9:7:44]");
  return port.bytes;
}

// The curve dump of the curve window over the history in `dir`.
Bytes curve_dump(const std::filesystem::path& dir, const std::string& font) {
  fuzz::KitWorld world;
  fuzz::require(world.kit.load_HZK(font), "the generated font loads");
  State st;
  // Set before loaddisk, which loads records up to the one this depth falls in. With 300 records
  // it is 299 * 10000 = 2990000, the start of the last record, and the division by 100000 below
  // makes that 29.9 m.
  st.JS = static_cast<int32_t>(kSeedRecords - 1) * 10000;
  HistoryStore store(st, world.kit, dir);
  fuzz::require(store.loaddisk(1) == 1, "the history store is had");
  st.YYY[yyy::kHoleDepth] = static_cast<float>(st.JS / 100000.0);
  st.Newpos = curve_top_for_depth(st.YYY[yyy::kHoleDepth]);
  redraw(st, world.kit, store);
  CapturedPrinter port;
  Printer printer(port, {});
  // The dump is taken from what is on the screen, so it has to come after redraw. The port keeps
  // its own copy of the bytes, so the store's blocks can be freed before they are returned.
  print_screen(printer, world.kit, 408, 92, 624, 359, 1, 1);
  store.free_blocks();
  return port.bytes;
}

// A rig-state input: flags, the instrument's hook counter, then the file
// (flags bit 0 clear) or a payload to be sealed into a slot (bit 0 set).
Bytes rig_input(uint8_t flags, int32_t counter, const Bytes& rest) {
  // Byte 0 holds the flags, bytes 1 to 4 the counter in little-endian order, and the rest starts
  // at byte 5.
  Bytes b = {flags};
  const Bytes c = le32(counter);
  b.insert(b.end(), c.begin(), c.end());
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// The rig's saved state bare, without the slot that RigStateFile puts around it. It belongs with
// flags that have bit 0 set; a whole file goes with bit 0 clear.
Bytes rig_payload(const sim::RigModel& rig) {
  sim::StateWriter out;
  rig.save(out);
  return Bytes(out.bytes().begin(), out.bytes().end());
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvr_make_fuzz_seeds OUTDIR FONT\n");
    return 2;
  }
  Seeds seeds(argv[1]);
  const State demo = demo_state();

  // --- system.dat
  const Bytes demo_parameters = parameters_file(demo);
  seeds.add("parameters", "built-in", parameters_file(State()));
  seeds.add("parameters", "demo", demo_parameters);
  seeds.add("parameters", "short", prefix(demo_parameters, 50));
  seeds.add("parameters", "empty", {});
  // Twenty bytes follow a complete file, so the reader meets valid content first and an unexpected
  // tail after it.
  Bytes longer = demo_parameters;
  longer.insert(longer.end(), 20, 0x5A);
  seeds.add("parameters", "long", longer);
  const std::pair<const char*, float> absurd[] = {
      {"nan", kNaN}, {"inf", kInf}, {"minus-inf", -kInf}, {"1e38", 1e38f}, {"minus-1e38", -1e38f}};
  // Kept by name because the start_up section starts the instrument on these same files.
  std::map<std::string, Bytes> absurd_parameters;
  for (auto [name, v] : absurd) {
    absurd_parameters[name] = parameters_file(with_every_value(v));
    seeds.add("parameters", name, absurd_parameters[name]);
  }

  // --- JCBM.dat
  const Bytes demo_table = calibration_file(demo);
  State decreasing = demo;
  // The same entries with the last one first, so a table that rises now falls while its values
  // stay ordinary.
  std::reverse(decreasing.JCBM.begin(), decreasing.JCBM.end());
  State flat = demo;
  flat.JCBM.fill(demo.JCBM[10]);
  // The table steps once, from 0 to the constant, and then stays level. From entry 1 on neighbours
  // do not differ, so a lookup that divides by their difference would meet a zero.
  flat.JCBM[0] = 0;
  State extreme = demo;
  // Even entries take the lowest int32 and odd ones the highest. Neighbours are 4294967295 apart,
  // which a 32-bit signed subtraction cannot hold.
  for (size_t k = 0; k < extreme.JCBM.size(); ++k)
    extreme.JCBM[k] = k % 2 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  const Bytes decreasing_table = calibration_file(decreasing);
  seeds.add("calibration", "demo", demo_table);
  seeds.add("calibration", "uncalibrated", calibration_file(State()));
  seeds.add("calibration", "short", prefix(demo_table, 30));
  seeds.add("calibration", "decreasing", decreasing_table);
  seeds.add("calibration", "flat", calibration_file(flat));
  seeds.add("calibration", "extreme", calibration_file(extreme));

  // --- hsdata.dat and hsstop.dat, with the depth index
  fuzz::Scratch history_dir;
  fuzz::require(sim::write_demo_history(history_dir.dir(), sim::RigConfig()), "the demo history can be written");
  // Both files are cut to the same number of records, so record j of one still belongs with record
  // j of the other.
  const Bytes records = prefix(*history_dir.get(kHistoryFileName), kSeedRecords * kRecordBytes);
  const Bytes stops = prefix(*history_dir.get(kStopTimeFileName), kSeedRecords * kStopTimeBytes);
  // Gives 2994321, a depth partway into the last record: divided by 10000 it is 299, the highest
  // index in a file of 300 records.
  const int32_t on_record = static_cast<int32_t>(kSeedRecords - 1) * 10000 + 4321;
  seeds.add("history", "demo", fuzz::make_bundle({le32(on_record), records, stops}));
  // 150000000 / 10000 is record 15000, far past the 300 in the file, so nearly everything the load
  // covers has to come out as zeros.
  seeds.add("history", "beyond-the-file", fuzz::make_bundle({le32(150000000), records, stops}));
  // 99 is not a multiple of 4, so the stop times end in the middle of a 4-byte value.
  seeds.add("history", "torn", fuzz::make_bundle({le32(on_record), prefix(records, 1000), prefix(stops, 99)}));
  seeds.add("history", "fresh", fuzz::make_bundle({le32(0), std::nullopt, std::nullopt}));
  seeds.add("history", "depth-minus-1", fuzz::make_bundle({le32(-1), records, stops}));
  // At 100000 units to the metre, 600000000 is 6000 m exactly. The cmos section has the value one
  // unit above it.
  seeds.add("history", "at-6000-m", fuzz::make_bundle({le32(600000000), records, stops}));
  // The largest int32 points at record 214748, so the load has to be held back by the size of the
  // store and not by the depth.
  seeds.add("history", "past-the-store",
            fuzz::make_bundle({le32(std::numeric_limits<int32_t>::max()), records, stops}));
  Bytes nan_records(kSeedRecords * kRecordBytes);
  // The values alternate, starting with infinity: offset 0 gets infinity, offset 4 NaN, offset 8
  // infinity again. Readers thus meet both kinds side by side.
  for (size_t at = 0; at < nan_records.size(); at += 4) le::put_f32(&nan_records[at], at % 8 ? kNaN : kInf);
  seeds.add("history", "nan", fuzz::make_bundle({le32(on_record), nan_records, prefix(nan_records, stops.size())}));

  // --- printer.prn: reports and a curve dump from the printer routines
  fuzz::Scratch curve_dir;
  // curve_dump reads its history from a directory, so the cut files are laid out in a fresh one.
  // history_dir still holds the uncut demo history.
  curve_dir.put(kHistoryFileName, records);
  curve_dir.put(kStopTimeFileName, stops);
  const Bytes dump = curve_dump(curve_dir.dir(), argv[2]);
  const Bytes report = drilling_report(1501.0f);
  seeds.add("printer_stream", "drilling-report", report);
  seeds.add("printer_stream", "pump-report", pump_report());
  seeds.add("printer_stream", "curve-dump", dump);
  seeds.add(
      "printer_stream", "a-shift",
      joined({drilling_report(1502.0f), drilling_report(1503.0f), dump, drilling_report(1504.0f), pump_report()}));
  // Keeps the whole report and the first 3000 bytes of the dump behind it, so the stream breaks
  // off inside the picture and not inside the text.
  seeds.add("printer_stream", "cut-in-a-band", prefix(joined({report, dump}), report.size() + 3000));
  seeds.add("printer_stream", "cut-in-a-character", prefix(report, 40));
  seeds.add("printer_stream", "cut-after-escape", prefix(report, 1));
  seeds.add("printer_stream", "page-feeds", joined({Bytes{'\f', '\f'}, report, Bytes{'\f'}}));
  seeds.add("printer_stream", "absurd-values", drilling_report(1e38f));
  Bytes tall;  // a picture taller than a page
  // Each band is ESC K, a little-endian count of 3 columns (3, 0) and the three column bytes. The
  // 120 bands follow one another with no line feed between them, 840 bytes in all.
  for (int band = 0; band < 120; ++band) tall.insert(tall.end(), {0x1B, 'K', 3, 0, 0xFF, 0x81, 0xFF});
  seeds.add("printer_stream", "tall-picture", tall);

  // --- cmos.bin
  sim::EmulatedPm515 demo_board;
  const Bytes demo_cmos = sim::demo_cmos_bytes(sim::RigModel(demo_board, {}).instrument_start());
  // Patches JS in a copy of the demo image and leaves the other bytes alone, so seeds made this
  // way differ from "demo" only in the depth. The export and start_up sections use it too.
  const auto depth_of = [&](int32_t JS) {
    Bytes b = demo_cmos;
    le::put_i32(&b[cmos_map::kJS], JS);
    return b;
  };
  const Bytes depth_minus_1 = depth_of(-1);
  seeds.add("cmos", "demo", demo_cmos);
  seeds.add("cmos", "fresh", cmos_file([](CmosStore&) {}));
  seeds.add("cmos", "short", prefix(demo_cmos, 112));
  seeds.add("cmos", "empty", {});
  seeds.add("cmos", "depth-minus-1", depth_minus_1);
  // One unit past 6000 m, the nearest value on the far side of that depth.
  seeds.add("cmos", "depth-past-6000-m", depth_of(600000001));
  // With every bit set, a 32-bit integer reads as -1 and a 32-bit float as NaN, so both kinds of
  // stored value are absurd at once.
  seeds.add("cmos", "all-ones", Bytes(128, 0xFF));
  Bytes long_cmos = demo_cmos;
  long_cmos.insert(long_cmos.end(), 72, 0xA5);
  seeds.add("cmos", "long", long_cmos);

  // --- grelwin.plt: the kit's standard colours, as the file would hold them
  fuzz::KitWorld world;
  Bytes palette;
  // The KitWorld constructor has already called default_palette, so the screen holds the standard
  // colours without anything being drawn. Each colour adds three bytes, in the order red, green,
  // blue.
  for (const Rgb6& c : world.screen.palette) palette.insert(palette.end(), {c.r, c.g, c.b});
  seeds.add("palette", "standard", palette);
  // Ten bytes are three whole colours and the first byte of a fourth.
  seeds.add("palette", "short", prefix(palette, 10));
  seeds.add("palette", "empty", {});
  // 51 bytes make 17 colours of three bytes, each component at the top of the byte's range.
  seeds.add("palette", "bright", Bytes(51, 0xFF));

  // --- HZK16J: the font the build generated
  std::ifstream font_in(argv[2], std::ios::binary);
  // The extra parentheses around the first iterator matter: without them the line would declare a
  // function and not a variable.
  const Bytes font((std::istreambuf_iterator<char>(font_in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened would give an empty buffer and no error, so the size check is
  // what catches it here.
  fuzz::require(font.size() >= ui::Fonts::kHzk16Bytes, "the generated font is whole");
  seeds.add("font", "generated", font);
  seeds.add("font", "short", prefix(font, 4096));

  // --- kvr.conf
  seeds.add_text("settings", "code", "master_code = 123456\n");
  // Gathers the layout variations in one file: a comment, a blank line, an equals sign without
  // spaces, a CRLF ending and a leading tab.
  seeds.add_text("settings", "rig-pc", "# rig PC\n\nmaster_code=654321\r\nprinter = /dev/lp0\n\tdrive_a = /media/a\n");
  seeds.add_text("settings", "zero-code", "master_code = 000000\n");
  // The two values differ, so it shows which of the repeated lines a reader took.
  seeds.add_text("settings", "twice", "master_code = 111111\nmaster_code = 222222\n");
  seeds.add_text("settings", "no-equals", "printer /dev/lp0\n");

  // --- automation scripts
  seeds.add_text(
      "script", "keys",
      "# keys and text\n0.5 key 2\n1 key LShift+PgUp\n1 key Ctrl+F1\n2 type 1234.5\n3 key Enter\n3 key Esc\n");
  seeds.add_text("script", "mouse",
                 "1 move 10 20\n1.5 press 570 425\n2 release\n2.5 click 300 200 right\n3 release left\n");
  seeds.add_text("script", "board", "0 adc 0 2048\n0 pulses 1 300\n0 din 3 1\n5 adc 0 model\n");
  seeds.add_text("script", "files", "10 screenshot s.png\n10 dump d.json\n0 printer ready\n0 floppy in\n60 end\n");
  seeds.add_text("script", "disk",
                 "0 cut log changes.txt\n0 cut 120 7\n1 writes * full\n2 writes cmos.bin readonly\n3 writes * ok\n");
  seeds.add_text("script", "rig",
                 "1 rig gas 3.5 40\n2 rig kick\n3 rig losses\n4 rig wob 260\n5 rig normal\n6 key F9\n");
  seeds.add_text("script", "bad", "1 key 2\n0.5 key 3\n");

  // --- the command line
  const auto argv_bytes = [](std::initializer_list<const char*> args) {
    Bytes b;
    for (const char* a : args) {
      b.insert(b.end(), a, a + std::char_traits<char>::length(a));
      b.push_back(0);
    }
    return b;
  };
  seeds.add("options", "headless",
            argv_bytes({"--display", "headless", "--clock", "virtual", "--start", "2024-03-15T09:05:07", "--rig",
                        "drilling", "--seed", "7"}));
  seeds.add("options", "inline", argv_bytes({"--speed=20", "--clock=virtual", "--board=sim", "--cmos=file"}));
  seeds.add("options", "paths",
            argv_bytes({"--printer", "/dev/lp0", "--drive", "a=/media/a", "--drive", "c=c", "--program", "kvr.exe",
                        "--settings", "kvr.conf", "--script", "run.txt"}));
  seeds.add("options", "help", argv_bytes({"--help", "--version", "--write-demo-setup"}));
  // 2000 is a century year that is also a leap year, being divisible by 400, and the time is one
  // second before the day turns over.
  seeds.add("options", "leap-day", argv_bytes({"--start", "2000-02-29T23:59:59"}));
  // Gives one option twice with opposite values, once as a separate argument and once after an
  // equals sign.
  seeds.add("options", "alarms", argv_bytes({"--alarms", "on", "--alarms=off"}));

  // --- kvr-export: its arguments, hsdata.dat, cmos.bin
  const Bytes cmos_on_record = depth_of(on_record);
  const auto export_seed = [&](std::initializer_list<const char*> args, const MaybeFile& history,
                               const MaybeFile& cmos) {
    return fuzz::make_bundle({argv_bytes(args), history, cmos});
  };
  seeds.add("export", "las",
            export_seed({"--well", "KVR-1", "--comp", "Rig Co", "--date", "2024-03-15"}, records, cmos_on_record));
  // There is no CMOS image here, so the depth can come only from the command line.
  seeds.add("export", "csv-to-a-depth", export_seed({"--format", "csv", "--depth", "12.34"}, records, std::nullopt));
  seeds.add("export", "stored-depth-beyond-the-file", export_seed({}, records, demo_cmos));
  seeds.add("export", "torn", export_seed({"--workdir", "/rig/well 7"}, prefix(records, 1000), cmos_on_record));
  // The history has its full length but holds only zeros, unlike "no-history", where the file
  // itself is absent.
  seeds.add("export", "never-written", export_seed({}, Bytes(kSeedRecords * kRecordBytes), cmos_on_record));
  seeds.add("export", "nan", export_seed({"--format", "csv"}, nan_records, cmos_on_record));
  seeds.add("export", "depth-minus-1", export_seed({}, records, depth_minus_1));
  seeds.add("export", "no-history", export_seed({"--depth", "5"}, std::nullopt, std::nullopt));
  // Held in a named string because the argument list carries only a pointer to its characters,
  // which must stay valid until argv_bytes has copied them.
  const std::string long_name(300, 'K');
  seeds.add("export", "long-header", export_seed({"--comp", long_name.c_str()}, records, cmos_on_record));
  seeds.add("export", "over-the-journal",
            export_seed({"-o", "hslog.dat", "--uwi", "100/01-02-003-04W5/0"}, records, cmos_on_record));

  // --- rigsim.dat: the demo rig's state file, and the payloads of a rig
  // drilling a joint and making a connection, one in each phase
  {
    fuzz::Scratch rig_dir;
    sim::EmulatedPm515 board;
    sim::RigModel rig(board, sim::RigConfig());
    // Read once, before the rig moves. The seeds below all carry this start value, even those
    // taken after the rig has advanced, except the one that needs a foreign counter.
    const auto counter = static_cast<int32_t>(rig.truth().encoder_count);
    sim::RigStateFile state(rig_dir / sim::RigStateFile::kFileName);
    fuzz::require(state.save(rig, true), "rigsim.dat can be written");
    const Bytes demo_file = *rig_dir.get(sim::RigStateFile::kFileName);
    seeds.add("rig_state", "demo", rig_input(0, counter, demo_file));
    seeds.add("rig_state", "torn", rig_input(0, counter, prefix(demo_file, demo_file.size() / 2)));
    // Pairs flags bit 2, set in no other seed here, with the lowest int32 as the counter.
    seeds.add("rig_state", "foreign-counter", rig_input(4, std::numeric_limits<int32_t>::min(), demo_file));
    rig.advance_to(1.0);
    // Saves again through the same object after one second of rig time, so the file read back has
    // been through two saves with different states.
    fuzz::require(state.save(rig, true), "rigsim.dat can be written");
    seeds.add("rig_state", "two-slots", rig_input(0, counter, *rig_dir.get(sim::RigStateFile::kFileName)));
    std::map<int, bool> phases_seen;
    // Steps the rig a second at a time until 11 phases have given a seed or 4000 s of rig time are
    // up. Running out of time is not an error; the corpus then has fewer phase seeds.
    for (double t = 1.0; t < 4000.0 && phases_seen.size() < 11; t += 1.0) {
      rig.advance_to(t);
      const auto phase = static_cast<int>(rig.truth().phase);
      // The phase is recorded only once it has lasted a second; one met too early is not marked as
      // seen and is tried again at the next step. The flags come to 1 for an even phase and 3 for
      // an odd one, so bit 0 always marks a payload and bit 1 varies.
      if (rig.truth().phase_s >= 1.0 && phases_seen.emplace(phase, true).second)
        seeds.add("rig_state", "phase-" + std::to_string(phase),
                  rig_input(static_cast<uint8_t>(1 | (phase % 2) << 1), counter, rig_payload(rig)));
    }
  }

  // --- the instrument started on its files: system.dat, JCBM.dat,
  // cmos.bin, grelwin.plt, hsdata.dat, hsstop.dat
  const auto instrument = [&](const MaybeFile& parameters, const MaybeFile& table, const MaybeFile& cmos) {
    // The position of a part is the only thing that says which file it is, so this order must
    // match the target's. The last three parts are the same in each seed built here, which leaves
    // the first three to vary.
    return fuzz::make_bundle({parameters, table, cmos, palette, records, stops});
  };
  seeds.add("start_up", "demo", instrument(demo_parameters, demo_table, demo_cmos));
  seeds.add("start_up", "fresh",
            fuzz::make_bundle({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  // Table, CMOS image and history stay those of the demo rig, so start-up gets past them with
  // ordinary data and meets the absurd values in the parameters alone.
  for (const auto& [name, file] : absurd_parameters)
    seeds.add("start_up", name, instrument(file, demo_table, demo_cmos));
  seeds.add("start_up", "decreasing", instrument(demo_parameters, decreasing_table, demo_cmos));
  seeds.add("start_up", "depth-minus-1", instrument(demo_parameters, demo_table, depth_minus_1));

  // --- a host's command to the Sparkplug edge node (NCMD payloads)
  const auto command = [](std::initializer_list<std::pair<const char*, bool>> metrics) {
    sparkplug::Payload p;
    // A fixed time, the same for the payload and its metrics, keeps the seed's bytes from changing
    // between runs.
    p.set_timestamp(1700000000000u);
    for (const auto& [name, value] : metrics) sparkplug::add_metric(p, name, 1700000000000u).set_boolean_value(value);
    const std::string bytes = sparkplug::encode(p);
    return Bytes(bytes.begin(), bytes.end());
  };
  seeds.add("sparkplug_command", "rebirth", command({{sparkplug::kRebirthMetric, true}}));
  seeds.add("sparkplug_command", "rebirth-false", command({{sparkplug::kRebirthMetric, false}}));
  seeds.add("sparkplug_command", "reboot", command({{"Node Control/Reboot", true}}));
  seeds.add("sparkplug_command", "rebirth-and-more",
            command({{"Node Control/Next Server", true}, {sparkplug::kRebirthMetric, true}}));
  // Zero bytes are still a well-formed protobuf message, one with no field set.
  seeds.add("sparkplug_command", "empty", Bytes{});
  {
    // A birth certificate where a command was due: every kind of metric.
    sparkplug::Payload birth;
    sparkplug::add_node_metrics(birth, State(), nullptr, 1700000000000u, nullptr);
    const std::string bytes = sparkplug::encode(birth);
    seeds.add("sparkplug_command", "birth", Bytes(bytes.begin(), bytes.end()));
  }
  // --- requests to the web view, as a browser and a careless client send them
  const std::pair<const char*, const char*> requests[] = {
      {"live", "GET / HTTP/1.1\r\nHost: rig\r\n\r\n"},
      {"state", "GET /live.json HTTP/1.1\r\nHost: rig\r\nConnection: close\r\n\r\n"},
      {"log", "GET /log.svg?from=10&to=20.5&scale=200 HTTP/1.1\r\nHost: rig\r\n\r\n"},
      {"latest", "GET /log.svg?latest=5&well=KVR%201 HTTP/1.1\r\nHost: rig\r\n\r\n"},
      {"screen", "HEAD /screen.png HTTP/1.1\r\nHost: rig\r\n\r\n"},
      {"las", "GET /export.las?comp=Rig%20Co&date=2024-03-15 HTTP/1.1\r\nHost: rig\r\n\r\n"},
      {"csv", "GET /export.csv HTTP/1.0\r\n\r\n"},
      {"token", "GET /live.json?token=abc HTTP/1.1\r\nHost: rig\r\nAuthorization: Bearer abc\r\n\r\n"},
      {"post", "POST /live.json HTTP/1.1\r\nHost: rig\r\nContent-Length: 4\r\n\r\nabcd"},
      {"chunked", "PUT / HTTP/1.1\r\nHost: rig\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"},
      {"bad-range", "GET /log.svg?from=30&to=1 HTTP/1.1\r\nHost: rig\r\n\r\n"},
      {"pipelined", "GET /live.json HTTP/1.1\r\nHost: rig\r\n\r\nGET /events HTTP/1.1\r\nHost: rig\r\n\r\n"},
  };
  // Each text becomes a string up to its first zero byte, so a request with a zero byte inside
  // cannot be added to the table in this form. "pipelined" holds two requests in one buffer, and
  // "bad-range" has a start of 30 above its end of 1.
  for (const auto& [name, text] : requests) seeds.add_text("web_view", name, text);
  return 0;
}
