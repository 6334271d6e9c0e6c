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
  waiting_.push_back(byte);
  write_waiting();
}

uint8_t SpoolPrinter::read_status() {
  if (waiting_.empty() && file_.is_open()) return printer_status::kReady;
  return write_waiting() ? printer_status::kReady : printer_status::kNone;
}

void SpoolPrinter::end_of_job() {
  if (!write_waiting()) return;
  if (!file_.sync_data()) return trouble_.failed("cannot flush to disk: " + file_.error_text());
  // The open may have made the file: its directory entry is flushed once,
  // so that a power cut cannot take the file with its reports away.
  if (!directory_flushed_) directory_flushed_ = sync_parent_directory(path_);
}

}  // namespace kvr
