// Viewing on Windows (run under Wine on a virtual display of the size to measure, 1920 x 1080
// or 3840 x 2160): where the time of a frame goes, step by step, for a small change and for a
// whole busy screen. Medians of the GDI capture (its copies from the screen, GetDIBits and
// the conversion apart), the compare with the frame before, the encoding, the host's whole
// answer, decoding on the helper's side, the copy and conversion for drawing, and the scaling
// and painting into a helper's window of 1600 x 900; then a viewing loop over loopback TLS as
// the program's (request, decode, convert, draw on the window thread), whose host hands out
// prepared frames, for the transfer (request to picture, less the host's reported cost and
// the decoding) and request to drawn frame. Each change is measured as a viewer that shows
// the picture larger than half gets it, and as one that shows it at half size or smaller
// (shown_scale.h) does. Also a look at a still screen: some rows alone, copied and compared,
// as the host looks between a helper's frames.
//   viewing_bench [helper-width helper-height]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/core/bitmap.h"
#include "base/jpeg.h"
#include "picture/frame_history.h"
#include "picture/frame_tiles.h"
#include "picture/still_look.h"
#include "screen/capture_windows.h"
#include "screen/pixels.h"
#include "screen/screen_windows.h"
#include "session/host.h"
#include "session/viewer.h"
#include "synthetic_screen.h"

using namespace kolibrant;
using kolibrant::testing::busyScreen;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

constexpr int rounds = 15;
constexpr int loopFrames = 20;
constexpr UINT msgFrame = WM_APP + 1;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Step>
double medianMillis(Step step) {
  step();
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto started = Clock::now();
    step();
    times.push_back(Millis(Clock::now() - started).count());
  }
  return median(times);
}

// A small change: a few words typed into a text area, some 96 x 20 pixels.
Image typedInto(const Image& before) {
  Image after = before;
  const int x0 = before.width / 3, y0 = before.height / 3;
  for (int y = y0; y < y0 + 20; ++y) {
    for (int x = x0; x < x0 + 96; ++x) {
      const bool ink = ((x * 7 + y * 3) % 11) < 3 && (x - x0) % 12 < 9;
      std::uint8_t* p = after.at(x, y);
      p[0] = p[1] = p[2] = ink ? 20 : 250;
    }
  }
  return after;
}

// The helper's window: draws the last frame letter-boxed into its client area, as the
// program's canvas does. Window thread only.
const app::bitmap* shownFrame = nullptr;

void drawFrame(HDC dc, HWND window, const app::bitmap& picture) {
  RECT client;
  ::GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  const int fitW = std::min(w, h * picture.w / picture.h), fitH = fitW * picture.h / picture.w;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.w, -picture.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchDIBits(dc, (w - fitW) / 2, (h - fitH) / 2, fitW, fitH, 0, 0, picture.w, picture.h, picture.pixels.data(),
                  &info, DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == msgFrame) {
    shownFrame = reinterpret_cast<const app::bitmap*>(l);
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    if (shownFrame != nullptr) drawFrame(dc, window, *shownFrame);
    ::EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return ::DefWindowProcW(window, message, w, l);
}

HWND makeWindow(int clientW, int clientH) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KolibrantViewingBench";
  ::RegisterClassW(&windowClass);
  RECT frame{0, 0, clientW, clientH};
  ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  return ::CreateWindowExW(0, windowClass.lpszClassName, L"Viewing bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

void pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// The capture's own steps, timed through its GDI seam.
double copiesMs = 0, getBitsMs = 0;
int copies = 0;
BOOL WINAPI timedBitBlt(HDC to, int x, int y, int w, int h, HDC from, int x1, int y1, DWORD rop) {
  const auto started = Clock::now();
  const BOOL done = ::BitBlt(to, x, y, w, h, from, x1, y1, rop);
  copiesMs += Millis(Clock::now() - started).count();
  ++copies;
  return done;
}
int WINAPI timedGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT use) {
  const auto started = Clock::now();
  const int done = ::GetDIBits(dc, bitmap, start, lines, bits, info, use);
  getBitsMs += Millis(Clock::now() - started).count();
  return done;
}

// One whole screen copied in bands of `bandBytes` into a compatible bitmap or a DIB
// section: what a frame's copies cost by their size, and the frame's.
double copiedInBands(ScreenSize size, std::size_t bandBytes, bool dibSection) {
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), size.width, -size.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = dibSection ? ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                              : ::CreateCompatibleBitmap(screen, size.width, size.height);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  const int rows = std::clamp(static_cast<int>(bandBytes / (static_cast<std::size_t>(size.width) * 4)), 1,
                              size.height);
  const double took = medianMillis([&] {
    for (int top = 0; top < size.height; top += rows) {
      ::BitBlt(memory, 0, top, size.width, std::min(rows, size.height - top), screen, 0, top, SRCCOPY | CAPTUREBLT);
    }
    ::GdiFlush();
  });
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return took;
}

struct Steps {
  double compare = 0, encode = 0, answer = 0, decode = 0, convert = 0, paint = 0;
  double toPicture = 0, hostCost = 0, toDrawn = 0;
  std::size_t bytes = 0;
};

// The helper's side of one answer: decoding into the picture it holds.
template <class Decode>
double decodeMillis(const Image& held, Decode decode) {
  std::vector<double> times;
  for (int i = 0; i <= rounds; ++i) {
    Image picture = held;
    auto started = Clock::now();
    decode(picture);
    if (i > 0) times.push_back(Millis(Clock::now() - started).count());
  }
  return median(times);
}

// The viewing loop over loopback: the host alternates between `before` and `after`.
bool viewingLoop(HWND window, const Image& before, const Image& after, int shown, Steps& steps) {
  std::atomic<int> version = 0;
  auto h = newHost(
      "127.0.0.1", true, [](const Context&, const std::string&) { return true; },
      [&]() -> Result<Image> { return version % 2 == 0 ? before : after; },
      [](const event&) -> Status { return {}; }, {});
  if (!h) {
    std::fprintf(stderr, "host: %s\n", h.error().text().c_str());
    return false;
  }
  auto remote = dial(Context(), (*h)->invite().Address, (*h)->invite().Fingerprint, (*h)->invite().Secret);
  if (!remote) {
    std::fprintf(stderr, "dial: %s\n", remote.error().text().c_str());
    return false;
  }
  (void)(*remote)->showAt(shown);
  std::vector<double> toPicture, hostCost, toDrawn;
  std::atomic<bool> failed = false, finished = false;
  std::thread loop([&] {
    for (int i = 0; i < loopFrames && !failed; ++i) {
      ++version;
      const auto requested = Clock::now();
      auto refreshed = (*remote)->refresh(Context());
      if (!refreshed || !refreshed->changed) {
        if (!refreshed) std::fprintf(stderr, "frame: %s\n", refreshed.error().text().c_str());
        failed = true;
        break;
      }
      const auto arrived = Clock::now();
      auto next = std::make_shared<const app::bitmap>(app::toBitmap(std::move(refreshed->picture)));
      // Returns once the window thread has drawn it.
      ::SendMessageW(window, msgFrame, 0, reinterpret_cast<LPARAM>(next.get()));
      // The first answers are whole frames; the loop measures the changes after them.
      if (i < 2) continue;
      toPicture.push_back(Millis(arrived - requested).count());
      if (refreshed->hostCost) hostCost.push_back(Millis(*refreshed->hostCost).count());
      toDrawn.push_back(Millis(Clock::now() - requested).count());
    }
    finished = true;
    ::PostMessageW(window, WM_NULL, 0, 0);
  });
  MSG msg;
  while (!finished && ::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  loop.join();
  shownFrame = nullptr;
  (*remote)->leave();
  (*h)->stop();
  steps.toPicture = median(toPicture);
  steps.hostCost = median(hostCost);
  steps.toDrawn = median(toDrawn);
  return !failed;
}

// Every step but the capture for a change from `before` to `after`, as our viewer asks when
// it shows the picture at 1 / `fraction` of its size.
bool measure(HWND window, const Image& before, const Image& after, int fraction, Steps& steps) {
  const long long tilesLimit = static_cast<long long>(after.width) * after.height / 2;
  std::optional<std::vector<PixelRect>> regions;
  steps.compare = medianMillis([&] { regions = changedRegions(before, after, tilesLimit); });
  // At half size a whole change is one tile over the whole frame.
  if (!regions && fraction > 1) regions = std::vector<PixelRect>{PixelRect{0, 0, after.width, after.height}};
  const bool tiles = regions.has_value();
  std::string body;
  JpegBuffer jpeg;
  const TileLook look{frameQuality, fraction, true};
  steps.encode = medianMillis([&] {
    if (tiles) {
      body = *encodeTiles(after, *regions, look);
    } else {
      jpeg = *encodeJpeg(after);
    }
  });
  steps.bytes = tiles ? body.size() : jpeg.size();
  FrameWish wish{.tilesAccepted = true, .knownTables = true, .shown = fraction};
  std::vector<double> answers;
  for (int i = 0; i <= rounds; ++i) {
    FrameHistory history;
    auto first = history.answer(before, wish);
    const std::string tag = first->response.etag;
    wish.ifNoneMatch = tag;
    Image next = after;
    auto started = Clock::now();
    auto answer = history.answer(std::move(next), wish);
    if (i > 0) answers.push_back(Millis(Clock::now() - started).count());
    wish.ifNoneMatch = "";
    if (!answer) return false;
  }
  steps.answer = median(answers);

  auto held = decodeJpeg(encodeJpeg(before)->view(), PixelOrder::bgra);
  if (!held) return false;
  steps.decode = decodeMillis(*held, [&](Image& picture) {
    if (tiles) {
      (void)applyTiles(ByteView(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), picture);
    } else {
      picture = *decodeJpeg(jpeg.view(), PixelOrder::bgra);
    }
  });
  Image shown = *held;
  if (tiles) {
    (void)applyTiles(ByteView(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), shown);
  } else {
    shown = *decodeJpeg(jpeg.view(), PixelOrder::bgra);
  }
  // The viewer hands out a copy of the picture it holds; the app makes it a bitmap.
  app::bitmap bitmap;
  steps.convert = medianMillis([&] {
    Image copy = shown;
    bitmap = app::toBitmap(std::move(copy));
  });
  HDC dc = ::GetDC(window);
  steps.paint = medianMillis([&] {
    drawFrame(dc, window, bitmap);
    ::GdiFlush();
  });
  ::ReleaseDC(window, dc);
  return viewingLoop(window, before, after, fraction, steps);
}

}  // namespace

int main(int argc, char** argv) {
  ::SetProcessDPIAware();
  const int helperW = argc > 2 ? std::atoi(argv[1]) : 1600;
  const int helperH = argc > 2 ? std::atoi(argv[2]) : 900;
  HWND window = makeWindow(helperW, helperH);
  pump();

  const ScreenSize size = dimensions();
  GdiCalls timed;
  timed.bitBlt = &timedBitBlt;
  timed.getDIBits = &timedGetDIBits;
  Image screen;
  const double capture = medianMillis([&] { screen = *captureScreen(size, timed); });
  const double getBits = getBitsMs / (rounds + 1);
  PixelBuffer dib(screen.pixels.size());
  std::fill(dib.begin(), dib.end(), std::uint8_t{90});
  const double convert = medianMillis([&] { rgbaFromDib(dib.data(), screen); });
  const int framesTaken = rounds + 1;
  const double perCopy = copiesMs / copies, copiesPerFrame = static_cast<double>(copies) / framesTaken;

  // A look at a still screen as the host makes it between a helper's frames: some rows
  // alone, compared with the frame found still before.
  const Image still = *captureScreen(size, GdiCalls{});
  StillLook looks;
  const int seeAll = looks.looksToSeeAll(size.width, size.height);
  copies = 0;
  copiesMs = 0;
  getBitsMs = 0;
  CaptureWish glance;
  Image rows;
  const double look = medianMillis([&] {
    glance.stripes = looks.next(size.width, size.height);
    rows = *captureScreen(size, timed, glance);
  });
  const double lookCopies = static_cast<double>(copies) / framesTaken, lookCopiesMs = copiesMs / framesTaken;
  const double lookGetBits = getBitsMs / framesTaken;
  bool matched = true;
  const double lookCompare = medianMillis([&] { matched = stripesMatch(rows, *glance.stripes, still) && matched; });

  const Image desktop = testing::syntheticScreen(size.width, size.height);
  const Image typed = typedInto(desktop);
  const Image busyA = busyScreen(size.width, size.height, 0), busyB = busyScreen(size.width, size.height, 1);
  Steps small, busy, smallHalf, busyHalf;
  if (!measure(window, desktop, typed, 1, small) || !measure(window, busyA, busyB, 1, busy) ||
      !measure(window, desktop, typed, 2, smallHalf) || !measure(window, busyA, busyB, 2, busyHalf)) {
    return 1;
  }

  RECT client;
  ::GetClientRect(window, &client);
  std::printf("screen %d x %d, helper's window %ld x %ld, JPEG quality %d\n", size.width, size.height, client.right,
              client.bottom, frameQuality);
  std::printf("capture (GDI, median): %.2f ms; its %.1f copies from the screen %.2f ms (%.2f ms each), GetDIBits "
              "%.2f ms (means), conversion to RGBA %.2f ms (median)\n",
              capture, copiesPerFrame, perCopy * copiesPerFrame, perCopy, getBits, convert);
  std::printf("a look at a still screen (median): %.2f ms for %d of %d rows in %.1f copies (%.2f ms), GetDIBits "
              "%.2f ms (means), compare %.2f ms (%s); every row seen within %d looks\n",
              look, rows.height, size.height, lookCopies, lookCopiesMs, lookGetBits, lookCompare,
              matched ? "the same" : "changed", seeAll);
  const auto row = [&](const char* name, auto value) {
    std::printf("%-44s %14.2f %18.2f %14.2f %18.2f\n", name, value(small), value(busy), value(smallHalf),
                value(busyHalf));
  };
  std::printf("copies of a whole screen by band (median ms): band MiB, copies, into a compatible bitmap, into a "
              "DIB section\n");
  for (std::size_t mib : {1, 2, 4, 8, 16, 64}) {
    const std::size_t bytes = mib << 20;
    const int rows = std::clamp(static_cast<int>(bytes / (static_cast<std::size_t>(size.width) * 4)), 1, size.height);
    std::printf("  %3zu %4d %8.2f %8.2f\n", mib, (size.height + rows - 1) / rows, copiedInBands(size, bytes, false),
                copiedInBands(size, bytes, true));
  }
  std::printf("%-44s %14s %18s %14s %18s\n", "step (median, ms)", "small change", "whole busy screen",
              "small at half", "whole busy at half");
  row("capture (GDI)", [&](const Steps&) { return capture; });
  row("compare with the frame before", [](const Steps& s) { return s.compare; });
  row("encode (tiles / whole JPEG)", [](const Steps& s) { return s.encode; });
  row("host's answer (compare, encode, keep)", [](const Steps& s) { return s.answer; });
  row("transfer (loopback TLS)",
      [](const Steps& s) { return std::max(0.0, s.toPicture - s.hostCost - s.decode); });
  row("decode on the helper's side", [](const Steps& s) { return s.decode; });
  row("picture copy and toBitmap", [](const Steps& s) { return s.convert; });
  row("scale and paint (StretchDIBits)", [](const Steps& s) { return s.paint; });
  row("sum with the capture", [&](const Steps& s) { return capture + s.answer + s.decode + s.convert + s.paint; });
  row("loop: request to picture", [](const Steps& s) { return s.toPicture; });
  row("loop: host's reported cost", [](const Steps& s) { return s.hostCost; });
  row("loop: request to drawn", [](const Steps& s) { return s.toDrawn; });
  std::printf("%-44s %14zu %18zu %14zu %18zu\n", "answer bytes", small.bytes, busy.bytes, smallHalf.bytes,
              busyHalf.bytes);
  return 0;
}
