// SPDX-License-Identifier: MIT

#include "maintenance/software_upgrade.h"

#include <new>

#include "maintenance/program_check.h"
#include "platform/files.h"
#include "shared/gb2312.h"

namespace kvr {
namespace {

// Permissions of a program file when the installed one cannot say.
constexpr uint32_t kProgramPermissions = 0755;

}  // namespace

bool SoftwareUpgrade::command() {
  if (!kit_.ask(10, 100, 20, 100, gb("版本升级"), gb("请插入升级软盘"))) return false;
  Search found;
  while ((found = search()) == Search::kMediumError) {
    if (!kit_.ask(10, 100, 20, 100, gb("软盘错误"), gb("再试一次吗？"))) return false;
  }
  if (found == Search::kNotFound) {
    kit_.ask(10, 100, 20, 100, gb("没找到升级文件"), gb("无法升级！"));
    return false;
  }
  if (!kit_.ask(10, 100, 20, 100, gb("找到升级文件"), gb("现在升级吗？"))) return false;
  update();
  return true;
}

SoftwareUpgrade::Search SoftwareUpgrade::search() {
  st_.ERROR = 0;
  Directory medium = drive_a_.open_directory();
  if (!medium.is_open()) {
    st_.ERROR = medium.device_error() ? 1 : 0;
    return st_.ERROR ? Search::kMediumError : Search::kNotFound;
  }
  File file = medium.open(kUpgradeFileName, File::Open::kRead);
  if (!file.is_open()) {
    if (file.missing() || !file.device_error()) return Search::kNotFound;
    st_.ERROR = 1;
    return Search::kMediumError;
  }
  std::vector<uint8_t> head(kProgramHeadBytes);
  head.resize(file.read_at(0, head.data(), head.size()));
  const auto facts = file.facts();
  if ((head.size() < kProgramHeadBytes || !facts) && file.device_error()) {
    st_.ERROR = 1;
    return Search::kMediumError;
  }
  if (!facts) return Search::kNotFound;
  return is_program(head, facts->bytes) ? Search::kFound : Search::kNotFound;
}

bool SoftwareUpgrade::is_program(std::span<const uint8_t> head, uint64_t file_bytes) {
  const auto own = running_program_file();
  const auto own_head = own ? read_file_prefix(*own, 64) : std::nullopt;
  // A machine that cannot say what it runs takes no new program.
  return own_head && runs_on_this_machine(head, file_bytes, *own_head);
}

void SoftwareUpgrade::update() {
  disptime_(1);
  history_.free_blocks();
  const std::optional<std::vector<uint8_t>> program = loadfile(kUpgradeFileName);
  // What was read is checked again: the medium may have been changed while
  // the operator was asked.
  if (program && is_program(*program, program->size()) && install(*program)) {
    kit_.ask(10, 100, 20, 100, gb("升级完成"), gb("请重新开机"));
  } else {
    kit_.ask(10, 100, 20, 100, gb("升级失败"), gb("请重新开机"));
  }
}

std::optional<std::vector<uint8_t>> SoftwareUpgrade::loadfile(std::string_view name) {
  st_.ERROR = 0;
  File file = drive_a_.open_directory().open(name, File::Open::kRead);
  const auto facts = file.facts();
  std::optional<std::vector<uint8_t>> bytes;
  if (facts) {
    try {
      bytes.emplace(facts->bytes);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
    // A file that reads shorter than its size is no whole program.
    if (file.read_at(0, bytes->data(), bytes->size()) != bytes->size()) bytes.reset();
  }
  if (!bytes && file.device_error()) st_.ERROR = 1;
  return st_.ERROR ? std::nullopt : bytes;
}

std::optional<std::filesystem::path> SoftwareUpgrade::installed_file() const {
  std::optional<std::filesystem::path> target = installed_ ? installed_ : running_program_file();
  if (!target) return std::nullopt;
  // Through a link the file it names is replaced, not the link.
  std::error_code ec;
  std::filesystem::path file = std::filesystem::weakly_canonical(*target, ec);
  if (ec) return std::nullopt;
  return file;
}

void SoftwareUpgrade::remove_leftover() const {
  if (const auto file = installed_file())
    Directory::open(file->parent_path()).remove_side_file(file->filename().string());
}

bool SoftwareUpgrade::install(const std::vector<uint8_t>& program) {
  const std::optional<std::filesystem::path> file = installed_file();
  if (!file) return false;
  const std::string name = file->filename().string();
  Directory dir = Directory::open(file->parent_path());
  File installed = dir.open(name, File::Open::kReadRegular);
  // The new program is its owner's alone until it has the installed
  // file's attributes.
  File side = dir.create_side_file(name, 0700);
  bool ok = side.write_at(0, program.data(), program.size());
  std::vector<std::string> lost;
  if (ok)
    ok = installed.is_open() ? side.take_attributes_of(installed, &lost) : side.set_permissions(kProgramPermissions);
  // Mode, owner and capabilities are made durable with the bytes only by a
  // full flush (fsync): a program installed this way must not come back
  // from a power cut unable to run.
  ok = ok && side.sync_all();
  ok = side.close() && ok && dir.install_side_file(name);
  if (!ok) {
    dir.remove_side_file(name);
    return false;
  }
  dir.sync();
  for (const std::string& what : lost)
    report_unusable_file(*file, "the new program does not keep " + what, "installed without it");
  return true;
}

}  // namespace kvr
