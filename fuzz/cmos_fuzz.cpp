// SPDX-License-Identifier: MIT

// "cmos.bin": the CMOS file backend and the start-up restore of the
// positions and status from it, over the parameters and calibration of
// the simulated rig's drawworks; then one update of the bit position and
// hole depth, as the first sampling cycle makes it.
//
// Promises checked: bytes a file lacks read 0; after the store's flush the
// file holds exactly the 128 bytes the store believes it holds (nothing it
// did not write is changed, nothing it wrote is lost); bytes beyond the
// 128 stay as they were.
#include "acquisition/depth.h"
#include "fuzz_support.h"
#include "platform/file_cmos.h"
#include "settings/cmos_store.h"
#include "sim/demo_setup.h"

using namespace kvr;

namespace {

State rig_state() {
  State st;
  fuzz::require(sim::apply_demo_setup(st, sim::RigConfig()), "the simulated rig has a calibration table");
  return st;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const State rig = rig_state();
  static fuzz::Scratch scratch;
  scratch.clear();
  const fuzz::Bytes file(data, data + size);
  scratch.put("cmos.bin", file);

  std::string error;
  auto bytes = FileCmos::open(scratch / "cmos.bin", &error);
  fuzz::require(bytes != nullptr, "an existing cmos.bin opens");
  for (int a = 0; a < FileCmos::kSize; ++a) {
    const uint8_t expected = static_cast<size_t>(a) < file.size() ? file[a] : 0;
    fuzz::require(bytes->read(static_cast<uint8_t>(a)) == expected, "the backend reads the file's bytes, 0 beyond");
  }

  {
    CmosStore cmos(*bytes);
    State st = rig;
    DepthTracker depth(st, cmos);
    depth.GETZT(DepthTracker::kRestore);
    depth.GETZTWZ();
    depth.GETJS();
    depth.store_status_if_changed();
    cmos.sync();
    fuzz::require(!cmos.write_trouble().failing(), "the file takes every write");

    const fuzz::Bytes now = *scratch.get("cmos.bin");
    fuzz::require(now.size() >= std::min<size_t>(file.size(), CmosStore::kBytes), "cmos.bin never shrinks");
    for (int a = 0; a < CmosStore::kBytes; ++a) {
      const uint8_t on_disk = static_cast<size_t>(a) < now.size() ? now[a] : 0;
      fuzz::require(on_disk == cmos.load_byte(static_cast<uint16_t>(a)), "cmos.bin holds what the store holds");
    }
    if (file.size() > CmosStore::kBytes)
      fuzz::require(now.size() == file.size() &&
                        std::equal(file.begin() + CmosStore::kBytes, file.end(), now.begin() + CmosStore::kBytes),
                    "bytes beyond the 128 stay as they were");
  }
  return 0;
}
