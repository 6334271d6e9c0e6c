// SPDX-License-Identifier: MIT

// The Sparkplug B edge node: the instrument as one node of a fleet, on an
// MQTT broker the contractor runs (topics spBv1.0/GROUP/…/NODE).
//
// The session: on every connection an NBIRTH with all the node's metrics
// (datatype, unit) and the session's bdSeq, then a DBIRTH of the device
// "history"; an NDATA at every interval of the instrument's clock with the
// metrics that changed; the NDEATH as the connection's will (published by
// the broker when the node goes without a goodbye), with the same bdSeq.
// Every message of a session but the death carries `seq`, 0 at the birth,
// then 1, 2, … 255, 0 … A host's "Node Control/Rebirth" command gives the
// births again; no other command is obeyed (each episode of ignored
// commands gives one line on the diagnostics).
//
// The history: each record goes out as DDATA of "history" at QoS 1 as it
// is written, and what the broker has not acknowledged goes out again
// after an outage, a lost link or a power cut, at a bounded rate (see
// RecordStream). The cursor is kept in "spcursor.dat", the time each
// record was written in "sptimes.dat", both in the working directory.
//
// It never disturbs the instrument: it runs from the poll pass and from
// the sampling cycle's record hand-off, and everything it does there is a
// bounded amount of work on a link that never waits; at most one line on
// the diagnostics per episode of a broker that is down, refusing or silent.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "platform/clock.h"
#include "platform/mqtt_link.h"
#include "shared/state.h"
#include "shared/write_trouble.h"
#include "sparkplug/broker_target.h"
#include "sparkplug/node_metrics.h"
#include "sparkplug/record_metrics.h"
#include "sparkplug/record_stream.h"
#include "sparkplug/record_times.h"
#include "sparkplug/topic.h"

namespace kvr::sparkplug {

struct NodeSettings {
  BrokerTarget broker;
  std::string group = "KVR";
  std::string node;
  double interval_s = 1.0;  // NDATA, on the instrument's clock
  std::string user;         // empty: none
  std::string password;
  std::string ca_file;  // mqtts: the authority of the broker's certificate; empty: the system's
  bool backfill = true;
};

class EdgeNode {
 public:
  // Seconds of wall time between two attempts to connect.
  static constexpr double kRetry_s = 2.0;
  static constexpr int kKeepalive_s = 30;
  // Records sent and not yet acknowledged, at most.
  static constexpr int kWindowRecords = 20;
  // Records of the backlog and the backfill a second of the instrument's
  // clock, at most: room left on a narrow link for the live records and
  // the node's data.
  static constexpr double kHistoricalRecordsPerSecond = 100.0;
  // Seconds of the instrument's clock the cursor may lag the broker's
  // acknowledgements by (one durable write at most this often).
  static constexpr double kCursorPeriod_s = 1.0;

  // `alarms`: the instrument's, when they are switched on (their state is
  // then among the node's metrics); nullptr otherwise.
  EdgeNode(const State& st, const Alarms* alarms, Clock& clock, HistoryStore& history, MqttLink& link,
           NodeSettings settings, std::filesystem::path workdir, std::ostream& diagnostics);

  // Reads the cursor for the history as loaded (a new well starts a new
  // one) and begins to connect. Once the instrument runs.
  void start();
  // Once per poll pass.
  void poll();
  // The sampling cycle handed the history store record `index`.
  void record_written(uint16_t index);
  // The end of the program: the death published, a goodbye, the cursor
  // and the times written.
  void stop();

 private:
  void connect();
  void on_connected();
  void on_closed(const std::string& why);
  void on_message(const MqttEvent& e);
  void publish_births();
  void publish_data();
  void pump(std::optional<uint16_t> just_written);
  void save_cursor(bool now);
  HistoryRecord read_record(int32_t index, bool historical);
  std::vector<uint8_t> death_payload(uint8_t bd_seq) const;
  std::string node_topic(MessageType type) const;
  uint64_t now_ms() const;
  double wall_s() const;
  void say(const std::string& line);

  const State& st_;
  const Alarms* alarms_;
  Clock& clock_;
  HistoryStore& history_;
  MqttLink& link_;
  NodeSettings settings_;
  std::filesystem::path workdir_;
  std::ostream& diagnostics_;

  std::optional<RecordStream> stream_;
  std::unique_ptr<RecordTimes> times_;
  bool started_ = false;
  bool connecting_ = false;
  bool online_ = false;
  double retry_at_s_ = 0.0;  // wall
  bool in_episode_ = false;
  uint8_t accepted_bd_seq_ = 255;  // the last session's the broker accepted
  uint8_t bd_seq_ = 0;             // this session's
  uint8_t next_bd_seq_ = 0;        // the next connection's
  uint8_t seq_ = 0;
  bool rebirth_due_ = false;
  double last_birth_s_ = -1e9;  // wall
  NodeReadings last_sent_{};
  bool data_due_ = false;
  bool sent_first_data_ = false;
  double next_data_s_ = 0.0;  // instrument clock
  double tokens_ = 0.0;
  double tokens_at_s_ = 0.0;  // instrument clock
  bool cursor_dirty_ = false;
  double cursor_written_s_ = -1e9;  // instrument clock
  double times_flushed_s_ = -1e9;
  bool ignoring_ = false;
  double last_ignored_s_ = 0.0;
  WriteTrouble cursor_trouble_;
};

}  // namespace kvr::sparkplug
