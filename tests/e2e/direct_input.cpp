// The end-to-end run of the helper's own pointer and keys on the pc that shares, without
// the program's windows: a real host that carries out its helper's events with SendInput,
// a real viewer over TLS on loopback that sends them in batches, and input_recorder.exe
// (a second process) that logs what reaches it and which keys Windows holds. Checks the
// hover, a double click, a drag, the wheel, the keys a helper uses, typed text in order, and
// that nothing is held after each way a session ends; prints the delays it measured.
//   direct_input.exe            (input_recorder.exe beside it; exits 0 when all held)

#include <windows.h>

#include "microseconds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "screen/screen_windows.h"
#include "session/host.h"
#include "session/keys.h"
#include "session/viewer.h"

using namespace kolibrant;
using namespace std::chrono_literals;

namespace {

// The recorder's place on the 1920 x 1080 test screen.
constexpr int left = 100, top = 100, width = 800, height = 600;

int failures = 0;
void check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

// A client pixel of the recorder as the fractions of the screen that land on it.
double fx(int x) { return (left + x + 0.5) / 1919.0; }
double fy(int y) { return (top + y + 0.5) / 1079.0; }

event at(const char* kind, int x, int y, const char* text = "") { return {kind, fx(x), fy(y), text}; }
event key(const char* kind, std::string_view name) { return {kind, 0, 0, std::string(name)}; }

class Record {
 public:
  explicit Record(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // Every line so far, without its time.
  std::vector<std::string> lines(std::vector<long long>* times = nullptr) const {
    std::ifstream in(path_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      long long t = 0;
      if (auto mark = line.rfind(" @"); mark != std::string::npos) {
        t = std::atoll(line.c_str() + mark + 2);
        line.resize(mark);
      }
      out.push_back(line);
      if (times) times->push_back(t);
    }
    return out;
  }
  // Waits until a line from `from` on is `line`; gives its index and time.
  std::optional<std::pair<std::size_t, long long>> waitFor(const std::string& line, std::size_t from = 0,
                                                          std::chrono::milliseconds limit = 10s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      std::vector<long long> times;
      auto all = lines(&times);
      for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i] == line) return std::make_pair(i, times[i]);
      }
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
  }

 private:
  std::string path_;
};

// One session: a host that injects for real and our viewer joined to it.
struct Session {
  std::shared_ptr<host> h;
  std::shared_ptr<viewer> v;
  explicit Session(HostTimings timings = {}) {
    auto made = newHost(
        "127.0.0.1", true, [](const Context&, const std::string&) { return true; }, captureFunction{},
        [](const event& e, const std::optional<MonitorArea>& monitor) { return sendInput(e, monitor); }, nullptr,
        timings);
    if (!made) return;
    h = *made;
    auto joined = dial(Context(), h->invite().Address, h->invite().Fingerprint, h->invite().Secret);
    if (joined) v = *joined;
  }
  bool send(std::vector<event> events) {
    auto sent = v->sendBatch(Context(), events);
    if (!sent) std::printf("refused: %s\n", sent.error().text().c_str());
    return sent.has_value();
  }
};

std::string hex(unsigned vk) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", vk);
  return text;
}

// The line of a key's down or up as a window gets it: Windows names a right Shift by the
// generic key and tells the side by its scan code alone.
std::string keyLine(const char* kind, const KeyName& k) {
  const unsigned vk = k.vk == VK_RSHIFT ? VK_SHIFT : k.vk;
  return std::string(kind) + " " + hex(vk) + (k.extended ? " ext" : "");
}

void pointer(Session& s, const Record& r) {
  std::size_t from = r.lines().size();
  check(s.send({at("move", 200, 200), at("move", 210, 205)}), "hover sent");
  check(r.waitFor("move 200 200", from).has_value() && r.waitFor("move 210 205", from).has_value(),
        "the hover reaches the recorder without a click");
  from = r.lines().size();
  check(s.send({at("press", 400, 300, "left"), at("release", 400, 300, "left"), at("press", 400, 300, "left"),
                at("release", 400, 300, "left")}),
        "double click sent");
  check(r.waitFor("double left 400 300", from).has_value(), "a down-up-down-up in time is a double click");
  // Under a loaded Wine the X server's button state can reach the recorder after the
  // injected move, which then reads as a move without the button: a second drag tells
  // that race from a drag that never holds the button.
  bool dragged = false;
  for (int attempt = 0; attempt < 2 && !dragged; ++attempt) {
    from = r.lines().size();
    check(s.send({at("press", 200, 400, "left"), at("move", 260, 410), at("move", 320, 420),
                  at("release", 320, 420, "left")}),
          "drag sent");
    auto down = r.waitFor("down left 200 400", from);
    auto moved = r.waitFor("move 320 420 L", from);
    auto up = r.waitFor("up left 320 420", from);
    dragged = down && moved && up && down->first < moved->first && moved->first < up->first;
  }
  check(dragged, "a drag arrives as down, moves with the button held, up");
  from = r.lines().size();
  event turn = at("wheel", 300, 300);
  turn.Delta = -40;
  check(s.send({at("press", 300, 300, "middle"), at("release", 300, 300, "middle"), turn}), "middle and wheel sent");
  check(r.waitFor("up middle 300 300", from).has_value() && r.waitFor("wheel -40", from).has_value(),
        "the middle button and a smooth wheel turn arrive");
}

void keys(Session& s, const Record& r) {
  // Item by item as a helper presses them, combinations with their modifiers held.
  const std::vector<std::vector<const char*>> presses = {
      {"Tab"}, {"Escape"}, {"Left"}, {"Right"}, {"Up"}, {"Down"}, {"F2"}, {"F5"}, {"Delete"}, {"Insert"},
      {"Home"}, {"End"}, {"PageUp"}, {"PageDown"}, {"Apps"}, {"Control", "A"}, {"Control", "C"},
      {"Control", "V"}, {"Control", "Z"}, {"Alt", "F4"}, {"Control", "Shift", "Escape"}, {"Win"},
      {"Alt", "Tab"}, {"RightControl", "RightShift", "End"}, {"RightAlt", "Q"}};
  for (const auto& combination : presses) {
    std::vector<event> events;
    std::vector<std::string> expected;
    for (const char* name : combination) {
      events.push_back(key("keydown", name));
      expected.push_back(keyLine("keydown", *findKey(name)));
    }
    for (auto it = combination.rbegin(); it != combination.rend(); ++it) {
      events.push_back(key("keyup", *it));
      expected.push_back(keyLine("keyup", *findKey(*it)));
    }
    std::size_t from = r.lines().size();
    std::string what;
    for (const char* name : combination) what += std::string(what.empty() ? "" : "+") + name;
    check(s.send(events), what + " sent");
    std::size_t next = from;
    bool inOrder = true;
    for (const std::string& line : expected) {
      auto found = r.waitFor(line, next, 3s);
      if (!found) {
        inOrder = false;
        std::printf("  %s: no %s\n", what.c_str(), line.c_str());
        break;
      }
      next = found->first + 1;
    }
    check(inOrder, what + " reaches the recorder as its downs and ups, in order");
  }
  std::size_t from = r.lines().size();
  check(s.send({{"text", 0, 0, "Zoë, 1 €"}}), "text sent");
  std::size_t next = from;
  bool inOrder = true;
  for (unsigned unit : {0x5Au, 0x6Fu, 0xEBu, 0x2Cu, 0x20u, 0x31u, 0x20u, 0x20ACu}) {
    char line[16];
    std::snprintf(line, sizeof line, "char U+%04X", unit);
    auto found = r.waitFor(line, next, 3s);
    if (!found) {
      inOrder = false;
      break;
    }
    next = found->first + 1;
  }
  check(inOrder, "typed text arrives as its characters, in order");
}

// Holds Ctrl, Shift and the left button, ends the session as `end` does and sees, from the
// recorder's process, that nothing stays down.
void endHeld(const char* what, HostTimings timings, const Record& r, const std::function<void(Session&)>& end) {
  Session s(timings);
  if (!s.v) {
    check(false, std::string(what) + ": no session");
    return;
  }
  // The pointer is in place first: under Wine, the X server's report of a pointer that moved
  // carries its own key state, in which no injected key is down, and may come after the keys.
  static int ending = 0;
  const int x = 480 + 10 * ++ending;  // a place of its own, so that the move is seen
  std::size_t from = r.lines().size();
  s.send({at("move", x, 500)});
  r.waitFor("move " + std::to_string(x) + " 500", from, 1s);
  std::this_thread::sleep_for(100ms);
  from = r.lines().size();
  check(s.send({key("keydown", "Control"), key("keydown", "Shift"), at("press", x, 500, "left")}),
        std::string(what) + ": holding sent");
  auto holding = r.waitFor("held 01 A0 A2", from);  // the left button, left Shift, left Ctrl
  check(holding.has_value(), std::string(what) + ": Ctrl, Shift and the left button are held");
  end(s);
  auto none = r.waitFor("held none", holding ? holding->first : from);
  check(none.has_value(), std::string(what) + ": nothing is held afterwards");
  if (s.h) s.h->stop();
}

std::vector<long long> moveDelays(Session& s, const Record& r, int count) {
  std::vector<long long> delays;
  for (int i = 0; i < count; ++i) {
    const int x = 100 + (i % 2) * 50 + i, y = 300;
    std::size_t from = r.lines().size();
    const long long sent = microsecondsNow();
    s.send({at("move", x, y)});
    auto found = r.waitFor("move " + std::to_string(x) + " " + std::to_string(y), from, 3s);
    if (found) delays.push_back(found->second - sent);
  }
  return delays;
}

void printDelays(const char* what, std::vector<long long> delays) {
  if (delays.empty()) return;
  std::sort(delays.begin(), delays.end());
  std::printf("%s: median %.1f ms, worst %.1f ms over %zu\n", what, delays[delays.size() / 2] / 1000.0,
              delays.back() / 1000.0, delays.size());
}

}  // namespace

int main() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring recorder(self);
  recorder = recorder.substr(0, recorder.find_last_of(L"\\/") + 1) + L"input_recorder.exe";
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring logW = std::wstring(temp) + L"direct_input_record.txt";
  std::string logPath(logW.begin(), logW.end());
  std::wstring command = L"\"" + recorder + L"\" \"" + logW + L"\" " + std::to_wstring(left) + L" " +
                         std::to_wstring(top) + L" " + std::to_wstring(width) + L" " + std::to_wstring(height) +
                         L" all";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("FAIL: the recorder did not start\n");
    return 1;
  }
  Record r(logPath);
  HWND window = nullptr;
  for (int i = 0; i < 500 && window == nullptr; ++i) {
    window = ::FindWindowW(L"KolibrantInputRecorder", nullptr);
    std::this_thread::sleep_for(20ms);
  }
  check(window != nullptr && r.waitFor("held none").has_value(), "the recorder is up");

  {
    Session s;
    check(s.v && s.v->offered(handsOffer), "the host offers direct control");
    if (s.v) {
      // The first click gives the recorder the keyboard, as a helper's would.
      s.send({at("press", 600, 500, "left"), at("release", 600, 500, "left")});
      r.waitFor("click 600 500");
      pointer(s, r);
      keys(s, r);
      printDelays("pointer move to the shared pointer", moveDelays(s, r, 60));
      // A key to its character in the recorder, through the host.
      std::vector<long long> typed;
      for (int i = 0; i < 30; ++i) {
        std::size_t from = r.lines().size();
        const long long sent = microsecondsNow();
        s.send({key("keydown", "K"), key("keyup", "K")});
        if (auto found = r.waitFor("char U+006B", from, 3s)) typed.push_back(found->second - sent);
      }
      printDelays("a key to its character", typed);
      // Twenty characters a second for ten seconds: all arrive, in order.
      std::size_t from = r.lines().size();
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_until(start + i * 50ms);
        s.send({{"text", 0, 0, std::string(1, static_cast<char>('a' + i % 26))}});
      }
      std::size_t next = from;
      int arrived = 0;
      for (int i = 0; i < 200; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "char U+%04X", 'a' + i % 26);
        auto found = r.waitFor(line, next, 3s);
        if (!found) break;
        next = found->first + 1;
        ++arrived;
      }
      std::printf("typing 20 characters a second for 10 s: %d of 200 arrived in order\n", arrived);
      check(arrived == 200, "every typed character arrives, in order");
      s.v->leave();
    }
  }

  HostTimings plain;
  endHeld("stopped here", plain, r, [](Session& s) { s.h->stop(); });
  endHeld("the helper left", plain, r, [](Session& s) { s.v->leave(); });
  HostTimings quiet;
  quiet.heldQuietLimit = 300ms;
  endHeld("the helper fell quiet while holding", quiet, r, [](Session&) {});
  HostTimings shortLife;
  shortLife.lifetime = 3s;
  shortLife.heldQuietLimit = 10min;  // so that the end of the lifetime is what acts
  endHeld("time up", shortLife, r, [](Session&) {});
  HostTimings idle;
  idle.idleLimit = 500ms;
  idle.watchdogTick = 100ms;
  idle.heldQuietLimit = 10min;
  endHeld("the helper went away", idle, r, [](Session&) {});

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ::WaitForSingleObject(process.hProcess, 5000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  std::printf(failures == 0 ? "ok\n" : "%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
