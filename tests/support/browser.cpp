// SPDX-License-Identifier: MIT

#include "support/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kvr::test {
namespace {

// Starts a headless Chromium as a child process and drives it over two pipes, one for commands and
// one for answers. Opening a tab, evaluating JavaScript and taking a picture all go through call,
// which numbers a command, writes it with send and waits in receive for the answer with that
// number. The session string from open tells the other methods which tab is meant. Failures come
// back as null or empty values with the reason left in problem_. The decoder here turns a
// screenshot's base64 text into bytes.
std::vector<uint8_t> from_base64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t v = kDigits.find(c);
    // Skips the '=' padding too; the fewer than 8 bits still waiting at the end are dropped.
    if (v == std::string::npos) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    // Each digit adds 6 bits and completes at most one byte. For "TWFu", 'T' (19) and 'W' (22)
    // make 12 bits, 1238; shifted right by 4 that gives 77, 'M', and 4 bits wait for the next
    // digit.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

}  // namespace

Browser::Browser() {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    problem_ = "cannot make the pipes";
    return;
  }
  std::vector<std::string> args = {kProgram,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-dev-shm-usage",
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + profile_.path().string(),
                                   "about:blank"};
  // The sandbox cannot run as root; an ordinary account keeps it.
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  // These pointers lead into the strings of args, so args must not change from here until the
  // exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_ = ::fork();
  if (pid_ == 0) {
    // The browser reads commands on 3 and writes answers on 4 (the pipes
    // moved out of the way first: either may be 3 or 4 itself).
    const int commands = ::fcntl(in[0], F_DUPFD, 10);
    const int answers = ::fcntl(out[1], F_DUPFD, 10);
    ::dup2(commands, 3);
    ::dup2(answers, 4);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execv(kProgram, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(devnull);
  to_browser_ = in[1];
  from_browser_ = out[0];
  // Checked only after both pipe ends are stored, so that the destructor closes them even when no
  // browser was started.
  if (pid_ < 0) {
    problem_ = "cannot start " + std::string(kProgram);
    return;
  }
  // The first command doubles as the wait for start-up: it stays in the pipe until the browser
  // reads it.
  if (call("Browser.getVersion").is_null()) problem_ = "the browser does not answer: " + problem_;
}

// Asks the browser to close, gives it 5 seconds to end, then kills it; either way waitpid collects
// the process. This happens before profile_ is destroyed, since members go after the destructor's
// body.
Browser::~Browser() {
  if (pid_ > 0) {
    call("Browser.close");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
}

bool Browser::send(const nlohmann::json& message) {
  // JSON text escapes control characters, so the NUL can only be the end mark. It is built as a
  // one-character string because a plain "\0" literal would append nothing.
  const std::string text = message.dump() + std::string(1, '\0');
  size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of a long message, so the rest is offered again.
    const ssize_t n = ::write(to_browser_, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Returns the answer numbered `id`, or null on timeout, a read error or the pipe's end. Messages
// with another number or none, such as events, are thrown away, so only one command can be
// outstanding at a time. Bytes after the last NUL stay in pending_ for the next read or the next
// call.
nlohmann::json Browser::receive(int id, double timeout_s) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    for (size_t end = pending_.find('\0'); end != std::string::npos; end = pending_.find('\0')) {
      // Parsing without exceptions turns bad JSON into a value that is no object, which the test
      // below passes over.
      const nlohmann::json message = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      if (message.is_object() && message.value("id", -1) == id) return message;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd p{from_browser_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the time left decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(from_browser_, buf, sizeof buf);
    if (n <= 0) return nullptr;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

nlohmann::json Browser::call(const std::string& method, const nlohmann::json& params, const std::string& session) {
  const int id = next_id_++;
  nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
  // Without a session the command goes to the browser itself rather than to a tab.
  if (!session.empty()) message["sessionId"] = session;
  if (to_browser_ < 0 || !send(message)) {
    problem_ = "cannot send " + method;
    return nullptr;
  }
  const nlohmann::json answer = receive(id, 30.0);
  if (answer.is_null()) {
    problem_ = "no answer to " + method;
    return nullptr;
  }
  if (answer.contains("error")) {
    problem_ = method + ": " + answer["error"].dump();
    return nullptr;
  }
  return answer["result"];
}

std::string Browser::open(const std::string& url, int width, int height) {
  // The tab starts blank so that its size is set before the page is laid out.
  const nlohmann::json target = call("Target.createTarget", {{"url", "about:blank"}});
  if (target.is_null()) return "";
  const nlohmann::json attached = call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}});
  if (attached.is_null()) return "";
  const std::string session = attached["sessionId"];
  call("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, session);
  call("Page.navigate", {{"url", url}}, session);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    // The address is compared as well because the blank page also reports "complete". `url` must
    // be spelled as the browser reports it: a bare host gains a trailing slash and would never
    // match.
    const nlohmann::json state = evaluate(session, "location.href + ' ' + document.readyState");
    if (state.is_string() && state.get<std::string>() == url + " complete") return session;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  problem_ = "the page " + url + " does not load";
  return "";
}

nlohmann::json Browser::evaluate(const std::string& session, const std::string& expression) {
  const nlohmann::json r =
      call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, session);
  if (r.is_null()) return nullptr;
  if (r.contains("exceptionDetails")) {
    problem_ = r["exceptionDetails"].dump();
    return nullptr;
  }
  // A result without a value, such as undefined, becomes null too, but leaves problem_ as it was.
  return r["result"].value("value", nlohmann::json());
}

std::vector<uint8_t> Browser::screenshot(const std::string& session) {
  const nlohmann::json r = call("Page.captureScreenshot", {{"format", "png"}}, session);
  if (r.is_null()) return {};
  return from_base64(r["data"].get<std::string>());
}

}  // namespace kvr::test
