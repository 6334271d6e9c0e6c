// SPDX-License-Identifier: MIT

// "grelwin.plt": the instrument starts on any palette file, and the colours
// it shows are the file's triples masked to 6 bits, black where a short
// file ends.
#include "fuzz_support.h"
#include "history/history_record.h"
#include "instrument_world.h"

using namespace kvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.clear();
  const fuzz::Bytes file(data, data + size);
  scratch.put("grelwin.plt", file);
  // Empty history files: the load has nothing to create.
  scratch.put(kHistoryFileName, {});
  scratch.put(kStopTimeFileName, {});

  fuzz::InstrumentWorld world(scratch.dir());
  fuzz::require(world.start(), "the instrument starts");
  fuzz::require(scratch.get("grelwin.plt") == file, "start-up leaves grelwin.plt as it was");
  const auto& shown = world.inst->screen.palette;
  for (size_t k = 0; k < shown.size(); ++k) {
    auto component = [&](size_t c) { return 3 * k + c < file.size() ? static_cast<uint8_t>(file[3 * k + c] & 63) : 0; };
    fuzz::require(shown[k].r == component(0) && shown[k].g == component(1) && shown[k].b == component(2),
                  "each colour is the file's triple in 6 bits, black beyond its end");
  }
  world.inst->shut_down();
  return 0;
}
