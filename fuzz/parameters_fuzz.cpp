// SPDX-License-Identifier: MIT

// "system.dat": any bytes load without harm, the file is only read, and the
// values loaded are the file's bytes laid over the built-in ones, so that
// saving them writes exactly that image back.
#include "fuzz_support.h"
#include "settings/parameter_file.h"
#include "shared/le_bytes.h"

using namespace kvr;

namespace {

// The file a fresh instrument would write: its built-in parameters.
fuzz::Bytes built_in_file() {
  fuzz::Scratch scratch;
  fuzz::require(save_parameters(State(), scratch.dir()), "the built-in parameters can be saved");
  return *scratch.get("system.dat");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Bytes built_in = built_in_file();
  static fuzz::Scratch scratch;
  scratch.clear();
  const fuzz::Bytes file(data, data + size);
  scratch.put("system.dat", file);

  State st;
  load_parameters(st, scratch.dir());
  update_XXX9(st);
  fuzz::require(st.XXX9 != 0, "XXX9 is never 0");
  fuzz::require(scratch.get("system.dat") == file, "loading leaves system.dat as it was");

  fuzz::require(save_parameters(st, scratch.dir()), "the parameters can be saved");
  fuzz::Bytes expected = fuzz::loaded_image(built_in, file);
  // The drawworks direction is taken by its sign alone.
  le::put_f32(&expected[4 * 8], static_cast<float>(drawworks_direction(le::get_f32(&expected[4 * 8]))));
  fuzz::require(scratch.get("system.dat") == expected, "saving writes back the image that was loaded");
  return 0;
}
