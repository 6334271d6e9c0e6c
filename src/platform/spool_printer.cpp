// SPDX-License-Identifier: MIT

#include "platform/spool_printer.h"

namespace kvr {

SpoolPrinter::SpoolPrinter(std::filesystem::path path, std::ostream& diagnostics)
    : path_(std::move(path)), trouble_("file:" + path_.string(), diagnostics) {
  open();
}

bool SpoolPrinter::open() {
  if (file_.is_open()) return true;
  file_ = File::open(path_, File::Open::kAppend);
  directory_flushed_ = false;
  if (file_.is_open()) return true;
  trouble_.failed("cannot open the file: " + file_.error_text());
  return false;
}

bool SpoolPrinter::write_waiting() {
  if (!open()) return false;
  const size_t written = file_.append(waiting_.data(), waiting_.size());
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(written));
  if (!waiting_.empty()) {
    trouble_.failed("cannot write: " + file_.error_text());
    return false;
  }
  trouble_.worked();
  return true;
}

void SpoolPrinter::take(uint8_t byte) {
  in_job_ = true;
  waiting_.push_back(byte);
  write_waiting();
}

uint8_t SpoolPrinter::read_status() {
  if (waiting_.empty() && file_.is_open()) return printer_status::kReady;
  if (write_waiting()) return printer_status::kReady;
  // A file that cannot take bytes now (a FIFO whose reader lags) is a busy
  // printer. A disk that refuses the file in the middle of a report or
  // dump (full, read-only, failing) would hold the instrument in the
  // printer's busy wait for as long as it lasts: the rest of the job is
  // kept with what waits, and the printer reads as not ready once the job
  // is over.
  return in_job_ && file_.device_error() ? printer_status::kReady : printer_status::kNone;
}

void SpoolPrinter::end_of_job() {
  in_job_ = false;
  if (!write_waiting()) return;
  if (!file_.sync_data()) return trouble_.failed("cannot flush to disk: " + file_.error_text());
  // The open may have made the file: its directory entry is flushed once,
  // so that a power cut cannot take the file with its reports away.
  if (!directory_flushed_) directory_flushed_ = sync_parent_directory(path_);
}

}  // namespace kvr
