// SPDX-License-Identifier: MIT

// What the tools beside the instrument read and write. Only a regular file
// is read, and only up to a bound: a directory, a device or a FIFO named
// as an input is refused at once, in one line that says what it is, never
// read without end or waited on. No output goes over the tool's input or
// over one of the instrument's files, however it is named (the same path
// spelled otherwise, a hard link, a symbolic link), nor into a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/run_kvr.h"
#include "support/tool_fixture.h"

namespace kvr::test {
namespace {

const std::string kPrn = program_path("kvr-prn");
const std::string kExport = program_path("kvr-export");

struct Case {
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string err;  // the whole of standard error, after "PROGRAM: "
};

std::string name_of(const std::string& program) { return program.substr(program.rfind('/') + 1); }

void run_cases(const TempDir& dir, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string line = name_of(c.program);
    for (const auto& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    // Well within the time out: a tool that waits on its input ends by
    // the kill (status 137).
    const RunResult r = run_program(dir.path(), c.program, c.args, 20);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, name_of(c.program) + ": " + c.err + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(ToolFiles, OnlyARegularFileIsReadAndNothingIsWaitedOn) {
  TempDir dir;
  std::filesystem::create_directory(dir / "pages");
  ASSERT_EQ(::mkfifo((dir / "fifo.prn").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "fifo-well");
  write_bytes(dir / "fifo-well" / "cmos.bin", std::vector<uint8_t>(128, 0));
  ASSERT_EQ(::mkfifo((dir / "fifo-well" / kHistoryFileName).c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "fifo-cmos");
  write_bytes(dir / "fifo-cmos" / kHistoryFileName, written_history(30));
  ASSERT_EQ(::mkfifo((dir / "fifo-cmos" / "cmos.bin").c_str(), 0644), 0);

  run_cases(dir, {
                     {kPrn, {"pages", "-o", "x.pdf"}, 1, "cannot read pages: not a regular file (a directory)"},
                     {kPrn, {"/dev/zero", "-o", "x.pdf"}, 1, "cannot read /dev/zero: not a regular file (a device)"},
                     {kPrn, {"fifo.prn", "-o", "x.pdf"}, 1, "cannot read fifo.prn: not a regular file (a FIFO)"},
                     {kExport,
                      {"--workdir", "fifo-well", "--depth", "1"},
                      1,
                      "cannot read fifo-well/hsdata.dat: not a regular file (a FIFO)"},
                     {kExport,
                      {"--workdir", "fifo-cmos"},
                      1,
                      "cannot read the stored hole depth from fifo-cmos/cmos.bin: not a regular file (a FIFO); "
                      "give the depth with --depth M"},
                 });
  EXPECT_FALSE(std::filesystem::exists(dir / "x.pdf")) << "nothing written for an input not read";
}

// A stream is read up to 128 MiB and what that prints is shown, with the
// exit status of a stream not shown whole; the export reads no more of a
// history file than the depth asks for, whatever its size.
TEST(ToolFiles, AnInputIsReadOnlyUpToItsBound) {
  TempDir dir;
  {
    write_bytes(dir / "huge.prn", one_page_stream());
    std::filesystem::resize_file(dir / "huge.prn", (size_t{128} << 20) + 1);
    const RunResult r = run_program(dir.path(), kPrn, {"huge.prn", "-o", "huge.pdf"}, 120);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err,
              "kvr-prn: huge.prn: 1 page\n"
              "kvr-prn: huge.prn: larger than 128 MiB; what its first 128 MiB print is shown\n");
    const auto pdf = read_bytes(dir / "huge.pdf");
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
  }
  {
    std::filesystem::create_directory(dir / "well");
    write_bytes(dir / "well" / kHistoryFileName, written_history(30));
    std::filesystem::resize_file(dir / "well" / kHistoryFileName, uint64_t{64} << 30);  // sparse: 64 GiB
    const RunResult r = run_program(dir.path(), kExport, {"--workdir", "well", "--depth", "2", "--format", "csv"}, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n2.0,20.0000,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("may be damaged"), std::string::npos) << r.err;
  }
}

TEST(ToolFiles, NoOutputGoesOverTheInputOrAnInstrumentFile) {
  TempDir dir;
  std::filesystem::create_directories(dir / "well");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directories(dir / "pages");
  const auto stream = one_page_stream();
  const auto history = written_history(30);
  write_bytes(dir / "well" / "printer.prn", stream);
  write_bytes(dir / "well" / kHistoryFileName, history);
  write_bytes(dir / "pages" / "page-001.png", stream);
  std::filesystem::create_hard_link(dir / "well" / "printer.prn", dir / "same-hard.pdf");
  std::filesystem::create_symlink("well/printer.prn", dir / "same-symbolic.pdf");
  std::filesystem::create_hard_link(dir / "well" / kHistoryFileName, dir / "history-hard.pdf");
  std::filesystem::create_symlink("well/" + std::string(kHistoryFileName), dir / "history-symbolic.las");
  ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0644), 0);

  const std::string input = "will not write over the input file ";
  const std::string own = "will not write over the instrument's file well/hsdata.dat";
  run_cases(
      dir,
      {
          {kPrn, {"well/printer.prn", "-o", "well/printer.prn"}, 2, input + "well/printer.prn"},
          {kPrn, {"well/printer.prn", "-o", "./well/../well/printer.prn"}, 2, input + "./well/../well/printer.prn"},
          {kPrn, {"well/printer.prn", "-o", "same-hard.pdf"}, 2, input + "same-hard.pdf"},
          {kPrn, {"well/printer.prn", "-o", "same-symbolic.pdf"}, 2, input + "same-symbolic.pdf"},
          {kPrn, {"pages/page-001.png", "--png", "pages"}, 2, input + "pages/page-001.png"},
          {kPrn, {"well/printer.prn", "-o", "history-hard.pdf"}, 2, own},
          {kPrn, {"well/printer.prn", "-o", "well/hsdata.dat"}, 2, own},
          {kPrn,
           {"well/printer.prn", "-o", "elsewhere/system.dat"},
           2,
           "will not write elsewhere/system.dat: system.dat is the name of one of the instrument's files"},
          {kPrn, {"well/printer.prn", "-o", "fifo.pdf"}, 2, "will not write fifo.pdf: not a regular file (a FIFO)"},
          {kExport, {"--workdir", "well", "--depth", "1", "-o", "history-hard.pdf"}, 2, own},
          {kExport, {"--workdir", "well", "--depth", "1", "-o", "history-symbolic.las"}, 2, own},
          {kExport,
           {"--workdir", "well", "--depth", "1", "-o", "fifo.pdf"},
           2,
           "will not write fifo.pdf: not a regular file (a FIFO)"},
          {kExport,
           {"--workdir", "well", "--depth", "1", "-o", "pages"},
           2,
           "will not write pages: not a regular file (a directory)"},
      });
  EXPECT_EQ(read_bytes(dir / "well" / "printer.prn"), stream);
  EXPECT_EQ(read_bytes(dir / "well" / kHistoryFileName), history);
  EXPECT_EQ(read_bytes(dir / "pages" / "page-001.png"), stream);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere" / "system.dat"));
  struct stat info {};
  ASSERT_EQ(::lstat((dir / "fifo.pdf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left as it was";
  ASSERT_EQ(::lstat((dir / "history-symbolic.las").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  // Written where it may be: a new file beside the input.
  const RunResult r = run_program(dir.path(), kPrn, {"well/printer.prn", "-o", "well/report.pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(read_bytes(dir / "well" / "report.pdf").size(), 500u);
}

}  // namespace
}  // namespace kvr::test
