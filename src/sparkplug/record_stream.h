// SPDX-License-Identifier: MIT

// Which history records the edge node sends next, and how far the broker
// has acknowledged them: the store-and-forward of the history, with the
// records themselves read back from the history store when they go out
// (nothing here holds a record).
//
// Two runs of records are forwarded:
//  * the records made since the node first ran on the well, in the order
//    of their index, oldest first: every record up to the cursor's `acked`
//    is acknowledged, and after a lost connection, a broker outage or a
//    restart sending goes on from there. A record sent the moment it is
//    written is live; one sent later, from this backlog, is historical.
//  * once those have caught up, the well as it was before the node first
//    ran on it (the backfill), deepest first, down from the cursor's
//    `backfill_next`: the newest of the old records are the office's most
//    wanted, and what it holds is one unbroken stretch that grows upwards.
// Records never written (six zeros) are skipped, never sent.
//
// A record written again at an index already sent (a hole depth entered
// by hand above the deepest record, or records re-made after a restart
// from a CMOS depth a little behind the history) lowers the cursor below
// it, so that it and everything after it is sent again; the cursor is then
// due at once, since it must never claim what the broker has not got.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "sparkplug/cursor_file.h"

namespace kvr::sparkplug {

class RecordStream {
 public:
  // Records one payload carries at most.
  static constexpr int kBatchRecords = 10;
  // Record indices looked at for one batch at most, so that a long run of
  // records never written costs a pass little.
  static constexpr int kScanLimit = 1024;

  struct Batch {
    std::vector<uint16_t> records;  // in the order sent
    bool historical = true;
  };

  // `newest`: the index of the record the hole depth stands in (-1 while
  // it is above the surface). A cursor ahead of it is taken back to it.
  RecordStream(const Cursor& cursor, int32_t newest);

  // Record `index` was handed to the history store.
  void written(uint16_t index);
  // A new session: what was in flight is lost, and sending goes on from
  // what the broker acknowledged.
  void restart();

  // The next batch: the record just written alone and live when it is next
  // in line (`just_written`), else up to `max_historical` records of the
  // backlog or, with `backfill`, of the backfill. `has_record` tells a
  // written record from an empty one. nullopt when nothing is to be sent
  // within the limits.
  std::optional<Batch> next(const std::function<bool(uint16_t)>& has_record, bool backfill,
                            std::optional<uint16_t> just_written, int max_historical);
  // The batch went out as QoS 1 message `message_id`.
  void sent(int message_id, const Batch& batch);
  // The broker acknowledged a message. True when the cursor moved.
  bool acknowledged(int message_id);

  const Cursor& cursor() const { return cursor_; }
  int records_in_flight() const { return records_in_flight_; }
  // Set when a record written again lowered the cursor; cleared by taking.
  bool take_cursor_lowered();

 private:
  // A run of indices sent as one message (or, without one, a run of empty
  // records passed over, settled as soon as everything before it is).
  struct Flight {
    int message_id = 0;
    bool acked = false;
    bool backfill = false;
    int32_t low = 0;  // the indices the run covers, empty ones included
    int32_t high = 0;
    int records = 0;
  };

  std::optional<Batch> next_forward(const std::function<bool(uint16_t)>& has_record,
                                    std::optional<uint16_t> just_written, int max_historical);
  std::optional<Batch> next_backfill(const std::function<bool(uint16_t)>& has_record, int max_historical);
  bool settle();

  Cursor cursor_;
  int32_t newest_;
  int32_t next_forward_;   // the next index of the forward run to look at
  int32_t next_backfill_;  // the next index of the backfill to look at (going down)
  std::deque<Flight> in_flight_;
  int records_in_flight_ = 0;
  // A flight whose message has not been handed out yet (next() made it,
  // sent() gives it its message id).
  std::optional<Flight> unsent_;
  bool cursor_lowered_ = false;
};

}  // namespace kvr::sparkplug
