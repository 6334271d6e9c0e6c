// SPDX-License-Identifier: MIT

#include "support/sparkplug/broker.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/run_kvr.h"
#include "support/socket_client.h"

namespace kvr::test {
namespace {

// Runs mosquitto and its command-line clients as child processes and turns what they print into
// JSON. The broker's constructor lays out its files and brings the process up; a Capture or
// publish then takes its connection arguments from that broker, and captured lines go through the
// Python decoder. The broker must be listening before a Capture is built, since the Capture proves
// its subscription by publishing through it. A helper program that exits non-zero ends in a
// std::runtime_error carrying its error output.
const char* const kMosquitto = "/usr/sbin/mosquitto";
const char* const kSub = "/usr/bin/mosquitto_sub";
const char* const kPub = "/usr/bin/mosquitto_pub";
const char* const kPython = "/usr/bin/python3";
const std::string kDecoder = std::string(KVR_SOURCE_DIR) + "/tests/sparkplug/spb_decode.py";

void run_or_throw(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args) {
  const RunResult r = run_program(dir, program, args, 60.0);
  if (r.status != 0) throw std::runtime_error(program + " failed: " + r.err);
}

std::string slurp(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

MosquittoBroker::MosquittoBroker(const std::filesystem::path& dir, Setup setup) : dir_(dir), setup_(setup) {
  std::filesystem::create_directories(dir_);
  config_ = dir_ / "mosquitto.conf";
  if (setup_.tls) {
    // Done once, outside the retries, since neither certificates nor passwords depend on the port.
    make_certificates();
    run_or_throw(dir_, "/usr/bin/mosquitto_passwd", {"-b", "-c", "passwords", kUser, kPassword});
  }
  // A free port may be taken by another test between the look and the
  // broker's start: then another one.
  for (int attempt = 0;; ++attempt) {
    port_ = free_loopback_port();
    write_config();
    try {
      start();
      return;
    } catch (const std::runtime_error&) {
      // A failed start() leaves the child in broker_, and start() returns at once while broker_ is
      // set, so the next attempt needs it cleared.
      broker_.reset();
      // Attempts 0, 1 and 2 are made; the third failure goes to the caller.
      if (attempt == 2) throw;
    }
  }
}

// Written anew for each attempt, because the listener line names the port. A later stop() and
// start() reuse the file as it stands, which keeps the port and the persistence directory the
// same.
void MosquittoBroker::write_config() const {
  std::ofstream conf(config_);
  conf << "listener " << port_ << " 127.0.0.1\n";
  // Run as root, the broker would take another account and lose its
  // files here.
  if (geteuid() == 0) conf << "user root\n";
  conf << "log_dest file " << (dir_ / "mosquitto.log").string() << "\n";
  conf << "log_type error\nlog_type warning\nlog_type notice\n";
  if (setup_.persistent) {
    conf << "persistence true\npersistence_location " << dir_.string() << "/\n";
  } else {
    conf << "persistence false\n";
  }
  if (setup_.tls) {
    conf << "allow_anonymous false\npassword_file " << (dir_ / "passwords").string() << "\n";
    conf << "cafile " << ca_.string() << "\ncertfile " << (dir_ / "server.pem").string() << "\nkeyfile "
         << (dir_ / "server.key").string() << "\n";
  } else {
    conf << "allow_anonymous true\n";
  }
}

MosquittoBroker::~MosquittoBroker() { stop(); }

// Makes a self-signed authority, then a key and signing request for the server, then the server
// certificate signed by that authority. Clients are given only ca.pem, through ca_.
void MosquittoBroker::make_certificates() {
  ca_ = dir_ / "ca.pem";
  const std::string openssl = "/usr/bin/openssl";
  run_or_throw(dir_, openssl,
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                "-subj", "/CN=KVR test authority", "-keyout", "ca.key", "-out", "ca.pem"});
  run_or_throw(dir_, openssl,
               {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=localhost",
                "-keyout", "server.key", "-out", "server.csr"});
  {
    // The name goes in through an extension file at signing time, and TLS clients match the host
    // against it, which is why url() and client_arguments() say localhost under TLS and not
    // 127.0.0.1. The inner scope closes the file before openssl reads it.
    std::ofstream ext(dir_ / "server.ext");
    ext << "subjectAltName = DNS:localhost\n";
  }
  run_or_throw(dir_, openssl,
               {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days",
                "2", "-extfile", "server.ext", "-out", "server.pem"});
}

void MosquittoBroker::start() {
  if (broker_) return;
  broker_ =
      std::make_unique<ChildProcess>(dir_, kMosquitto, std::vector<std::string>{"-c", config_.string()}, "mosquitto");
  // Listening once a connection is taken.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    // A broker that has already exited, for instance because its port was taken, ends the wait at
    // once instead of using up the ten seconds.
    if (!broker_->running()) break;
    // Patience 0 makes this a single connection attempt per pass, closed again at the end of the
    // pass.
    SocketClient probe(port_, 0.0);
    // The second running() check matters: the connection may have been taken by another process
    // holding the port while this broker was exiting.
    if (probe.connected() && broker_->running()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("mosquitto did not start: " + broker_->err() + slurp(dir_ / "mosquitto.log"));
}

void MosquittoBroker::stop() {
  if (!broker_) return;
  kill(broker_->pid(), SIGTERM);
  broker_->wait(10);
  // Clearing the pointer is what lets start() launch a new process and running() report false.
  broker_.reset();
}

pid_t MosquittoBroker::pid() const { return broker_ ? broker_->pid() : -1; }

std::string MosquittoBroker::url() const {
  return setup_.tls ? "mqtts://localhost:" + std::to_string(port_) : "mqtt://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> MosquittoBroker::client_arguments() const {
  std::vector<std::string> a = {"-h", setup_.tls ? "localhost" : "127.0.0.1", "-p", std::to_string(port_)};
  if (setup_.tls) a.insert(a.end(), {"--cafile", ca_.string(), "-u", kUser, "-P", kPassword});
  return a;
}

Capture::Capture(const MosquittoBroker& broker, const std::filesystem::path& dir, const std::string& name,
                 const std::string& session)
    : dir_(dir), name_(name) {
  std::vector<std::string> args = broker.client_arguments();
  // The payload is printed in hex, so each message stays on one line whatever bytes it holds, and
  // the first space separates it from the topic. The ready topic is subscribed to as well, so that
  // the probe below can come back.
  args.insert(args.end(), {"-q", "1", "-t", "spBv1.0/#", "-t", "kvr-test/ready", "-F", "%x %t"});
  // Here -c turns off the clean session, and the fixed id lets the broker recognise the returning
  // subscriber.
  if (!session.empty()) args.insert(args.end(), {"-c", "-i", session});
  sub_ = std::make_unique<ChildProcess>(dir_, kSub, args, name_);
  // In place once a message published now comes back.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The probe is published again on each pass, since one sent before the subscription exists is
  // not delivered to it. Several ready lines may therefore be in the output; messages() drops
  // them.
  while (std::chrono::steady_clock::now() < give_up) {
    std::vector<std::string> pub = broker.client_arguments();
    pub.insert(pub.end(), {"-t", "kvr-test/ready", "-m", "ready"});
    run_program(dir_, kPub, pub, 10.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (sub_->out().find("kvr-test/ready") != std::string::npos) return;
  }
  throw std::runtime_error("the subscriber is not in place: " + sub_->err());
}

Capture::~Capture() { stop(); }

bool Capture::wait_for(const std::string& text, double timeout_s) const {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < give_up) {
    // Reads the whole output again on each pass, so a message that arrived before the call counts
    // too.
    std::istringstream lines(sub_->out());
    // The search starts at the space after the hex, so the text can match only in the topic, never
    // in payload digits. A line without a space yet matches nothing.
    for (std::string line; std::getline(lines, line);)
      if (line.find(text, line.find(' ')) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The child object is kept, unlike the broker's, because messages() still reads its output after
// the stop.
void Capture::stop() {
  if (!sub_) return;
  kill(sub_->pid(), SIGTERM);
  sub_->wait(10);
}

// Keeps lines whose topic starts with the Sparkplug prefix; the leading space in the pattern ties
// it to the start of the topic.
std::vector<nlohmann::json> Capture::messages() const {
  std::string spb;
  std::istringstream lines(sub_->out());
  for (std::string line; std::getline(lines, line);)
    if (line.find(" spBv1.0/") != std::string::npos) spb += line + "\n";
  return decode_captured(spb, dir_);
}

std::vector<nlohmann::json> decode_captured(const std::string& lines, const std::filesystem::path& scratch) {
  const auto file = scratch / "captured.txt";
  {
    // The scope closes, and so flushes, the file before the shell opens it.
    std::ofstream f(file, std::ios::binary);
    f << lines;
  }
  // The decoder reads the file on its standard input.
  const RunResult r =
      run_program(scratch, "/bin/sh", {"-c", std::string(kPython) + " " + kDecoder + " < captured.txt"});
  if (r.status != 0) throw std::runtime_error("the decoder failed: " + r.err);
  std::vector<nlohmann::json> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

void publish(const MosquittoBroker& broker, const std::string& topic, const std::vector<uint8_t>& payload,
             const std::filesystem::path& scratch) {
  const auto file = scratch / "payload.bin";
  // The payload travels in a file because it is binary and may hold zero bytes, which a
  // command-line argument cannot carry.
  write_bytes(file, payload);
  std::vector<std::string> args = broker.client_arguments();
  args.insert(args.end(), {"-q", "1", "-t", topic, "-f", file.string()});
  run_or_throw(scratch, kPub, args);
}

std::vector<uint8_t> command_payload(const nlohmann::json& metrics, const std::filesystem::path& scratch) {
  const RunResult r = run_program(scratch, kPython, {kDecoder, "--encode", metrics.dump()});
  if (r.status != 0) throw std::runtime_error("the encoder failed: " + r.err);
  std::vector<uint8_t> bytes;
  // Only the first output line is the payload in hex; without a newline the whole output is taken.
  const std::string h = r.out.substr(0, r.out.find('\n'));
  // Two digits make a byte, so 0a1f gives 10 and 31. The bound i + 1 leaves out an odd last digit.
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace kvr::test
