// The live view end to end: the real session host (in a process of its own, so that its
// CPU is its own) and the real viewer, paced as the frame loop paces it, over loopback on
// a synthetic 1920 x 1080 screen. Four screens: still; a 120 x 120 square changing every
// 20 ms on a busy, photo-like screen; the whole busy screen replaced every 300 ms; the
// square changing out of the blue, after a still spell of 0.7 to 1.5 s; typing, seven
// glyphs a second on a white page (its bytes only: it carries no version); scrolling a page
// of text, three lines (a wheel's notch) every 100 ms; the pointer
// moving 25 times a second over the still screen, sent apart from the picture to a viewer
// that draws it itself, and drawn into the picture as a host without a pointer of its own
// to offer sends it (bytes and answers only: no version). Each
// with the plain pacing (the same pause after every answer) and with the pace by what
// changes, side by side, and paced by a host that claims its answers cost nothing (the
// helper's own floor then sets the pace, and the helper's CPU shows what that costs).
// Then the same again through a 2 Mbit/s token bucket on the bench's own loopback (a
// home upload behind a VPN), when `tc` can put one there.
//
// Every picture carries its version as a strip of black and white cells, which the
// viewer reads from what it would draw: the latency is from the moment that version
// reached the screen to the moment the viewer has it ready for the window. The bench
// runs in a network namespace of its own where it can (it needs the rights to make one),
// so that the loopback's byte counters are its own: bytes are then everything the two
// exchange, TLS, TCP and IP included; elsewhere they are not measured. When a changing
// screen stops, "settled" is how long until the host has nothing more to send: on a slow
// link, until what went lighter is sharp again.
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/bitmap.h"
#include "app/one_time/flows.h"
#include "picture/own_layer.h"
#include "session/host.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

constexpr int width = 1920, height = 1080;
constexpr auto runLength = 6s;
// Long enough for several whole busy screens at 2 Mbit/s, where one takes most of a second.
constexpr auto slowRunLength = 12s;
constexpr int versionBits = 12;
constexpr int cell = 16;
constexpr int squareX = 800, squareY = 480, squareSide = 120;

enum Scenario { still, square, whole, blue, typing, scrolling, clockSent, clockKept, pointerApart, pointerDrawnIn };
constexpr int scenarios = 10;
const char* const scenarioNames[] = {"still screen", "square every 20 ms", "whole screen every 300 ms",
                                     "square out of the blue, after 0.7-1.5 s still",
                                     "typing, 7 glyphs a second on a white page",
                                     "scrolling a page of text, 3 lines every 100 ms",
                                     "still but for the presence bar's clock, every second, sent",
                                     "still but for the presence bar's clock, every second, kept out (own layer)",
                                     "pointer moving 25 times a second, sent apart",
                                     "pointer moving 25 times a second, drawn into the picture"};
// The presence bar at the top centre, as the sharing pc shows it, and its clock.
constexpr int barX = 720, barY = 0, barWidth = 480, barHeight = 36;
constexpr int clockX = 1012, clockY = 8, clockWidth = 60, clockHeight = 20;
bool pointerScenario(Scenario s) { return s == pointerApart || s == pointerDrawnIn; }
// The moving pointer: a 16 x 24 block, black with a white edge, its hot spot at its corner.
constexpr int pointerWidth = 16, pointerHeight = 24;
PointerShape benchPointer() {
  PointerShape shape{pointerWidth, pointerHeight, 0, 0, std::vector<std::uint8_t>(pointerWidth * pointerHeight * 4, 255)};
  for (int y = 1; y < pointerHeight - 1; ++y) {
    for (int x = 1; x < pointerWidth - 1; ++x) std::fill_n(&shape.bgra[(y * pointerWidth + x) * 4], 3, 0);
  }
  return shape;
}
constexpr int pageX = 80, pageY = 180, pageWidth = 920, pageHeight = 520;
constexpr int glyphWidth = 8, glyphHeight = 14, glyphsALine = 100;
constexpr int lineHeight = glyphHeight + 6, linesAPage = 24, linesANotch = 3;
// How the viewer paces itself: the same pause after every answer, by what changes with
// the host's reported cost, or by what changes with a host that reports none.
enum class Pace { plain, paced, costless };
constexpr int paces = 3;
const char* const paceNames[] = {"plain", "paced", "dur=0"};

// Written by the host process, read by the viewer's; one run at a time.
struct Shared {
  std::atomic<int> run{-1};       // the run the viewer asks for; -2 ends the host process
  std::atomic<int> ready{-1};     // the run whose host is up; `invite` holds its code
  std::atomic<int> go{-1};        // the run that is being measured
  std::atomic<int> finished{-1};  // the run whose figures are written
  std::atomic<int> measured{-1};  // the run whose host figures are written
  std::atomic<int> stilled{-1};   // the run whose screen stops changing from now on
  std::atomic<int> released{-1};  // the run whose host may stop
  char invite[512]{};
  std::atomic<std::int64_t> changedAt[1 << versionBits]{};  // steady nanoseconds of each version
  double hostCpuMillis = 0;
  double scriptCpuMillis = 0;
};

std::int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double cpuMillis(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void fill(Image& image, int x0, int y0, int w, int h, std::uint8_t value) {
  for (int y = y0; y < y0 + h; ++y) std::fill_n(image.at(x0, y), w * 4, value);
}

// The version as a strip of cells (six by two) from (x, y), white for a one.
void stamp(Image& image, int x, int y, int version) {
  for (int bit = 0; bit < versionBits; ++bit) {
    fill(image, x + (bit % 6) * cell, y + (bit / 6) * cell, cell, cell, (version >> bit) & 1 ? 255 : 0);
  }
}

int readStamp(const Image& image, int x, int y) {
  int version = 0;
  for (int bit = 0; bit < versionBits; ++bit) {
    const std::uint8_t* p = image.at(x + (bit % 6) * cell + cell / 2, y + (bit / 6) * cell + cell / 2);
    if (p[0] + p[1] + p[2] > 3 * 128) version |= 1 << bit;
  }
  return version;
}

// A glyph: a few black strokes of an 8 x 14 cell, which vary with n as letters do.
void drawGlyph(Image& image, int x, int y, int n) {
  fill(image, x + 1, y + 2, 1, glyphHeight - 2, 0);
  fill(image, x + 1, y + 2 + (n % 5) * 2, glyphWidth - 2, 1, 0);
  if (n % 3 != 0) fill(image, x + glyphWidth - 2, y + 4, 1, glyphHeight - 4, 0);
  if (n / 7 % 2 != 0) fill(image, x + 3, y + 4 + n / 3 % 7, 2, 2, 0);
  if (n / 11 % 3 == 0) fill(image, x + 1, y + 1, glyphWidth - 2, 1, 0);
}

// The n-th typed glyph, in its place on the page.
void typeGlyph(Image& image, int n) {
  drawGlyph(image, pageX + 20 + (n % glyphsALine) * (glyphWidth + 1),
            pageY + 20 + (n / glyphsALine % linesAPage) * lineHeight, n);
}

// The white page showing a long text from its line `first` on; lines of different lengths,
// as prose has.
void showPage(Image& image, int first) {
  for (int y = pageY; y < pageY + pageHeight; ++y) std::fill_n(image.at(pageX, y), pageWidth * 4, 255);
  for (int row = 0; row < linesAPage; ++row) {
    const int line = first + row;
    const int glyphs = glyphsALine - (line * 37 % 41);
    for (int i = 0; i < glyphs; ++i) {
      drawGlyph(image, pageX + 20 + i * (glyphWidth + 1), pageY + 20 + row * lineHeight, (line * 7919 + i * 104729) % 9973);
    }
  }
}

// Screens whose changes carry no version stamp: they count bytes and updates only.
bool unstamped(Scenario s) { return s == typing || s == clockSent || s == clockKept || pointerScenario(s); }

// Where a scenario's stamp sits: inside the square, or in the top left corner.
std::pair<int, int> stampPlace(Scenario s) {
  return s == square || s == blue ? std::pair{squareX + 8, squareY + 8} : std::pair{16, 16};
}

// The shared screen of one run and the thread that changes it.
class Screen {
 public:
  Screen(Scenario scenario, Shared& shared) : scenario_(scenario), shared_(shared) {
    for (unsigned seed = 0; seed < (scenario == whole ? 6u : 1u); ++seed) {
      busy_.push_back(testing::busyScreen(width, height, seed));
    }
    show(0);
    if (scenario != still) script_ = std::thread([this] { changeLoop(); });
  }
  ~Screen() {
    stop_ = true;
    if (script_.joinable()) script_.join();
  }
  Result<Image> capture(const CaptureWish& wish) {
    std::lock_guard lock(mu_);
    if (!wish.pointer || !pointerScenario(scenario_)) return current_;
    // As the capture draws the pointer in on Windows: its pixels laid over the screen's.
    Image drawn = current_;
    const PointerShape shape = benchPointer();
    for (int y = 0; y < pointerHeight; ++y) {
      std::memcpy(drawn.at(pointerX_, pointerY_ + y), &shape.bgra[y * pointerWidth * 4], pointerWidth * 4);
    }
    return drawn;
  }
  PointerLook pointer() const { return PointerLook{true, pointerX_, pointerY_, 1}; }
  double scriptCpuMillis() const { return scriptCpu_.load(); }
  Scenario scenario() const { return scenario_; }

 private:
  void show(int version) {
    if (scenario_ == clockSent || scenario_ == clockKept) {
      // The clock's digits: a few strokes that differ from second to second.
      Image next = busy_[0];
      fill(next, barX, barY, barWidth, barHeight, 240);
      for (int digit = 0; digit < 5; ++digit) {
        fill(next, clockX + digit * 12, clockY + (version + digit) % 3 * 6, 8, 3, 30);
      }
      std::lock_guard lock(mu_);
      current_ = std::move(next);
      return;
    }
    if (pointerScenario(scenario_)) {
      // Across the busy part of the screen, a few pixels at a time, as a hand moves it.
      pointerX_ = 200 + version * 7 % 1400;
      pointerY_ = 300 + version * 3 % 600;
      if (version == 0) current_ = busy_[0];
      return;
    }
    if (scenario_ == typing) {
      // Each glyph joins the page as it stands: no version stamp, whose strip would cost
      // more than the glyph.
      std::lock_guard lock(mu_);
      if (version == 0) {
        current_ = busy_[0];
        for (int y = pageY; y < pageY + pageHeight; ++y) std::fill_n(current_.at(pageX, y), pageWidth * 4, 255);
      } else {
        typeGlyph(current_, version);
      }
      return;
    }
    Image next = busy_[scenario_ == whole ? version % busy_.size() : 0];
    if (scenario_ == square || scenario_ == blue) {
      fill(next, squareX, squareY, squareSide, squareSide, static_cast<std::uint8_t>(version * 37));
    }
    if (scenario_ == scrolling) showPage(next, version * linesANotch);
    auto [x, y] = stampPlace(scenario_);
    stamp(next, x, y, version % (1 << versionBits));
    {
      std::lock_guard lock(mu_);
      current_ = std::move(next);
    }
    shared_.changedAt[version % (1 << versionBits)] = nowNanos();
  }
  void changeLoop() {
    auto next = Clock::now();
    for (int version = 1; !stop_; ++version) {
      next += pauseBefore(version);
      std::this_thread::sleep_until(next);
      if (shared_.stilled == shared_.run) break;
      show(version);
      scriptCpu_ = cpuMillis(CLOCK_THREAD_CPUTIME_ID);
    }
  }
  // Still spells out of the blue vary, so that they fall at every point of the viewer's pace.
  std::chrono::milliseconds pauseBefore(int version) const {
    if (scenario_ == blue) return 700ms + std::chrono::milliseconds(version * 293 % 800);
    if (scenario_ == typing) return 143ms;
    if (scenario_ == scrolling) return 100ms;
    if (scenario_ == clockSent || scenario_ == clockKept) return 1000ms;
    if (pointerScenario(scenario_)) return 40ms;
    return scenario_ == square ? 20ms : 300ms;
  }
  Scenario scenario_;
  Shared& shared_;
  std::vector<Image> busy_;
  std::mutex mu_;
  Image current_;
  std::atomic<int> pointerX_ = 200, pointerY_ = 300;
  std::atomic<bool> stop_ = false;
  std::atomic<double> scriptCpu_ = 0;
  std::thread script_;
};

// Waits for the other process, but never for ever: a process that stops answering ends
// the bench with a message instead of a hang.
template <class Done>
void waitFor(Done done, const char* what) {
  const auto deadline = Clock::now() + 60s;
  while (!done()) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "bench: gave up waiting for %s\n", what);
      _exit(1);
    }
    std::this_thread::sleep_for(1ms);
  }
}

// The host process: a host per run, until told to end.
[[noreturn]] void hostProcess(Shared& shared) {
  for (int served = -1;; ) {
    waitFor([&] { return shared.run > served || shared.run == -2; }, "the next run");
    if (shared.run == -2) _exit(0);
    const int run = served = shared.run;
    Screen screen(static_cast<Scenario>(run / paces % scenarios), shared);
    auto h = newHost(
        "127.0.0.1", true, [](const Context&, const std::string&) { return true; },
        [&screen](const CaptureWish& wish) { return screen.capture(wish); },
        [](const event&) -> Status { return {}; }, {});
    if (!h) {
      std::fprintf(stderr, "host: %s\n", h.error().text().c_str());
      _exit(1);
    }
    if (screen.scenario() == clockKept) {
      auto layer = std::make_shared<OwnLayer>();
      layer->place(OwnWindow::bar, MonitorArea{barX, barY, barWidth, barHeight});
      (*h)->keepOwnLayer(std::move(layer));
    }
    if (static_cast<Scenario>(run / paces % scenarios) == pointerApart) {
      (*h)->sharePointer({[&screen] { return screen.pointer(); },
                          [](std::uint64_t) -> std::optional<PointerShape> { return benchPointer(); }});
    }
    std::snprintf(shared.invite, sizeof shared.invite, "%s", (*h)->invite().String().c_str());
    shared.ready = run;
    waitFor([&] { return shared.go == run; }, "the viewer to start");
    const double cpu = cpuMillis(CLOCK_PROCESS_CPUTIME_ID), script = screen.scriptCpuMillis();
    waitFor([&] { return shared.go != run; }, "the viewer to finish");
    shared.hostCpuMillis = cpuMillis(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    shared.scriptCpuMillis = screen.scriptCpuMillis() - script;
    shared.measured = run;
    waitFor([&] { return shared.released == run; }, "the viewer to see the screen settle");
    (*h)->stop();
    shared.finished = run;
  }
}

// All bytes through the loopback so far, when the bench has a network of its own. Read
// from /proc, which shows the reader's own network (sysfs shows the one it was mounted in).
std::optional<double> loopbackBytes(bool own) {
  if (!own) return std::nullopt;
  std::ifstream in("/proc/self/net/dev");
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos || line.substr(0, colon).find_first_not_of(' ') != line.find("lo:")) continue;
    return std::strtod(line.c_str() + colon + 1, nullptr);
  }
  return std::nullopt;
}

struct Figures {
  double updatesPerSecond = 0, answersPerSecond = 0;
  double latencyMedian = 0, latencyMin = 0, latencyMax = 0;
  double hostCpuPercent = 0, helperCpuPercent = 0, kilobytesPerSecond = 0;
  bool unmeasured = false;  // bytes, without a network of the bench's own
  // From the last change until the host has nothing more to send (its first "unchanged"):
  // on a slow link, the time until what went lighter is sharp again.
  std::optional<double> settledSeconds;
  double firstPictureMillis = 0;             // from the join's answer to the first picture
  std::array<double, 3> firstLatencies{};    // of the first changes shown, 0 when fewer came
};

Figures viewRun(Shared& shared, int run, std::chrono::seconds length, Pace pace, bool ownNetwork) {
  shared.run = run;
  waitFor([&] { return shared.ready == run; }, "the host to start");
  auto invite = parseInvite(shared.invite);
  auto v = dial(Context(), invite->Address, invite->Fingerprint, invite->Secret);
  if (!v) {
    std::fprintf(stderr, "dial: %s\n", v.error().text().c_str());
    std::exit(1);
  }
  const Scenario scenario = static_cast<Scenario>(run / paces % scenarios);
  // What the pacer is told of the host's cost.
  auto costOf = [pace](const FrameRefresh& answer) -> std::optional<std::chrono::microseconds> {
    if (pace == Pace::plain) return std::nullopt;
    if (pace == Pace::costless) return std::chrono::microseconds(0);
    return answer.hostCost;
  };
  auto [stampX, stampY] = stampPlace(scenario);
  // The same pauses as the product's frame loop.
  const app::AppTimings product;
  app::FramePacer pacer(product.framePause, product.firstPause, product.quickAfterChange, product.leastPause);
  // The first whole frame is not among the latencies: it is timed on its own, from the
  // join's answer to the picture, as the helper waits for it.
  const auto asked = Clock::now();
  if (!(*v)->refresh(Context())) std::exit(1);
  const double firstPicture = Millis(Clock::now() - asked).count();

  std::vector<double> latencies;
  int updates = 0, answers = 0, lastSeen = -1;
  std::optional<PointerView> lastPointer;
  const auto bytesBefore = loopbackBytes(ownNetwork);
  shared.go = run;
  const auto started = Clock::now();
  const double helperCpuBefore = cpuMillis(CLOCK_PROCESS_CPUTIME_ID);
  while (Clock::now() - started < length) {
    auto refreshed = (*v)->refresh(Context());
    if (!refreshed) {
      std::fprintf(stderr, "frame: %s\n", refreshed.error().text().c_str());
      std::exit(1);
    }
    ++answers;
    if (pointerScenario(scenario)) {
      // What the helper sees move: a new picture, or the pointer drawn on the one it has.
      if (refreshed->changed || refreshed->pointer != lastPointer) ++updates;
      lastPointer = refreshed->pointer;
    } else if (refreshed->changed && unstamped(scenario)) {
      ++updates;
    } else if (refreshed->changed) {
      const int version = readStamp(refreshed->picture, stampX, stampY);
      app::bitmap picture = app::toBitmap(std::move(refreshed->picture));  // the window's part
      (void)picture;
      const std::int64_t shown = nowNanos();
      ++updates;
      const std::int64_t changed = shared.changedAt[version];
      // A stamp misread (which would name a version not yet shown) counts no latency.
      if (version != lastSeen && changed != 0 && changed <= shown) {
        latencies.push_back((shown - changed) / 1e6);
        lastSeen = version;
      }
    }
    auto pause = pacer.afterAnswer(refreshed->share, costOf(*refreshed), Clock::now(), refreshed->held);
    std::this_thread::sleep_for(pause);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double helperCpu = cpuMillis(CLOCK_PROCESS_CPUTIME_ID) - helperCpuBefore;
  const auto bytesAfter = loopbackBytes(ownNetwork);
  shared.go = -1;
  waitFor([&] { return shared.measured == run; }, "the host's figures");
  std::optional<double> settled;
  if (scenario != still) {
    shared.stilled = run;
    const std::int64_t stilledAt = nowNanos();
    const auto giveUp = Clock::now() + 20s;
    std::int64_t lastAnswer = nowNanos();
    while (Clock::now() < giveUp) {
      auto refreshed = (*v)->refresh(Context());
      if (!refreshed) break;
      if (!refreshed->changed) {
        // The last change may have come just before the stop: count from the later of the two.
        // An answer the host held came when its wait was up: the host had nothing more to
        // send once the answer before it was in.
        const std::int64_t lastChange = std::max(stilledAt, shared.changedAt[lastSeen < 0 ? 0 : lastSeen].load());
        settled = std::max(0.0, ((refreshed->held ? lastAnswer : nowNanos()) - lastChange) / 1e9);
        break;
      }
      lastAnswer = nowNanos();
      if (const int version = readStamp(refreshed->picture, stampX, stampY); !unstamped(scenario) && version >= 0) {
        lastSeen = version;
      }
      std::this_thread::sleep_for(
          pacer.afterAnswer(refreshed->share, costOf(*refreshed), Clock::now(), refreshed->held));
    }
  }
  shared.released = run;
  waitFor([&] { return shared.finished == run; }, "the host to stop");
  (*v)->leave();

  Figures f;
  f.updatesPerSecond = updates / seconds;
  f.answersPerSecond = answers / seconds;
  f.firstPictureMillis = firstPicture;
  // Before the gauge has learnt the link: the first changes, in the order they came.
  for (std::size_t i = 0; i < latencies.size() && i < 3; ++i) f.firstLatencies[i] = latencies[i];
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    f.latencyMedian = latencies[latencies.size() / 2];
    f.latencyMin = latencies.front();
    f.latencyMax = latencies.back();
  }
  f.settledSeconds = settled;
  f.hostCpuPercent = 100.0 * (shared.hostCpuMillis - shared.scriptCpuMillis) / (seconds * 1000.0);
  f.helperCpuPercent = 100.0 * helperCpu / (seconds * 1000.0);
  if (bytesBefore && bytesAfter) {
    f.kilobytesPerSecond = (*bytesAfter - *bytesBefore) / seconds / 1000.0;
  } else {
    f.unmeasured = true;
  }
  return f;
}

void print(const char* pacing, const Figures& f) {
  char settled[48] = "";
  if (f.settledSeconds) std::snprintf(settled, sizeof settled, " | settled %.2f s after", *f.settledSeconds);
  std::printf("  %-8s %6.1f upd/s %6.1f answers/s | latency median %6.1f ms (%5.1f-%6.1f) | host cpu %5.1f %% | "
              "helper cpu %5.1f %% | %8.1f kB/s (%6.0f kB a minute)%s%s\n",
              pacing, f.updatesPerSecond, f.answersPerSecond, f.latencyMedian, f.latencyMin, f.latencyMax,
              f.hostCpuPercent, f.helperCpuPercent, f.kilobytesPerSecond, f.kilobytesPerSecond * 60,
              f.unmeasured ? " (not measured)" : "", settled);
  std::printf("           first picture %6.1f ms | first changes %6.1f %6.1f %6.1f ms\n", f.firstPictureMillis,
              f.firstLatencies[0], f.firstLatencies[1], f.firstLatencies[2]);
}

// A network of the bench's own, with its loopback up; false without the rights to make one.
bool ownNetwork() { return unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0; }

// Puts a 2 Mbit/s token bucket on the bench's own loopback; false (and says why) when it
// cannot. The loopback's MTU of 64 KiB is brought down to Ethernet's first: a bucket
// smaller than a packet never lets that packet through, and the connection then stalls.
bool slowLink() {
  const int mtu = std::system("ip link set lo mtu 1500");
  const int bucket = mtu == 0 ? std::system("tc qdisc add dev lo root tbf rate 2mbit burst 32kbit latency 400ms")
                              : mtu;
  if (bucket != 0) std::printf("2 Mbit/s: skipped, no token bucket on the loopback (ip or tc failed)\n");
  return bucket == 0;
}

// Prints the loopback's queue counters (sent, dropped, over the limit), so a figure that
// looks too good shows whether the bucket was in the way at all.
void printBucket() {
  std::fflush(stdout);
  (void)std::system("tc -s qdisc show dev lo | sed 's/^/  tc: /'");
}

// One table: every scenario at every pace, from run `first` on.
// The scenario a run is limited to, when one was named; -1 runs them all.
int onlyScenario = -1;

void table(Shared& shared, int first, std::chrono::seconds length, bool own) {
  for (int i = 0; i < scenarios * paces; ++i) {
    if (onlyScenario >= 0 && i / paces != onlyScenario) continue;
    const auto pace = static_cast<Pace>(i % paces);
    if (pace == Pace::plain) std::printf("%s\n", scenarioNames[i / paces]);
    // A change out of the blue comes about once a second: a longer run sees enough of them.
    const auto runFor = i / paces == blue ? 2 * length : length;
    print(paceNames[i % paces], viewRun(shared, first + i, runFor, pace, own));
    std::fflush(stdout);
  }
}

}  // namespace

// With "fast", the 2 Mbit/s table is left out; a number after it runs that scenario only.
int main(int argc, char** argv) {
  const bool fastOnly = argc > 1 && std::strcmp(argv[1], "fast") == 0;
  if (argc > 2) onlyScenario = std::atoi(argv[2]) % scenarios;
  const bool own = ownNetwork();
  // Forked before any thread starts, so that the host process has a runtime of its own.
  auto* shared = static_cast<Shared*>(
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED) return 1;
  new (shared) Shared();
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the host process never outlives the bench
    hostProcess(*shared);
  }

  std::printf("live view at %d x %d over loopback, %lld s a run; plain: 200 ms after every answer; paced: by what "
              "changes; dur=0: by what changes, the host claiming no cost\n",
              width, height, static_cast<long long>(runLength.count()));
  table(*shared, 0, runLength, own);
  std::printf("\nthe same through a 2 Mbit/s token bucket, %lld s a run\n",
              static_cast<long long>(slowRunLength.count()));
  if (fastOnly) {
    std::printf("2 Mbit/s: skipped, asked for the fast table only\n");
  } else if (!own) {
    std::printf("2 Mbit/s: skipped, the bench has no network of its own to slow down\n");
  } else if (slowLink()) {
    table(*shared, scenarios * paces, slowRunLength, own);
    printBucket();
  }
  shared->run = -2;
  waitpid(child, nullptr, 0);
  return 0;
}
