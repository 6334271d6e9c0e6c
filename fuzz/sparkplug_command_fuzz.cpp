// SPDX-License-Identifier: MIT

// A host application's command to the Sparkplug edge node (the NCMD
// payload), as the node judges it: whatever the bytes, the account of what
// is not obeyed is one short clean line; bytes that are not a payload, or
// too many of them, are never obeyed; a payload means what it says however
// it is laid out (read back and written again, it is judged the same); and
// a rebirth is never lost among other metrics (the payload with a rebirth
// metric added at its end is obeyed, and its account is the same as
// without it).
#include "fuzz_support.h"
#include "sparkplug/command.h"
#include "sparkplug/metrics.h"
#include "sparkplug/node_metrics.h"

using namespace kvr;
using namespace kvr::sparkplug;

namespace {

CommandVerdict judge(const std::string& bytes) {
  return judge_command(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CommandVerdict v = judge_command(std::span(data, size), size);
  fuzz::require(v.ignored.size() <= 200, "the account is at most 200 bytes");
  fuzz::require(v.ignored.empty() || fuzz::one_clean_line(v.ignored, false), "the account is one clean line");
  fuzz::require(v.rebirth || !v.ignored.empty(), "a command not obeyed says what it asked");
  fuzz::require(!judge_command({}, kMaxCommandBytes + 1 + size).rebirth, "a command too long is never obeyed");

  Payload p;
  if (size > kMaxCommandBytes || !p.ParseFromArray(data, static_cast<int>(size))) {
    fuzz::require(!v.rebirth, "bytes that are no payload are never obeyed");
    return 0;
  }
  const CommandVerdict again = judge(encode(p));
  fuzz::require(again.rebirth == v.rebirth && again.ignored == v.ignored, "the same payload, the same verdict");

  Payload rebirth;
  add_metric(rebirth, kRebirthMetric, 0).set_boolean_value(true);
  const std::string with_rebirth = std::string(reinterpret_cast<const char*>(data), size) + encode(rebirth);
  if (with_rebirth.size() <= kMaxCommandBytes) {
    const CommandVerdict added = judge(with_rebirth);
    fuzz::require(added.rebirth, "a rebirth among other metrics is obeyed");
    fuzz::require(added.ignored == v.ignored || (v.ignored == "a command with nothing in it" && added.ignored.empty()),
                  "a rebirth added changes nothing else the account says");
  }
  return 0;
}
