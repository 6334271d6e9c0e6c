// SPDX-License-Identifier: MIT

// Which records the edge node sends next and what the cursor says the
// broker holds: the forward run oldest first, live or historical, within
// the window; the backfill deepest first once the forward run caught up;
// records never written passed over; a lost session sending again from the
// cursor; a record written again lowering the cursor.
#include "sparkplug/record_stream.h"

#include <gtest/gtest.h>

#include <set>

namespace kvr::sparkplug {
namespace {

using Records = std::vector<uint16_t>;

// A history whose written records are the given ones.
struct History {
  std::set<uint16_t> written;
  std::function<bool(uint16_t)> has() const {
    return [this](uint16_t j) { return written.count(j) != 0; };
  }
};

Cursor cursor_at(int32_t acked, int32_t backfill_next) {
  Cursor c;
  c.acked = acked;
  c.backfill_next = backfill_next;
  return c;
}

// Sends batches until the stream gives none, each as the next message id;
// returns the batches.
std::vector<RecordStream::Batch> send_all(RecordStream& s, const History& h, bool backfill, int& mid,
                                          int max_historical = RecordStream::kBatchRecords) {
  std::vector<RecordStream::Batch> sent;
  for (int guard = 0; guard < 10000; ++guard) {
    auto b = s.next(h.has(), backfill, std::nullopt, max_historical);
    if (!b) {
      // A run of empty records passed over gives nothing this time but may
      // have moved on: look once more.
      auto again = s.next(h.has(), backfill, std::nullopt, max_historical);
      if (!again) break;
      b = again;
    }
    s.sent(++mid, *b);
    sent.push_back(*b);
  }
  return sent;
}

Records flat(const std::vector<RecordStream::Batch>& batches) {
  Records r;
  for (const auto& b : batches) r.insert(r.end(), b.records.begin(), b.records.end());
  return r;
}

TEST(RecordStream, TheRecordJustWrittenGoesLiveAndIsAcknowledgedIntoTheCursor) {
  History h;
  RecordStream s(cursor_at(1000, -1), 1000);
  h.written.insert(1001);
  s.written(1001);
  const auto b = s.next(h.has(), false, uint16_t{1001}, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->records, Records{1001});
  EXPECT_FALSE(b->historical);
  s.sent(7, *b);
  EXPECT_EQ(s.records_in_flight(), 1);
  EXPECT_EQ(s.cursor().acked, 1000) << "not before the broker says so";
  EXPECT_FALSE(s.acknowledged(8));
  EXPECT_TRUE(s.acknowledged(7));
  EXPECT_EQ(s.cursor().acked, 1001);
  EXPECT_EQ(s.records_in_flight(), 0);
}

TEST(RecordStream, ABacklogGoesOldestFirstInHistoricalBatchesAndTheLiveRecordWaitsItsTurn) {
  History h;
  RecordStream s(cursor_at(1000, -1), 1000);
  for (uint16_t j = 1001; j <= 1025; ++j) {
    h.written.insert(j);
    s.written(j);
  }
  // The newest was just written, but older ones wait before it.
  auto b = s.next(h.has(), false, uint16_t{1025}, RecordStream::kBatchRecords);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->historical);
  EXPECT_EQ(b->records.front(), 1001);
  EXPECT_EQ(b->records.size(), static_cast<size_t>(RecordStream::kBatchRecords));
  s.sent(1, *b);
  int mid = 1;
  const auto rest = send_all(s, h, false, mid);
  Records all = b->records;
  for (uint16_t j : flat(rest)) all.push_back(j);
  Records want;
  for (uint16_t j = 1001; j <= 1025; ++j) want.push_back(j);
  EXPECT_EQ(all, want);
  // No rate left: nothing historical goes.
  RecordStream t(cursor_at(1000, -1), 1000);
  t.written(1001);
  EXPECT_FALSE(t.next(h.has(), false, std::nullopt, 0));
}

TEST(RecordStream, AcknowledgementsOutOfOrderMoveTheCursorOnlyOverAnUnbrokenRun) {
  History h;
  RecordStream s(cursor_at(1000, -1), 1000);
  for (uint16_t j = 1001; j <= 1030; ++j) {
    h.written.insert(j);
    s.written(j);
  }
  int mid = 0;
  const auto batches = send_all(s, h, false, mid);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_TRUE(s.acknowledged(3) == false);
  EXPECT_EQ(s.cursor().acked, 1000);
  EXPECT_TRUE(s.acknowledged(1));
  EXPECT_EQ(s.cursor().acked, 1010);
  EXPECT_TRUE(s.acknowledged(2));
  EXPECT_EQ(s.cursor().acked, 1030);
}

TEST(RecordStream, ALostSessionSendsAgainFromTheCursorAndTheInFlightOnesAreTheOnlyRepeats) {
  History h;
  RecordStream s(cursor_at(1000, -1), 1000);
  for (uint16_t j = 1001; j <= 1030; ++j) {
    h.written.insert(j);
    s.written(j);
  }
  int mid = 0;
  send_all(s, h, false, mid);
  s.acknowledged(1);  // 1001–1010 acknowledged, 1011–1030 in flight
  s.restart();
  EXPECT_EQ(s.records_in_flight(), 0);
  const Records again = flat(send_all(s, h, false, mid));
  Records want;
  for (uint16_t j = 1011; j <= 1030; ++j) want.push_back(j);
  EXPECT_EQ(again, want);
  // Acknowledgements of the lost session's messages move nothing.
  EXPECT_FALSE(s.acknowledged(2));
  EXPECT_EQ(s.cursor().acked, 1010);
}

TEST(RecordStream, RecordsNeverWrittenArePassedOverAndSettledInTurn) {
  History h;
  h.written = {1001, 1500, 3000};
  RecordStream s(cursor_at(1000, -1), 1000);
  s.written(1001);
  s.written(1500);
  s.written(3000);
  int mid = 0;
  const auto batches = send_all(s, h, false, mid);
  EXPECT_EQ(flat(batches), (Records{1001, 1500, 3000}));
  for (int m = 1; m <= mid; ++m) s.acknowledged(m);
  EXPECT_EQ(s.cursor().acked, 3000);
}

TEST(RecordStream, TheBackfillGoesDeepestFirstOnlyAfterTheForwardRunAndOnlyWhenAskedFor) {
  History h;
  for (uint16_t j = 1; j <= 30; ++j) h.written.insert(j);
  RecordStream s(cursor_at(30, 30), 30);  // the node's first run on a well 3 m deep
  for (uint16_t j = 31; j <= 33; ++j) {
    h.written.insert(j);
    s.written(j);
  }
  int mid = 0;
  EXPECT_EQ(flat(send_all(s, h, false, mid)), (Records{31, 32, 33})) << "no backfill when it is off";
  const Records backfill = flat(send_all(s, h, true, mid));
  Records want;
  for (uint16_t j = 30; j >= 1; --j) want.push_back(j);
  EXPECT_EQ(backfill, want);
  for (int m = 1; m <= mid; ++m) s.acknowledged(m);
  EXPECT_EQ(s.cursor().acked, 33);
  EXPECT_EQ(s.cursor().backfill_next, -1) << "record 0 was never written: nothing is left";
}

TEST(RecordStream, ARecordWrittenAgainLowersTheCursorAndEverythingAfterItGoesAgain) {
  History h;
  RecordStream s(cursor_at(1000, 900), 1000);
  for (uint16_t j = 1001; j <= 1010; ++j) {
    h.written.insert(j);
    s.written(j);
  }
  int mid = 0;
  send_all(s, h, false, mid);
  s.acknowledged(1);
  ASSERT_EQ(s.cursor().acked, 1010);
  EXPECT_FALSE(s.take_cursor_lowered());
  // The hole depth entered back at 100.5 m: record 1006 is made anew.
  s.written(1006);
  EXPECT_TRUE(s.take_cursor_lowered());
  EXPECT_FALSE(s.take_cursor_lowered());
  EXPECT_EQ(s.cursor().acked, 1005);
  EXPECT_EQ(s.cursor().backfill_next, 900);
  const auto b = s.next(h.has(), false, uint16_t{1006}, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->records, Records{1006});
  EXPECT_FALSE(b->historical);
}

TEST(RecordStream, ACursorAheadOfTheHoleDepthAtStartIsTakenBackToIt) {
  // CMOS a little behind the history after a power cut: 1001–1003 were
  // acknowledged, the depth restarts in 1001.
  const RecordStream s(cursor_at(1003, 1003), 1001);
  EXPECT_EQ(s.cursor().acked, 1001);
  EXPECT_EQ(s.cursor().backfill_next, 1001);
}

}  // namespace
}  // namespace kvr::sparkplug
