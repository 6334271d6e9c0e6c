// SPDX-License-Identifier: MIT

#include "sparkplug/record_stream.h"

#include <algorithm>

namespace kvr::sparkplug {

// Chooses the record indices to send next and moves the cursor as acknowledgements come in. next()
// builds a batch and sets its run of indices aside, sent() queues that run under its message id
// and advances the send position, and acknowledged() settles runs from the front of the queue. The
// cursor thus trails the send positions, and restart() or a rewritten record takes sending back to
// it. Forward records go before the backfill, and both share the one queue.
RecordStream::RecordStream(const Cursor& cursor, int32_t newest) : cursor_(cursor), newest_(newest) {
  // A restart may find the hole depth behind what was acknowledged (its
  // CMOS copy lags the history by up to a second): the records beyond it
  // are made again, and sent again, as the depth passes them.
  cursor_.acked = std::min(cursor_.acked, newest_);
  cursor_.backfill_next = std::min(cursor_.backfill_next, cursor_.acked);
  next_forward_ = cursor_.acked + 1;
  next_backfill_ = cursor_.backfill_next;
}

void RecordStream::written(uint16_t index) {
  const int32_t j = index;
  if (j > newest_) {
    newest_ = j;
    return;
  }
  // Written again: it, and everything after it, goes out again.
  const Cursor before = cursor_;
  newest_ = j;
  // With acked at 500, a rewrite of 450 gives 449, and the forward run starts again at 450.
  cursor_.acked = std::min(cursor_.acked, j - 1);
  cursor_.backfill_next = std::min(cursor_.backfill_next, cursor_.acked);
  // An acknowledgement of a flight dropped here no longer finds it, so it cannot lift the cursor
  // back over the rewritten record.
  in_flight_.clear();
  records_in_flight_ = 0;
  unsent_.reset();
  next_forward_ = cursor_.acked + 1;
  next_backfill_ = cursor_.backfill_next;
  if (!(cursor_ == before)) cursor_lowered_ = true;
}

void RecordStream::restart() {
  in_flight_.clear();
  records_in_flight_ = 0;
  unsent_.reset();
  next_forward_ = cursor_.acked + 1;
  next_backfill_ = cursor_.backfill_next;
}

std::optional<RecordStream::Batch> RecordStream::next(const std::function<bool(uint16_t)>& has_record, bool backfill,
                                                      std::optional<uint16_t> just_written, int max_historical) {
  // Send positions advance in sent(), so a batch that was never confirmed there is simply offered
  // again.
  unsent_.reset();
  if (next_forward_ <= newest_) return next_forward(has_record, just_written, max_historical);
  if (backfill && next_backfill_ >= 0) return next_backfill(has_record, max_historical);
  return std::nullopt;
}

std::optional<RecordStream::Batch> RecordStream::next_forward(const std::function<bool(uint16_t)>& has_record,
                                                              std::optional<uint16_t> just_written,
                                                              int max_historical) {
  Batch batch;
  Flight flight;
  flight.low = next_forward_;
  // A record just written with a backlog before it waits its turn and goes out as historical. The
  // live record is not held to max_historical.
  if (just_written && *just_written == next_forward_ && next_forward_ == newest_) {
    batch.records.push_back(*just_written);
    batch.historical = false;
    flight.high = next_forward_;
  } else {
    const int limit = std::min(max_historical, kBatchRecords);
    if (limit <= 0) return std::nullopt;
    const int32_t scan_end = std::min(newest_, next_forward_ + kScanLimit - 1);
    int32_t i = next_forward_;
    for (; i <= scan_end && static_cast<int>(batch.records.size()) < limit; ++i)
      if (has_record(static_cast<uint16_t>(i))) batch.records.push_back(static_cast<uint16_t>(i));
    // The run includes the empty records skipped: from 100, with 103 empty and a limit of 10, it
    // ends at 110.
    flight.high = i - 1;
  }
  flight.records = static_cast<int>(batch.records.size());
  if (batch.records.empty()) {
    // Only records never written: passed over, settled in turn.
    flight.acked = true;
    in_flight_.push_back(flight);
    next_forward_ = flight.high + 1;
    // Moves the cursor only if no unacknowledged flight stands before this one.
    settle();
    return std::nullopt;
  }
  unsent_ = flight;
  return batch;
}

std::optional<RecordStream::Batch> RecordStream::next_backfill(const std::function<bool(uint16_t)>& has_record,
                                                               int max_historical) {
  const int limit = std::min(max_historical, kBatchRecords);
  if (limit <= 0) return std::nullopt;
  Batch batch;
  Flight flight;
  flight.backfill = true;
  flight.high = next_backfill_;
  const int32_t scan_end = std::max(0, next_backfill_ - kScanLimit + 1);
  int32_t i = next_backfill_;
  for (; i >= scan_end && static_cast<int>(batch.records.size()) < limit; --i)
    if (has_record(static_cast<uint16_t>(i))) batch.records.push_back(static_cast<uint16_t>(i));
  // Ten written records from 25 down give low 16, and the next batch starts at 15. A run that
  // reaches 0 leaves the position at -1, which ends the backfill in next().
  flight.low = i + 1;
  flight.records = static_cast<int>(batch.records.size());
  if (batch.records.empty()) {
    flight.acked = true;
    in_flight_.push_back(flight);
    next_backfill_ = flight.low - 1;
    settle();
    return std::nullopt;
  }
  unsent_ = flight;
  return batch;
}

void RecordStream::sent(int message_id, const Batch& batch) {
  // written() and restart() clear the run set aside, so a batch built before them is not queued.
  if (!unsent_ || unsent_->records != static_cast<int>(batch.records.size())) return;
  Flight flight = *unsent_;
  unsent_.reset();
  flight.message_id = message_id;
  in_flight_.push_back(flight);
  records_in_flight_ += flight.records;
  if (flight.backfill) {
    next_backfill_ = flight.low - 1;
  } else {
    next_forward_ = flight.high + 1;
  }
}

bool RecordStream::acknowledged(int message_id) {
  for (Flight& f : in_flight_) {
    // Skipping settled flights keeps a repeated acknowledgement from lowering the count twice.
    if (f.message_id != message_id || f.acked) continue;
    f.acked = true;
    records_in_flight_ -= f.records;
    return settle();
  }
  return false;
}

bool RecordStream::settle() {
  bool moved = false;
  // With 100 to 109 and 110 to 119 in flight, an acknowledgement of the second alone leaves acked
  // at 99; that of the first then takes it to 119.
  while (!in_flight_.empty() && in_flight_.front().acked) {
    const Flight& f = in_flight_.front();
    if (f.backfill) {
      cursor_.backfill_next = std::min(cursor_.backfill_next, f.low - 1);
    } else {
      cursor_.acked = std::max(cursor_.acked, f.high);
    }
    moved = true;
    in_flight_.pop_front();
  }
  return moved;
}

bool RecordStream::take_cursor_lowered() {
  const bool lowered = cursor_lowered_;
  cursor_lowered_ = false;
  return lowered;
}

}  // namespace kvr::sparkplug
