// SPDX-License-Identifier: MIT

#include "app/state_dump.h"

#include <cmath>
#include <cstdio>

namespace kvr {
namespace {

// JSON has no NaN or infinity, hence null. Nine significant digits are enough to read the same
// float back: 0.1f is written as 0.100000001.
std::string num(float v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// The element type picks the branch at compile time. Integers go through std::to_string, so a byte
// comes out as a number and not as a character. An empty array gives "[]".
template <typename Array>
std::string list(const Array& a) {
  std::string out = "[";
  for (size_t i = 0; i < a.size(); ++i) {
    if (i) out += ",";
    if constexpr (std::is_floating_point_v<typename Array::value_type>)
      out += num(a[i]);
    else
      out += std::to_string(a[i]);
  }
  return out + "]";
}

}  // namespace

std::string state_json(const State& st, uint16_t iovalue, long passes, const Alarms* alarms) {
  std::string ad = "[";
  for (size_t r = 0; r < st.AD.size(); ++r) ad += (r ? "," : "") + list(st.AD[r]);
  ad += "]";
  std::string j = "{";
  j += "\"YYY\":" + list(st.YYY);
  j += ",\"XXX\":" + list(st.XXX);
  j += ",\"AD\":" + ad;
  j += ",\"JCBM\":" + list(st.JCBM);
  // Both helpers put the comma before the key, so they work only once the object holds a first
  // member, which YYY provides. Keys go in unescaped.
  auto i = [&](const char* k, long v) { j += std::string(",\"") + k + "\":" + std::to_string(v); };
  auto f = [&](const char* k, float v) { j += std::string(",\"") + k + "\":" + num(v); };
  i("ZT", st.ZT);
  i("JS", st.JS);
  i("ZTWZ", st.ZTWZ);
  i("ZWGG", st.ZWGG);
  i("HHH", st.HHH);
  i("LSTHHH", st.LSTHHH);
  i("XXX9", st.XXX9);
  i("DS", st.DS);
  i("Newpos", st.Newpos);
  i("HNewpos", st.HNewpos);
  i("lstcd", st.lstcd);
  f("cdTM", st.cdTM);
  f("KZJS", st.KZJS);
  f("ZMZS", st.ZMZS);
  i("QTZT", st.QTZT);
  i("CDXG", st.CDXG);
  i("PRT", st.PRT);
  i("BEEP", st.BEEP);
  i("ERROR", st.ERROR);
  i("DELAYTIME", st.DELAYTIME);
  i("iovalue", iovalue);
  i("passes", passes);
  // A null pointer leaves the key out, while alarms that are on with none standing give
  // "alarms":[]; a reader can tell the two apart.
  if (alarms) {
    j += ",\"alarms\":[";
    for (const Alarms::Active& a : alarms->active()) {
      // Each entry ends in '}', so a '[' at the end means that no entry has been written yet.
      if (j.back() != '[') j += ",";
      j += "{\"alarm\":\"" + std::string(alarm_name(a.kind)) + "\",\"state\":\"" +
           (a.acknowledged ? "acknowledged" : "raised") + "\",\"value\":" + num(a.value) +
           ",\"limit\":" + num(a.limit) + "}";
    }
    j += "]";
  }
  return j + "}\n";
}

}  // namespace kvr
