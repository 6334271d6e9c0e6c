// SPDX-License-Identifier: MIT

// Faults of the disk under the platform's file access, for tests and
// automation scripts: a disk that refuses writes, one that is full, one
// that turned read-only, and a power cut that loses what was not yet
// durable. Nothing of the instrument asks for them; they act beneath every
// file it keeps (history, step journal, CMOS bytes, settings, spool,
// backup, upgrade), so its own code is what the faults test.
//
// They are the fault layer's: a wrapper around the file system
// (file_system.h) that forwards every call that changes a disk to the file
// system beneath, the real backend, and acts around it. It is there only
// once it has been put in place; the calls below act through it, and
// without it the files go straight to the real backend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kvr {

// Puts the fault layer around the installed file system, for every file
// call from now on (files already open included); once is enough. The
// kvr program does so before it opens its first file when its script
// holds a disk command.
void use_fault_layer();

// --- Disk faults -------------------------------------------------------
//
// By file name (without directory; the fault holds for the file's side
// file "NAME.new" too) or "*" for every file:
//   kFail      every write and flush fails with an input/output error;
//   kFull      a write fails with "no space left" where it would take the
//              file beyond its present size (what fits is written); writes
//              inside the file, flushes and renames go on, as on a full
//              disk, where the blocks a file holds stay its own;
//   kReadOnly  opening for writing, every write and flush, renaming and
//              removing fail with "read-only file system".
// Files already open are affected too. kNone takes the fault of that name
// away; for "*" it takes every fault away. A name's own setting wins over
// "*".
enum class DiskFault { kNone, kFail, kFull, kReadOnly };
void set_disk_fault(const std::string& file_name, DiskFault fault);
// A failing disk (kFail) for one file name while `refused`, no fault of
// that name after.
void refuse_writes(const std::string& file_name, bool refused);

// --- Power loss --------------------------------------------------------
//
// While durability is tracked, the fault layer keeps for every file it
// changes what has been made durable — the bytes and size since the last
// flush of the file (fdatasync; its permissions, owner and capabilities
// only by fsync), and the
// directory entries created, renamed over or removed since the last flush
// of their directory — so that a power cut can be played out faithfully:
// every change not yet durable is taken back (as the next start after a
// real cut may find it) or torn, seeded. Tracking costs a read before each
// write; without it the layer only looks each file's name up among the
// disk faults.
//
// Each change (a write, a flush, the flush of a directory, the creation,
// emptying, renaming or removal of a file, a change of permissions, owner
// or capabilities) is
// counted. A cut "at" change N happens after a write's bytes went out
// (they may then be torn) and before any other change takes effect.
void start_tracking_durability();
bool tracking_durability();

// From now on every change is written to `log`, one line each:
//   N write PATH OFFSET LENGTH HEX      (HEX: the bytes, up to 256; longer: crc32=XXXXXXXX)
//   N sync PATH | N fsync PATH | N dirsync DIR
//   N create PATH | N truncate PATH | N chmod PATH MODE (octal)
//   N chown PATH OWNER GROUP | N xattr PATH NAME
//   N rename FROM TO | N remove PATH
// and at a cut "cut N". Paths are absolute. Starts tracking. False when
// the log cannot be written.
bool log_file_changes(const std::filesystem::path& log);

// The power goes at the `changes`-th change from now (1: the next one;
// 0: at once), `seed` choosing what becomes of what was not durable.
// Starts tracking.
void arm_power_cut(uint64_t changes, uint64_t seed);

// What runs at a cut before the files are put back, with every change it
// makes durable kept: the world outside the instrument's computer (the
// rig) saving itself.
void on_power_cut(std::function<void()> hook);

// The cut itself: one line on stderr (the change, what was put back), the
// hook, the files put back to a state a real cut may leave, and the end of
// the program (status 0, nothing more written), as the script's `end`.
[[noreturn]] void cut_power_now(uint64_t seed);

// For tests of the layer: the files put back as at a cut, without ending
// the program; tracking stops. The one-line account of what was put back.
std::string put_back_what_was_not_durable(uint64_t seed);

// Stops tracking and leaves every file as it stands (the page cache kept,
// as the script's `end`); the layer's own links to replaced files go.
void stop_tracking_durability();

}  // namespace kvr
