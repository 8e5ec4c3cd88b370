// Headless Chromium for tests of generated web pages: a screenshot of a local page once it has
// loaded, and the page's DOM after load together with the errors the page raised (resources that
// failed to load, uncaught script exceptions, console.error and failed console.assert).
//
// Every run starts a fresh browser with an empty profile in a temporary directory (removed
// afterwards), standard input from /dev/null, under `timeout` so that a hung browser cannot hold a
// test forever. The helpers never assert: they return what happened, including everything the
// browser printed, and leave the judgement to the test.
//
// Page errors are not taken from the browser's log: run headless, Chromium prints console
// messages there as INFO lines whatever their level (console.log and console.error look alike)
// and prints nothing at all for a resource that failed to load. load_page therefore drives the
// browser over its DevTools protocol on a pipe (--remote-debugging-pipe), where each kind of error
// arrives as its own event.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/scratch_dir.hpp"

namespace browser {

namespace fs = std::filesystem;

// A browser run that has not finished by then is ended (TERM, then KILL 5 s later).
inline constexpr int time_limit_seconds = 120;

// The browser to use: $CHROMIUM when set, else /usr/bin/chromium; nothing when that is not an
// executable file.
inline std::optional<fs::path> find_chromium() {
  const char* env = std::getenv("CHROMIUM");
  const fs::path p = env && *env ? fs::path(env) : fs::path("/usr/bin/chromium");
  if (::access(p.c_str(), X_OK) != 0 || fs::is_directory(p)) return std::nullopt;
  return p;
}

// file:// URL of a local file, relative paths taken from the current directory.
inline std::string file_url(const fs::path& p) {
  std::string url = "file://";
  for (const unsigned char ch : fs::absolute(p).lexically_normal().string()) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
        std::strchr("/-._~", ch)) {
      url += static_cast<char>(ch);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      url += hex;
    }
  }
  return url;
}

struct ScreenshotResult {
  bool ok = false;
  std::string failure;  // why there is no screenshot, when !ok
  std::string log;      // everything the browser printed
};

struct PageError {
  enum class Kind { resource, exception, console, other };
  Kind kind;
  std::string text;    // e.g. "Failed to load resource: net::ERR_FILE_NOT_FOUND"
  std::string source;  // the resource's URL, or the script's URL and line
};

inline const char* to_string(PageError::Kind k) {
  switch (k) {
    case PageError::Kind::resource: return "resource";
    case PageError::Kind::exception: return "exception";
    case PageError::Kind::console: return "console";
    case PageError::Kind::other: return "other";
  }
  return "?";
}

inline std::ostream& operator<<(std::ostream& os, const PageError& e) {
  return os << '[' << to_string(e.kind) << "] " << e.text << " (" << e.source << ')';
}

struct PageLoad {
  bool ok = false;      // the page loaded and its DOM was read
  std::string failure;  // why not, when !ok
  std::string dom;      // document.documentElement.outerHTML after load
  std::vector<PageError> errors;
  std::string log;  // everything the browser printed
};

namespace detail {

// ---- processes --------------------------------------------------------------------------------

inline std::vector<std::string> browser_command(const fs::path& chromium, const fs::path& profile) {
  return {"timeout",
          "-k",
          "5",
          std::to_string(time_limit_seconds),
          chromium.string(),
          "--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--disable-quic",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--hide-scrollbars",
          "--user-data-dir=" + profile.string()};
}

// Starts `args` with standard input from /dev/null and standard output and error in `log`; a
// `devtools_fd` other than -1 becomes the child's descriptors 3 and 4. Returns the pid, or -1.
inline pid_t spawn(const std::vector<std::string>& args, const fs::path& log, int devtools_fd) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (devtools_fd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, devtools_fd, 3);
    posix_spawn_file_actions_adddup2(&fa, devtools_fd, 4);
  }
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Waits for the child; "" when it exited with status 0, else what went wrong.
inline std::string wait_for(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return std::string("waitpid: ") + std::strerror(errno);
  if (WIFSIGNALED(st)) return "browser killed by signal " + std::to_string(WTERMSIG(st));
  const int code = WEXITSTATUS(st);
  if (code == 0) return "";
  if (code == 124 || code == 137)
    return "browser timed out after " + std::to_string(time_limit_seconds) + " s";
  if (code == 127) return "browser or timeout not found";
  return "browser exited with status " + std::to_string(code);
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- JSON, as much as the DevTools protocol needs ---------------------------------------------

struct Json {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json& operator[](std::string_view key) const {
    for (const auto& [k, v] : members)
      if (k == key) return v;
    return none();
  }
  const Json& operator[](std::size_t i) const { return i < items.size() ? items[i] : none(); }
  bool has(std::string_view key) const { return (*this)[key].type != Type::null; }
  // The string, or "" for anything else.
  const std::string& str() const { return type == Type::string ? text : none().text; }

 private:
  static const Json& none() {
    static const Json n;
    return n;
  }
};

class JsonParser {
 public:
  explicit JsonParser(std::string_view s) : s_(s) {}

  Json parse() {
    Json v = value(0);
    skip_space();
    if (i_ != s_.size()) fail("trailing characters");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("bad DevTools message: ") + what + " at offset " +
                             std::to_string(i_));
  }
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  char peek() {
    skip_space();
    if (i_ >= s_.size()) fail("unexpected end");
    return s_[i_];
  }
  void expect(char c) {
    if (peek() != c) fail("unexpected character");
    ++i_;
  }
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  Json value(int depth) {
    if (depth > 200) fail("nested too deeply");
    Json v;
    const char c = peek();
    if (c == '{') {
      v.type = Json::Type::object;
      ++i_;
      if (peek() == '}') return ++i_, v;
      for (;;) {
        if (peek() != '"') fail("object key is not a string");
        std::string key = string();
        expect(':');
        v.members.emplace_back(std::move(key), value(depth + 1));
        if (peek() == ',') {
          ++i_;
          continue;
        }
        expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.type = Json::Type::array;
      ++i_;
      if (peek() == ']') return ++i_, v;
      for (;;) {
        v.items.push_back(value(depth + 1));
        if (peek() == ',') {
          ++i_;
          continue;
        }
        expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.type = Json::Type::string;
      v.text = string();
      return v;
    }
    if (literal("true")) {
      v.type = Json::Type::boolean;
      v.boolean = true;
      return v;
    }
    if (literal("false")) {
      v.type = Json::Type::boolean;
      return v;
    }
    if (literal("null")) return v;
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] != '\0' && std::strchr("+-0123456789.eE", s_[i_])) ++i_;
    if (i_ == start) fail("unexpected character");
    const std::string num(s_.substr(start, i_ - start));
    char* end = nullptr;
    v.type = Json::Type::number;
    v.number = std::strtod(num.c_str(), &end);
    if (end != num.c_str() + num.size()) fail("malformed number");
    return v;
  }

  unsigned hex4() {
    if (s_.size() - i_ < 4) fail("short \\u escape");
    unsigned u = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[i_++];
      unsigned digit = 0;
      if (h >= '0' && h <= '9') digit = h - '0';
      else if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') digit = h - 'A' + 10;
      else fail("bad \\u escape");
      u = u * 16 + digit;
    }
    return u;
  }

  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string string() {
    ++i_;  // opening quote
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) fail("unterminated string");
      switch (const char e = s_[i_++]) {
        case '"':
        case '\\':
        case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
            const std::size_t back = i_;
            i_ += 2;
            const unsigned lo = hex4();
            if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else i_ = back;
          }
          put_utf8(out, cp);
          break;
        }
        default: fail("bad escape");
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

inline std::string quote(std::string_view s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

// ---- the DevTools connection ------------------------------------------------------------------

// Messages are JSON texts, each ended by a NUL byte, one stream each way. Commands sent after
// attach() go to the page's session; replies are matched by id, and every event of the page that
// arrives in the meantime is handed to the event handler. Dialogs the page opens are accepted.
class DevTools {
 public:
  DevTools(int fd, std::function<void(const Json&)> on_page_event)
      : fd_(fd), on_page_event_(std::move(on_page_event)) {}

  void attach(const std::string& session) { session_ = session; }

  Json call(const std::string& method, const std::string& params = "{}") {
    const int id = send(method, params);
    for (;;) {
      Json m = next();
      if (m["id"].type == Json::Type::number && static_cast<int>(m["id"].number) == id) {
        if (m.has("error"))
          throw std::runtime_error(method + " refused: " + m["error"]["message"].str());
        Json result = m["result"];
        return result;
      }
      dispatch(m);
    }
  }

  // Hands on events until `done` holds.
  void pump_until(const std::function<bool()>& done) {
    while (!done()) dispatch(next());
  }

 private:
  int send(const std::string& method, const std::string& params) {
    const int id = ++last_id_;
    std::string msg =
        "{\"id\":" + std::to_string(id) + ",\"method\":" + quote(method) + ",\"params\":" + params;
    if (!session_.empty()) msg += ",\"sessionId\":" + quote(session_);
    msg += "}";
    msg += '\0';
    for (std::size_t done = 0; done < msg.size();) {
      const ssize_t n = ::send(fd_, msg.data() + done, msg.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw std::runtime_error(std::string("sending to the browser: ") + std::strerror(errno));
      done += static_cast<std::size_t>(n);
    }
    return id;
  }

  Json next() {
    for (;;) {
      const std::size_t end = buf_.find('\0');
      if (end != std::string::npos) {
        Json m = JsonParser(std::string_view(buf_).substr(0, end)).parse();
        buf_.erase(0, end + 1);
        return m;
      }
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw std::runtime_error(std::string("reading from the browser: ") + std::strerror(errno));
      if (n == 0) throw std::runtime_error("the browser closed its DevTools connection");
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void dispatch(const Json& m) {
    if (!m.has("method") || session_.empty() || m["sessionId"].str() != session_) return;
    const std::string& method = m["method"].str();
    // alert(), confirm() and prompt() would hold the page until the time limit.
    if (method == "Page.javascriptDialogOpening")
      send("Page.handleJavaScriptDialog", R"({"accept":true})");
    if (method == "Inspector.targetCrashed") throw std::runtime_error("the page crashed");
    on_page_event_(m);
  }

  int fd_;
  std::function<void(const Json&)> on_page_event_;
  std::string session_;
  std::string buf_;
  int last_id_ = 0;
};

// One line for a value the page handed to the console or threw.
inline std::string remote_value_text(const Json& v) {
  if (v.type == Json::Type::null) return "";
  if (v["type"].str() == "string") return v["value"].str();
  std::string d = v["description"].str();
  if (d.empty() && v["value"].type == Json::Type::boolean)
    d = v["value"].boolean ? "true" : "false";
  if (d.empty()) d = v["type"].str();
  return d;
}

inline std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

inline std::string place(const std::string& url, const Json& zero_based_line) {
  if (zero_based_line.type != Json::Type::number) return url;
  return url + ":" + std::to_string(static_cast<long>(zero_based_line.number) + 1);
}

// The page error an event reports, if it reports one.
inline std::optional<PageError> page_error(const Json& event) {
  const std::string& method = event["method"].str();
  const Json& p = event["params"];
  if (method == "Runtime.exceptionThrown") {
    const Json& d = p["exceptionDetails"];
    std::string text = d["text"].str();
    const std::string what = first_line(remote_value_text(d["exception"]));
    if (!what.empty()) text += (text.empty() ? "" : " ") + what;
    return PageError{PageError::Kind::exception, text, place(d["url"].str(), d["lineNumber"])};
  }
  if (method == "Runtime.consoleAPICalled") {
    const std::string& type = p["type"].str();
    if (type != "error" && type != "assert") return std::nullopt;
    std::string text = type == "assert" ? "Assertion failed:" : "";
    for (const Json& a : p["args"].items) text += (text.empty() ? "" : " ") + remote_value_text(a);
    const Json& frame = p["stackTrace"]["callFrames"][0];
    return PageError{PageError::Kind::console, text,
                     place(frame["url"].str(), frame["lineNumber"])};
  }
  if (method == "Log.entryAdded") {
    const Json& e = p["entry"];
    if (e["level"].str() != "error") return std::nullopt;
    const auto kind =
        e["source"].str() == "network" ? PageError::Kind::resource : PageError::Kind::other;
    return PageError{kind, e["text"].str(), place(e["url"].str(), e["lineNumber"])};
  }
  return std::nullopt;
}

}  // namespace detail

// Screenshot of `html` as a `width` x `height` window, taken once the page and its images have
// loaded, written as a PNG to `png` (replaced; removed first so that a failed run leaves none).
// Chromium writes 8-bit RGB. A page that opens a dialog (alert()) is held until the time limit.
inline ScreenshotResult screenshot(const fs::path& html, const fs::path& png, int width,
                                   int height) {
  ScreenshotResult r;
  const auto chromium = find_chromium();
  if (!chromium) {
    r.failure = "no browser: set CHROMIUM or install /usr/bin/chromium";
    return r;
  }
  std::error_code ec;
  fs::remove(png, ec);
  ttext::ScratchDir tmp("chromium");
  auto args = detail::browser_command(*chromium, tmp.path() / "profile");
  args.insert(args.end(), {"--screenshot=" + fs::absolute(png).string(),
                           "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                           "--force-device-scale-factor=1", "--force-color-profile=srgb",
                           // Virtual time runs only while the page has work pending: images are
                           // loaded before the shot, and an idle page is shot at once.
                           "--virtual-time-budget=10000", file_url(html)});
  const fs::path log = tmp.path() / "browser.log";
  const pid_t pid = detail::spawn(args, log, -1);
  if (pid < 0) {
    r.failure = "cannot start " + chromium->string();
    return r;
  }
  r.failure = detail::wait_for(pid);
  r.log = detail::slurp(log);
  if (r.failure.empty() && (!fs::exists(png, ec) || fs::file_size(png, ec) == 0))
    r.failure = "browser wrote no screenshot";
  r.ok = r.failure.empty();
  return r;
}

// Loads `html`, waits for its load event and a short while after it (for errors raised by
// timers that run right after load), then reads the DOM. Errors are collected from the start of
// the navigation to the reading of the DOM.
inline PageLoad load_page(const fs::path& html) {
  PageLoad r;
  const auto chromium = find_chromium();
  if (!chromium) {
    r.failure = "no browser: set CHROMIUM or install /usr/bin/chromium";
    return r;
  }
  ttext::ScratchDir tmp("chromium");
  auto args = detail::browser_command(*chromium, tmp.path() / "profile");
  args.insert(args.end(), {"--remote-debugging-pipe", "about:blank"});
  const fs::path log = tmp.path() / "browser.log";

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    r.failure = std::string("socketpair: ") + std::strerror(errno);
    return r;
  }
  // Above the descriptors the child gets, so that moving it to 3 and 4 cannot clobber it.
  const int child_end = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
  ::close(sv[1]);
  const pid_t pid = child_end < 0 ? -1 : detail::spawn(args, log, child_end);
  if (child_end >= 0) ::close(child_end);
  if (pid < 0) {
    ::close(sv[0]);
    r.failure = "cannot start " + chromium->string();
    return r;
  }

  bool closed = false, navigated = false, loaded = false;
  try {
    detail::DevTools dt(sv[0], [&](const detail::Json& event) {
      const std::string& method = event["method"].str();
      // The load event that counts is the first one after the main frame has left about:blank.
      if (method == "Page.frameNavigated" && !event["params"]["frame"].has("parentId"))
        navigated = true;
      if (method == "Page.loadEventFired" && navigated) loaded = true;
      if (auto e = detail::page_error(event)) r.errors.push_back(std::move(*e));
    });
    const std::string target =
        dt.call("Target.createTarget", R"({"url":"about:blank"})")["targetId"].str();
    dt.attach(dt.call("Target.attachToTarget",
                      "{\"targetId\":" + detail::quote(target) + ",\"flatten\":true}")["sessionId"]
                  .str());
    dt.call("Runtime.enable");
    dt.call("Log.enable");
    dt.call("Page.enable");
    const detail::Json nav =
        dt.call("Page.navigate", "{\"url\":" + detail::quote(file_url(html)) + "}");
    if (!nav["errorText"].str().empty()) {
      r.failure = "cannot load " + file_url(html) + ": " + nav["errorText"].str();
    } else {
      dt.pump_until([&] { return loaded; });
      const detail::Json dom = dt.call(
          "Runtime.evaluate",
          R"js({"expression":"new Promise(done => setTimeout(done, 100)).then(() => document.documentElement.outerHTML)","awaitPromise":true,"returnByValue":true})js");
      if (dom.has("exceptionDetails"))
        r.failure = "cannot read the DOM: " + dom["exceptionDetails"]["text"].str();
      else r.dom = dom["result"]["value"].str();
    }
    dt.attach("");
    try {
      dt.call("Browser.close");
    } catch (const std::runtime_error&) {
      // The browser may hang up before it answers.
    }
    closed = true;
  } catch (const std::exception& e) {
    r.failure = e.what();
  }
  ::close(sv[0]);
  if (!closed) ::kill(pid, SIGTERM);  // `timeout` hands the signal on to the browser
  const std::string ended = detail::wait_for(pid);
  if (!ended.empty() && (!closed || r.failure.empty()))
    r.failure += (r.failure.empty() ? "" : ": ") + ended;
  r.log = detail::slurp(log);
  r.ok = r.failure.empty();
  return r;
}

}  // namespace browser
