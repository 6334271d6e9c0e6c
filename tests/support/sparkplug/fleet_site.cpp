// SPDX-License-Identifier: MIT

#include "support/sparkplug/fleet_site.h"

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <thread>

#include "shared/le_bytes.h"

namespace kvr::test {

// Prepares an instrument's settings and drilling pace, and brings decoded messages and history
// file images into a form that can be compared. sent_records rebuilds records from DDATA metrics,
// while record_bits and written_records cut the raw image into records of 24 bytes; both sides
// give six 32-bit patterns, so a comparison involves no float rounding. The settings file is
// closed before its mode is narrowed to the owner.
void write_settings(const std::filesystem::path& dir, const std::vector<std::string>& lines) {
  const auto file = dir / "kvr.conf";
  {
    std::ofstream f(file);
    for (const auto& l : lines) f << l << "\n";
  }
  chmod(file.c_str(), 0600);
}

Pace record_a_second(double first_s, int records) {
  Pace pace;
  pace.first_s = first_s;
  pace.every_s = 0.5;
  pace.pulses = 50;
  // Two steps of half a second make one record, so 3 records need 6 steps.
  pace.steps = 2 * records;
  return pace;
}

// Months count from 0, so 2 is March, and tm_isdst of -1 leaves daylight saving to mktime, which
// reads the fields as local time. Adding 0.5 rounds to the nearest millisecond: 1.2346 s adds
// 1235.
uint64_t clock_ms(double seconds) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 15;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  return static_cast<uint64_t>(std::mktime(&tm)) * 1000 + static_cast<uint64_t>(seconds * 1000.0 + 0.5);
}

bool wait_for_file(const std::filesystem::path& file, double timeout_s) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The type lies between the second and third slash: spBv1.0/G/DDATA/N/D gives DDATA.
std::string type_of(const nlohmann::json& message) {
  const std::string topic = message["topic"];
  // spBv1.0/GROUP/TYPE/NODE[/DEVICE]
  const size_t a = topic.find('/', topic.find('/') + 1);
  return topic.substr(a + 1, topic.find('/', a + 1) - a - 1);
}

std::vector<nlohmann::json> of_type(const std::vector<nlohmann::json>& messages, const std::string& type) {
  std::vector<nlohmann::json> out;
  for (const auto& m : messages)
    if (type_of(m) == type) out.push_back(m);
  return out;
}

// The result points into message, so it is valid only while that object lives unchanged.
const nlohmann::json* metric(const nlohmann::json& message, const std::string& name) {
  for (const auto& m : message["metrics"])
    if (m["name"] == name) return &m;
  return nullptr;
}

// Depends on metric order: Well applies to the records after it in the same message, and each
// Record opens an entry that the following fields fill. A field missing from the message stays 0.
std::vector<SentRecord> sent_records(const std::vector<nlohmann::json>& messages) {
  static const char* const kFields[] = {"Drilling Time", "Gas Peak",  "Return Flow",
                                        "Lag Depth",     "Hook Load", "Weight on Bit"};
  std::vector<SentRecord> out;
  for (const auto& msg : of_type(messages, "DDATA")) {
    uint32_t well = 0;
    for (const auto& m : msg["metrics"]) {
      const std::string name = m["name"];
      if (name == "Well") {
        well = m["value"];
      } else if (name == "Record") {
        SentRecord r;
        r.well = well;
        r.index = m["value"];
        if (m.contains("timestamp")) r.time_ms = m["timestamp"].get<uint64_t>();
        r.historical = m.value("historical", false);
        r.field_bits.assign(6, 0);
        out.push_back(r);
      } else {
        for (int k = 0; k < 6; ++k)
          if (name == kFields[k] && !out.empty()) out.back().field_bits[static_cast<size_t>(k)] = m["bits"];
      }
    }
  }
  return out;
}

std::vector<uint32_t> record_bits(const std::vector<uint8_t>& hsdata, uint32_t j) {
  std::vector<uint32_t> bits(6, 0);
  for (size_t k = 0; k < 6; ++k) {
    // Field 1 of record 2 starts at byte 2 * 24 + 4 = 52. Fields beyond the end of the image stay
    // 0.
    const size_t at = size_t{j} * 24 + k * 4;
    if (at + 4 <= hsdata.size()) bits[k] = le::get_u32(&hsdata[at]);
  }
  return bits;
}

// One non-zero byte marks a record as written. An incomplete tail is ignored: 50 bytes hold
// records 0 and 1.
std::vector<uint32_t> written_records(const std::vector<uint8_t>& hsdata) {
  std::vector<uint32_t> out;
  for (uint32_t j = 0; size_t{j} * 24 + 24 <= hsdata.size(); ++j)
    for (size_t k = 0; k < 24; ++k)
      if (hsdata[size_t{j} * 24 + k] != 0) {
        out.push_back(j);
        break;
      }
  return out;
}

}  // namespace kvr::test
