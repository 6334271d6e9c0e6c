// SPDX-License-Identifier: MIT

#include "sparkplug/edge_node.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "history/history_record.h"
#include "platform/files.h"
#include "shared/depth_units.h"
#include "shared/printable.h"
#include "sparkplug/command.h"
#include "sparkplug/record_metrics.h"
#include "sparkplug/timestamps.h"
#include "sparkplug/topic.h"

namespace kvr::sparkplug {
namespace {

// Seconds of the instrument's clock after which ignored commands begin a
// new episode (and a new line on the diagnostics).
constexpr double kIgnoredEpisode_s = 60.0;

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

FileIdentity identity_of(const std::filesystem::path& file) {
  File f = File::open(file, File::Open::kReadRegular);
  const auto facts = f.facts();
  if (!facts) return {};
  return {facts->device, facts->inode};
}

}  // namespace

EdgeNode::EdgeNode(const State& st, const Alarms* alarms, Clock& clock, HistoryStore& history, MqttLink& link,
                   NodeSettings settings, std::filesystem::path workdir, std::ostream& diagnostics)
    : st_(st),
      alarms_(alarms),
      clock_(clock),
      history_(history),
      link_(link),
      settings_(std::move(settings)),
      workdir_(std::move(workdir)),
      diagnostics_(diagnostics) {}

void EdgeNode::start() {
  const FileIdentity well = identity_of(workdir_ / kHistoryFileName);
  const CursorFound found = read_cursor(workdir_ / kCursorFileName);
  const int32_t newest = st_.YYY[0] >= 0.0f ? depth_index(st_.YYY[0]) : -1;
  Cursor cursor;
  const bool same_well = found.cursor && found.cursor->history == well;
  if (same_well) {
    cursor = *found.cursor;
  } else {
    // The node's first run on this well: what the well holds already is
    // the backfill, what comes after it the forward run. A well the
    // history was cleared for is a new one, with a number of its own; what
    // the cursor said of the old one does not matter any more.
    cursor.history = well;
    if (found.cursor) {
      cursor.well = found.cursor->well + 1;
      cursor.bd_seq = found.cursor->bd_seq;
    }
    cursor.acked = found.damaged ? -1 : newest;
    cursor.backfill_next = found.damaged ? -1 : newest;
  }
  accepted_bd_seq_ = cursor.bd_seq;
  next_bd_seq_ = static_cast<uint8_t>(cursor.bd_seq + 1);
  stream_.emplace(cursor, newest);
  times_ = std::make_unique<RecordTimes>(workdir_ / kRecordTimesFileName, well);
  started_ = true;
  tokens_at_s_ = clock_.seconds_since_start();
  // Written before any record could be made: the records after this point
  // are the forward run, whatever happens next.
  if (!same_well) save_cursor(true);
  connect();
}

void EdgeNode::connect() {
  bd_seq_ = next_bd_seq_++;
  MqttConnection c;
  c.host = settings_.broker.host;
  c.port = settings_.broker.port;
  c.tls = settings_.broker.tls;
  c.ca_file = settings_.ca_file;
  c.user = settings_.user;
  c.password = settings_.password;
  c.client_id = "spb-" + settings_.group + "-" + settings_.node;
  c.clean_session = true;
  c.keepalive_s = kKeepalive_s;
  c.will = MqttWill{node_topic(MessageType::kNDeath), death_payload(bd_seq_), 1, false};
  c.max_incoming_bytes = kMaxCommandBytes;
  std::string error;
  if (!link_.connect(c, error)) {
    on_closed(error);
    return;
  }
  connecting_ = true;
}

void EdgeNode::poll() {
  if (!started_) return;
  if (!connecting_ && !online_ && wall_s() >= retry_at_s_) connect();
  std::vector<MqttEvent> events;
  link_.service(events);
  for (const MqttEvent& e : events) {
    switch (e.kind) {
      case MqttEvent::Kind::kConnected:
        on_connected();
        break;
      case MqttEvent::Kind::kClosed:
        on_closed(e.text);
        break;
      case MqttEvent::Kind::kAcknowledged:
        if (stream_->acknowledged(e.message_id)) cursor_dirty_ = true;
        break;
      case MqttEvent::Kind::kMessage:
        on_message(e);
        break;
    }
  }
  if (online_) {
    // A flood of rebirth commands gives one birth a second.
    if (rebirth_due_ && wall_s() - last_birth_s_ >= 1.0 && !link_.busy()) publish_births();
    // Clock times are hundredths; the slack keeps a multiple of a decimal
    // interval from slipping to the next pass.
    const double t = clock_.seconds_since_start() + 1e-9;
    if (!sent_first_data_ || t >= next_data_s_) {
      sent_first_data_ = true;
      data_due_ = true;
      next_data_s_ = (std::floor(t / settings_.interval_s) + 1.0) * settings_.interval_s;
    }
    if (data_due_ && !link_.busy()) publish_data();
    pump(std::nullopt);
  }
  save_cursor(false);
}

void EdgeNode::record_written(uint16_t index) {
  if (!started_) return;
  times_->write(index, now_ms());
  stream_->written(index);
  // A record made again below the cursor: the lowered cursor goes to the
  // disk now. (The record itself is durable already; only a power cut in
  // the moment between the two would leave the old cursor, and the new
  // record unsent.)
  if (stream_->take_cursor_lowered()) save_cursor(true);
  pump(index);
}

void EdgeNode::stop() {
  if (!started_) return;
  if (online_) {
    // A goodbye suppresses the will: the death goes out first.
    const auto death = death_payload(bd_seq_);
    link_.publish(node_topic(MessageType::kNDeath), death, 0, false);
    link_.disconnect();
    online_ = false;
  }
  save_cursor(true);
  started_ = false;
}

void EdgeNode::on_connected() {
  connecting_ = false;
  online_ = true;
  in_episode_ = false;
  accepted_bd_seq_ = bd_seq_;
  stream_->restart();
  link_.subscribe(topic(settings_.group, MessageType::kNCmd, settings_.node), 1);
  link_.subscribe(topic(settings_.group, MessageType::kDCmd, settings_.node) + "/+", 1);
  publish_births();
  sent_first_data_ = false;
  // The session's bdSeq is kept at once: the next start must not use it
  // again, or a host could take this session's late death for the next one's.
  save_cursor(true);
}

void EdgeNode::on_closed(const std::string& why) {
  connecting_ = false;
  online_ = false;
  retry_at_s_ = wall_s() + kRetry_s;
  if (stream_) stream_->restart();
  if (in_episode_) return;
  in_episode_ = true;
  say(why + "; trying again every " + std::to_string(static_cast<int>(kRetry_s)) + " s");
}

void EdgeNode::on_message(const MqttEvent& e) {
  const auto t = parse_topic(e.topic);
  if (!t || t->group != settings_.group || t->node != settings_.node) return;
  std::string ignored;
  if (t->type == MessageType::kNCmd) {
    const CommandVerdict verdict = judge_command(e.payload, e.payload_bytes);
    if (verdict.rebirth) rebirth_due_ = true;
    ignored = verdict.ignored;
  } else if (t->type == MessageType::kDCmd) {
    ignored = "a command for the device '" + printable(t->device) + "'";
  }
  if (ignored.empty()) return;
  const double now_s = clock_.seconds_since_start();
  if (!ignoring_ || now_s - last_ignored_s_ > kIgnoredEpisode_s)
    say("ignored " + ignored + " (the one command obeyed is " + kRebirthMetric + ")");
  ignoring_ = true;
  last_ignored_s_ = now_s;
}

void EdgeNode::publish_births() {
  const uint64_t ts = now_ms();
  Payload birth;
  birth.set_timestamp(wall_epoch_ms());
  Metric& bd = add_metric(birth, kBdSeqMetric, ts);
  bd.set_datatype(pb::Payload_DataType_Int64);
  bd.set_long_value(bd_seq_);
  Metric& rebirth = add_metric(birth, kRebirthMetric, ts);
  rebirth.set_datatype(pb::Payload_DataType_Boolean);
  rebirth.set_boolean_value(false);
  add_node_metrics(birth, st_, alarms_, ts, nullptr);
  seq_ = 0;
  birth.set_seq(seq_++);
  link_.publish(node_topic(MessageType::kNBirth), bytes_of(encode(birth)), 0, false);

  // The device, valued as the latest record.
  Payload device;
  device.set_timestamp(wall_epoch_ms());
  std::vector<HistoryRecord> latest;
  const int32_t newest = st_.YYY[0] >= 0.0f ? depth_index(st_.YYY[0]) : -1;
  if (newest >= 0 && history_.has_record(static_cast<uint16_t>(newest))) {
    latest.push_back(read_record(newest, false));
    latest.back().time_ms = times_->read(latest.back().index).value_or(0);
  }
  add_records(device, stream_->cursor().well, latest, true);
  device.set_seq(seq_++);
  link_.publish(topic(settings_.group, MessageType::kDBirth, settings_.node, kHistoryDevice), bytes_of(encode(device)),
                0, false);
  last_sent_ = read_node(st_, alarms_);
  last_birth_s_ = wall_s();
  rebirth_due_ = false;
}

void EdgeNode::publish_data() {
  Payload data;
  data.set_timestamp(wall_epoch_ms());
  add_node_metrics(data, st_, alarms_, now_ms(), &last_sent_);
  data_due_ = false;
  if (data.metrics_size() == 0) return;
  data.set_seq(seq_);
  if (link_.publish(node_topic(MessageType::kNData), bytes_of(encode(data)), 0, false) == 0) return;
  ++seq_;
  last_sent_ = read_node(st_, alarms_);
}

void EdgeNode::pump(std::optional<uint16_t> just_written) {
  if (!online_) return;
  const double now_s = clock_.seconds_since_start();
  tokens_ = std::min<double>(tokens_ + kHistoricalRecordsPerSecond * std::max(0.0, now_s - tokens_at_s_),
                             2 * RecordStream::kBatchRecords);
  tokens_at_s_ = now_s;
  const auto has_record = [this](uint16_t j) { return history_.has_record(j); };
  // Each turn sends one message or ends the loop; the window bounds them.
  for (int turn = 0; turn < kWindowRecords; ++turn) {
    if (link_.busy()) break;
    const int room = kWindowRecords - stream_->records_in_flight();
    if (room <= 0) break;
    // The backlog goes in whole batches, each when the rate allows it.
    const int historical = tokens_ >= RecordStream::kBatchRecords ? std::min(room, RecordStream::kBatchRecords) : 0;
    const auto batch = stream_->next(has_record, settings_.backfill, just_written, historical);
    if (!batch) break;
    std::vector<HistoryRecord> records;
    records.reserve(batch->records.size());
    for (uint16_t j : batch->records) records.push_back(read_record(j, batch->historical));
    Payload p;
    p.set_timestamp(wall_epoch_ms());
    p.set_seq(seq_);
    add_records(p, stream_->cursor().well, records, false);
    const int mid = link_.publish(topic(settings_.group, MessageType::kDData, settings_.node, kHistoryDevice),
                                  bytes_of(encode(p)), 1, false);
    if (mid == 0) break;
    ++seq_;
    stream_->sent(mid, *batch);
    if (batch->historical) tokens_ -= static_cast<double>(batch->records.size());
    just_written.reset();
  }
}

void EdgeNode::save_cursor(bool now) {
  const double t = clock_.seconds_since_start();
  const bool cursor_due = now || (cursor_dirty_ && t - cursor_written_s_ >= kCursorPeriod_s);
  // The times go to the disk before the cursor that may need them.
  if (times_->dirty() && (cursor_due || t - times_flushed_s_ >= kCursorPeriod_s)) {
    times_->flush();
    times_flushed_s_ = t;
  }
  if (!cursor_due) return;
  Cursor c = stream_->cursor();
  c.bd_seq = accepted_bd_seq_;
  const std::filesystem::path file = workdir_ / kCursorFileName;
  if (write_cursor(file, c)) {
    cursor_dirty_ = false;
    cursor_written_s_ = t;
    cursor_trouble_.mended();
  } else {
    cursor_dirty_ = true;
    cursor_written_s_ = t;
    cursor_trouble_.failed(file.string(), "the disk refused its replacement");
  }
}

HistoryRecord EdgeNode::read_record(int32_t index, bool historical) {
  HistoryRecord r;
  r.index = static_cast<uint16_t>(index);
  // Read back from the store, whose error number stays as the cycle left it.
  const int16_t error_no = history_._ErrorNo;
  for (int k = 0; k < kRecordFields; ++k) history_.loaddata(k, r.index, &r.fields[k]);
  history_._ErrorNo = error_no;
  r.historical = historical;
  r.time_ms = historical ? times_->read(r.index).value_or(0) : now_ms();
  return r;
}

std::vector<uint8_t> EdgeNode::death_payload(uint8_t bd_seq) const {
  Payload death;
  death.set_timestamp(wall_epoch_ms());
  Metric& bd = add_metric(death, kBdSeqMetric, 0);
  bd.set_datatype(pb::Payload_DataType_Int64);
  bd.set_long_value(bd_seq);
  const std::string bytes = encode(death);
  return {bytes.begin(), bytes.end()};
}

std::string EdgeNode::node_topic(MessageType type) const { return topic(settings_.group, type, settings_.node); }

uint64_t EdgeNode::now_ms() const { return epoch_ms(clock_.now()); }

double EdgeNode::wall_s() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void EdgeNode::say(const std::string& line) {
  diagnostics_ << "kvr: Sparkplug node " << settings_.broker.describe() << ": " << line << "\n";
  diagnostics_.flush();
}

}  // namespace kvr::sparkplug
