// SPDX-License-Identifier: MIT

#include "sparkplug/fleet_view.h"

#include <cstdio>
#include <ctime>

#include "shared/printable.h"
#include "sparkplug/metrics.h"
#include "sparkplug/topic.h"

namespace kvr::sparkplug {
namespace {

// Milliseconds since 1970 as UTC text with the milliseconds kept: 1500 gives
// "1970-01-01T00:00:01.500Z". A time that gmtime_r cannot convert gives "?".
std::string utc_text(uint64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return "?";
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<unsigned>(ms % 1000));
  return buf;
}

// The name and the unit come from the received message, so both go through printable before they
// reach the listing.
std::string metric_line(const Metric& m) {
  std::string line = "  " + printable(m.name()) + " = " + value_text(m);
  if (const auto unit = unit_of(m)) line += " " + printable(*unit);
  if (m.is_historical()) line += " (historical)";
  return line;
}

// One record as a single line. The index counts tenths of a metre, so record 15013 is shown at
// 1501.3 m. A time_ms of 0 stands for a time that is not known.
std::string record_line(const HistoryRecord& r) {
  char buf[256];
  const auto& f = record_fields();
  std::snprintf(buf, sizeof buf, "  record %u (%.1f m)", static_cast<unsigned>(r.index), r.index / 10.0);
  std::string line = buf;
  for (int k = 0; k < kRecordFields; ++k) {
    std::snprintf(buf, sizeof buf, ", %s %.9g %s", f[k].name, static_cast<double>(r.fields[k]), f[k].unit);
    line += buf;
  }
  line += r.time_ms ? ", made " + utc_text(r.time_ms) : ", time not known";
  if (r.historical) line += ", historical";
  return line;
}

// The runs of records not received between the lowest and the highest.
std::string missing_runs(const std::vector<bool>& received, int32_t lowest, int32_t highest, long* count) {
  // With 3 and 7 received, the range 3 to 8 gives "4-6, 8" and a count of 4. An empty range gives
  // an empty text and 0.
  std::string runs;
  *count = 0;
  for (int32_t i = lowest; i <= highest; ++i) {
    if (received[i]) continue;
    int32_t j = i;
    while (j + 1 <= highest && !received[j + 1]) ++j;
    *count += j - i + 1;
    // Only the text stops growing, once it has reached 400 characters; the count above still takes
    // in the later runs.
    if (runs.size() < 400)
      runs += (runs.empty() ? "" : ", ") + std::to_string(i) + (j > i ? "-" + std::to_string(j) : "");
    // Resumes behind the run just listed, so no index is counted twice.
    i = j;
  }
  return runs;
}

}  // namespace

FleetView::FleetView(std::ostream& out) : out_(out) {}

bool FleetView::write_history(const HistoryOutput& output, std::string& error) {
  File f = File::open(output.file, File::Open::kUpdate);
  // Only a file that is missing is created; one that exists but cannot be opened falls through to
  // the error below.
  if (!f.is_open() && f.missing()) {
    f = File::open(output.file, File::Open::kCreateNew);
    if (f.is_open()) {
      // A history file as the instrument makes one: every record zero.
      const std::vector<uint8_t> zeros(kRecordBytes * kCreatedRecords, 0);
      if (!f.write_at(0, zeros.data(), zeros.size())) {
        error = "cannot write " + output.file.string() + ": " + f.error_text();
        return false;
      }
    }
  }
  if (!f.is_open()) {
    error = "cannot open " + output.file.string() + ": " + f.error_text();
    return false;
  }
  // The members are set only after every step has succeeded, so a failed call leaves any earlier
  // output in place.
  history_file_ = std::move(f);
  history_ = output;
  return true;
}

void FleetView::message(const std::string& topic_text, std::span<const uint8_t> payload, size_t payload_bytes) {
  ++messages_;
  const auto t = parse_topic(topic_text);
  if (!t) {
    out_ << printable(topic_text) << ": not a Sparkplug B topic (" << payload_bytes << " bytes)\n";
    return;
  }
  const std::string name = t->group + "/" + t->node;
  std::string head = name + " " + std::string(type_name(t->type));
  if (!t->device.empty()) head += " " + printable(t->device);
  Payload p;
  // A payload that was too long to take arrives empty, so its size differs from payload_bytes and
  // it is refused here. Its seq is then never noted, and the node's later messages show it as a
  // gap.
  if (payload.size() != payload_bytes || !p.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    out_ << printable(head) << ": not a Sparkplug B payload (" << payload_bytes << " bytes)\n";
    return;
  }
  // Looked up only once the payload has parsed, so an unreadable message creates no node.
  Node& node = nodes_[name];
  if (p.has_seq()) {
    head += " seq " + std::to_string(p.seq());
    const auto seq = static_cast<uint8_t>(p.seq() % 256);
    if (t->type == MessageType::kNBirth) {
      // A birth starts a new count, so whatever the old session still has waiting is settled
      // first. That also empties `early`, which must hold no numbers of the old session when
      // next_seq is set anew.
      report_lost(name, node, true);
      node.next_seq = static_cast<uint8_t>(seq + 1);
    } else if (t->type != MessageType::kNCmd && t->type != MessageType::kDCmd) {
      // Commands are left out because they are sent to the node and take no part in its own
      // numbering.
      check_seq(name, node, seq);
    }
  }
  if (t->type == MessageType::kNDeath) {
    report_lost(name, node, true);
    // After a death no number is expected; the next message that carries a seq sets the count
    // again.
    node.next_seq.reset();
  }
  if (p.has_timestamp()) head += " at " + utc_text(p.timestamp());
  out_ << printable(head) << "\n";
  if (t->type == MessageType::kDData && t->device == kHistoryDevice) {
    take_records(name, node, p);
    return;
  }
  for (const Metric& m : p.metrics()) out_ << metric_line(m) << "\n";
}

// Places one seq relative to the next expected, on a circle of 256. The first number seen is taken
// as the starting point, so listening can begin in the middle of a session.
void FleetView::check_seq(const std::string& name, Node& node, uint8_t seq) {
  if (!node.next_seq) {
    node.next_seq = static_cast<uint8_t>(seq + 1);
    return;
  }
  // With 250 expected, seq 3 is (3 - 250 + 256) % 256 = 9 ahead and waits in `early`. With 5
  // expected, seq 4 comes out as 255, and from 128 up a number counts as behind, not ahead.
  const int ahead = (seq - *node.next_seq + 256) % 256;
  if (ahead >= 128) {
    out_ << printable(name) << " seq " << static_cast<int>(seq) << " came again or after being counted lost\n";
    return;
  }
  node.early.insert(seq);
  report_lost(name, node, false);
}

// Takes the next sequence numbers in order from those received; with
// `all`, or when too many wait ahead of a missing one, the missing ones
// are reported lost and passed over.
void FleetView::report_lost(const std::string& name, Node& node, bool all) {
  if (!node.next_seq) return;
  for (;;) {
    while (node.early.erase(*node.next_seq)) node.next_seq = static_cast<uint8_t>(*node.next_seq + 1);
    // `early` is not empty past this point, which the search for the end of the gap below relies
    // on to finish.
    if (node.early.empty() || (!all && node.early.size() <= kReorderWindow)) return;
    const uint8_t first_missing = *node.next_seq;
    uint8_t last_missing = first_missing;
    while (!node.early.count(static_cast<uint8_t>(last_missing + 1))) ++last_missing;
    out_ << printable(name) << " gap: seq " << static_cast<int>(first_missing);
    if (last_missing != first_missing) out_ << "-" << static_cast<int>(last_missing);
    out_ << " lost\n";
    // With 10 expected and 13 waiting, 10 to 12 are reported lost and 13 becomes the next, which
    // the following pass takes out of `early`.
    node.next_seq = static_cast<uint8_t>(last_missing + 1);
  }
}

// Notes each record under its well and passes on those of the chosen well to the history file. A
// payload that names no well is counted under well 0.
void FleetView::take_records(const std::string& name, Node& node, const Payload& payload) {
  const ReceivedRecords got = read_records(payload);
  for (const auto& problem : got.problems) out_ << "  " << problem << "\n";
  const uint32_t well_number = got.well.value_or(0);
  out_ << "  well " << well_number << "\n";
  Well& well = node.wells[well_number];
  for (const HistoryRecord& r : got.records) {
    out_ << record_line(r) << "\n";
    // A record received again is only counted, but it still reaches the file below, where it
    // overwrites the same place.
    if (well.received[r.index]) {
      ++well.duplicates;
    } else {
      // A live record beyond the highest so far with records missing
      // before it: they may still come, sent again from the rig's history.
      if (!r.historical && well.highest >= 0 && r.index > well.highest + 1) {
        long count = 0;
        const std::string runs = missing_runs(well.received, well.highest + 1, r.index - 1, &count);
        out_ << printable(name) << " gap: records " << runs << " of well " << well_number << " not received (yet)\n";
      }
      well.received[r.index] = true;
      ++well.records;
    }
    if (well.lowest < 0 || r.index < well.lowest) well.lowest = r.index;
    if (r.index > well.highest) well.highest = r.index;
    if (history_ && (history_->node.empty() || history_->node == name) &&
        (!history_->well || *history_->well == well_number)) {
      // Pins the output to the first node and well that match, so that later records of others are
      // not mixed into the same file.
      history_->node = name;
      history_->well = well_number;
      write_record(r);
    }
  }
}

// The place in the file follows from the index alone, so records may come in any order. A failed
// write is reported and leaves the count as it was.
void FleetView::write_record(const HistoryRecord& r) {
  const RecordBytes bytes = encode_record(r.fields);
  if (history_file_.write_at(kRecordBytes * r.index, bytes.data(), bytes.size())) {
    ++records_written_;
  } else {
    out_ << "cannot write record " << r.index << " into " << history_->file.string() << ": "
         << history_file_.error_text() << "\n";
  }
}

void FleetView::summary() {
  // Nothing more is awaited at this point, so numbers still held back for reordering are settled
  // before the totals.
  for (auto& [name, node] : nodes_) report_lost(name, node, true);
  for (const auto& [name, node] : nodes_) {
    for (const auto& [number, well] : node.wells) {
      long missing = 0;
      const std::string runs = missing_runs(well.received, well.lowest, well.highest, &missing);
      out_ << printable(name) << " well " << number << ": " << well.records << " records " << well.lowest << "-"
           << well.highest << ", " << well.duplicates << " received again, " << missing << " missing"
           << (runs.empty() ? "" : " (" + runs + ")") << "\n";
    }
  }
  if (history_ && history_file_.is_open()) {
    history_file_.sync_data();
    out_ << records_written_ << " records written into " << history_->file.string() << "\n";
  }
}

}  // namespace kvr::sparkplug
