// SPDX-License-Identifier: MIT

// The conventions every program of the instrument follows, over all five
// (kvr, kvr-prn, kvr-export, kvr-wits-listen, kvr-fleet-listen), run as a
// user runs them:
// --help on standard output with the exit statuses, --version, an unknown
// option named as unknown and a missing value as missing, "-o -" for
// standard output, the system's reason whenever a file cannot be read or
// written, and messages on standard error, each line under the program's
// name, with the data alone on standard output.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "support/run_kvr.h"
#include "support/tool_fixture.h"

namespace kvr::test {
namespace {

// A WITS feed on the loopback interface that sends one packet to the first
// client and closes the connection.
class OnePacketFeed {
 public:
  // Binds, listens and learns its port before the thread starts, so address() is valid as soon as
  // the object exists, and a client may connect before accept is reached because the kernel queues
  // it. If a step fails, port_ stays 0 and no thread is started.
  OnePacketFeed() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is still 0, which lets the kernel pick a free one; getsockname then
    // writes the chosen port back into the same structure.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    // The descriptor is captured by value, so the thread does not touch the object's members.
    server_ = std::thread([fd = fd_] {
      const int client = ::accept(fd, nullptr, nullptr);
      // This is the way out when no client ever came: the destructor's shutdown makes accept fail.
      if (client < 0) return;
      // Each line starts with two digits for the record and two for the item, so 0108 and 0110 are
      // items 08 and 10 of record 01. The kvr-wits-listen case expects just that: "packet 1:
      // record 01, 2 items".
      const std::string packet = "&&\r\n0108 1500.00\r\n0110 1500.00\r\n!!\r\n";
      // MSG_NOSIGNAL turns a client that has already gone into a failed send; a SIGPIPE would end
      // the whole test program.
      [[maybe_unused]] const ssize_t sent = ::send(client, packet.data(), packet.size(), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  // The order matters: shutdown wakes a thread still waiting in accept, join waits for it to
  // finish, and only then is the descriptor closed, so its number cannot be reused while the
  // thread still holds it.
  ~OnePacketFeed() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread server_;
};

// One run of a program and what it must give. out_holds is looked at only when out_begins is not
// empty, so a case that expects text on standard output has to fill out_begins.
struct Case {
  std::string convention;
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string out_begins;  // standard output begins so; empty: standard output stays empty
  std::string out_holds;   // and holds this too
  std::string err_holds;   // a line of standard error holds this; empty: standard error stays empty
};

// The newline that ends the text adds no empty line: "a\nb\n" gives two lines. An empty line in
// the middle is kept and would fail the check for the program's name.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Collects the cases first, those common to all programs and then each program's own, and runs
// them one after another in the same folder. Files a case writes, such as x.pdf, are therefore
// still there for the later ones.
TEST(Conventions, EveryProgramFollowsThem) {
  TempDir dir;
  write_bytes(dir / "printer.prn", one_page_stream());
  write_bytes(dir / kHistoryFileName, written_history(30));
  std::filesystem::create_directory(dir / "odd");
  // This history lies in a folder of its own because kvr-export remarks on its size. In the main
  // folder that remark would break the export cases that expect an empty standard error.
  write_bytes(dir / "odd" / kHistoryFileName, written_history(30, 30));
  // The feed serves a single client, so only one case may use its address; a second would find
  // nobody to accept it. It is declared outside the loop to be alive when that case runs.
  OnePacketFeed feed;
  const std::string programs[] = {"kvr", "kvr-prn", "kvr-export", "kvr-wits-listen", "kvr-fleet-listen"};

  std::vector<Case> cases;
  for (const std::string& p : programs) {
    for (const char* help : {"--help", "-h"})
      cases.push_back({"help", p, {help}, 0, "Usage: " + p + " ", "\nExit status: 0 ", ""});
    cases.push_back({"version", p, {"--version"}, 0, p + " " KVR_VERSION, "", ""});
    // The option must be named without its value, hence the cut at seven characters, the length of
    // "--bogus": "--bogus=1" is expected as '--bogus', while "-b" is shorter and stays whole.
    for (const std::vector<std::string>& bogus :
         {std::vector<std::string>{"--bogus"}, {"--bogus", "x"}, {"--bogus=1"}, {"-b"}})
      cases.push_back({"unknown option", p, bogus, 2, "", "", p + ": unknown option '" + bogus[0].substr(0, 7) + "'"});
  }
  // Relative paths are meant from the test's folder. printer.prn is a plain file, so a path that
  // goes through it, such as printer.prn/x, brings "Not a directory", while one through the absent
  // folder nowhere brings "No such file or directory".
  const std::vector<Case> own = {
      {"missing value", "kvr", {"--display"}, 2, "", "", "kvr: option --display needs a value"},
      {"missing value", "kvr-prn", {"printer.prn", "-o"}, 2, "", "", "kvr-prn: option -o needs a value"},
      {"missing value", "kvr-export", {"--format"}, 2, "", "", "kvr-export: option --format needs a value"},
      {"missing value", "kvr-wits-listen", {"--packets"}, 2, "", "", "kvr-wits-listen: option --packets needs a value"},
      {"missing value",
       "kvr-fleet-listen",
       {"mqtt://127.0.0.1", "--group"},
       2,
       "",
       "",
       "kvr-fleet-listen: option --group needs a value"},
      {"a flag takes no value", "kvr", {"--fullscreen=yes"}, 2, "", "", "kvr: option --fullscreen takes no value"},

      {"-o - is standard output",
       "kvr-prn",
       {"printer.prn", "-o", "-"},
       0,
       "%PDF-",
       "",
       "kvr-prn: printer.prn: 1 page"},
      {"-o - is standard output",
       "kvr-export",
       {"--depth", "2", "-o", "-"},
       0,
       "~VERSION",
       "\n      2.0    20.0000 ",
       ""},
      {"-o - is standard output",
       "kvr-export",
       {"--depth", "2", "--format=csv", "--output=-"},
       0,
       "depth_m,",
       "\n2.0,20.0000,",
       ""},

      {"the reason",
       "kvr-prn",
       {"/nonexistent.prn", "-o", "x.pdf"},
       1,
       "",
       "",
       "kvr-prn: cannot read /nonexistent.prn: No such file or directory"},
      {"the reason",
       "kvr-prn",
       {"printer.prn/x", "-o", "x.pdf"},
       1,
       "",
       "",
       "kvr-prn: cannot read printer.prn/x: Not a directory"},
      {"the reason",
       "kvr-prn",
       {"printer.prn", "-o", "nowhere/x.pdf"},
       1,
       "",
       "",
       "kvr-prn: cannot write nowhere/x.pdf: No such file or directory"},
      {"the reason",
       "kvr-prn",
       {"printer.prn", "--png", "printer.prn/pages"},
       1,
       "",
       "",
       "kvr-prn: cannot make the directory printer.prn/pages: Not a directory"},
      {"the reason",
       "kvr-prn",
       {"printer.prn", "-o", "x.pdf", "--font", "nowhere"},
       1,
       "",
       "",
       "kvr-prn: cannot load the font file nowhere: No such file or directory"},
      {"the reason",
       "kvr-export",
       {"--workdir", "nowhere"},
       1,
       "",
       "",
       "kvr-export: cannot read the stored hole depth from nowhere/cmos.bin: No such file or directory"},
      {"the reason",
       "kvr-wits-listen",
       {"127.0.0.1:1"},
       1,
       "",
       "",
       "kvr-wits-listen: cannot connect to 127.0.0.1 port 1: Connection refused"},

      {"the reason",
       "kvr-fleet-listen",
       {"mqtt://127.0.0.1:1", "--password-file", "nowhere"},
       1,
       "",
       "",
       "kvr-fleet-listen: cannot read the password from nowhere: No such file or directory"},
      {"the reason",
       "kvr-fleet-listen",
       {"mqtts://127.0.0.1:1", "--ca", "nowhere"},
       1,
       "",
       "",
       "kvr-fleet-listen: cannot read the certificate authority nowhere: No such file or directory"},
      {"the reason",
       "kvr-fleet-listen",
       {"mqtt://127.0.0.1:1", "--history", "printer.prn/x"},
       1,
       "",
       "",
       "kvr-fleet-listen: cannot open printer.prn/x: Not a directory"},

      {"messages on stderr, data on stdout",
       "kvr",
       {"--display", "vga"},
       2,
       "",
       "",
       "kvr: invalid value 'vga' for --display"},
      {"messages on stderr, data on stdout",
       "kvr-prn",
       {"printer.prn", "-o", "x.pdf"},
       0,
       "",
       "",
       "kvr-prn: printer.prn: 1 page"},
      {"messages on stderr, data on stdout", "kvr-export", {"--depth", "5", "--format", "csv"}, 0, "depth_m,", "", ""},
      {"messages on stderr, data on stdout",
       "kvr-export",
       {"--workdir", "odd", "--depth", "1"},
       0,
       "~VERSION",
       "",
       "kvr-export: odd/hsdata.dat is 720 bytes"},
      {"messages on stderr, data on stdout",
       "kvr-wits-listen",
       {feed.address()},
       0,
       "packet 1: record 01, 2 items\n",
       "  0110  Depth Hole (meas)",
       "kvr-wits-listen: connected to " + feed.address()},
      {"messages on stderr, data on stdout",
       "kvr-fleet-listen",
       {"mqtt://127.0.0.1:1", "--idle", "0.5"},
       0,
       "",
       "",
       "kvr-fleet-listen: mqtt://127.0.0.1:1: Connection refused; trying again every 2 s"},
  };
  cases.insert(cases.end(), own.begin(), own.end());

  for (const Case& c : cases) {
    // The lambda is called on the spot and joins the arguments, so a failure is headed by the
    // command, such as "help: kvr --help".
    SCOPED_TRACE(c.convention + ": " + c.program + [&] {
      std::string a;
      for (const auto& s : c.args) a += " " + s;
      return a;
    }());
    const RunResult r = run_program(dir.path(), program_path(c.program), c.args, 30);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out_begins.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      // substr stops at the end of a shorter output, so too little text shows up as a difference
      // and does not throw. An empty out_holds is found at position 0 and so asks for nothing.
      EXPECT_EQ(r.out.substr(0, c.out_begins.size()), c.out_begins) << r.out.substr(0, 200);
      EXPECT_NE(r.out.find(c.out_holds), std::string::npos) << r.out.substr(0, 400);
    }
    if (c.err_holds.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
      EXPECT_EQ(r.err.back(), '\n') << r.err;
      // Every line is checked, not only the one that holds the expected text. rfind with position
      // 0 looks at the start of the line alone, so a name further along does not count.
      for (const std::string& line : lines_of(r.err))
        EXPECT_EQ(line.rfind(c.program + ": ", 0), 0u) << "a line under the program's name: " << line;
    }
    // A program that took "-" for a file name would leave such a file in its working folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "-")) << "no file named -";
    // The input must come through each run unchanged, also where its name was given as part of an
    // output path, as in "--png printer.prn/pages".
    EXPECT_EQ(read_bytes(dir / "printer.prn"), one_page_stream());
  }
}

}  // namespace
}  // namespace kvr::test
