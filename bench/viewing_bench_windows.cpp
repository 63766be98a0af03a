// Viewing at 1920 x 1080 on Windows (run under Wine on the virtual display): the medians of
// the steps of one frame (GDI capture, JPEG encode, decode, conversion for drawing and the
// drawing itself), then the frame period of a viewing loop over loopback TLS that works as
// the program's: request a frame, decode, convert, hand it to the window thread, wait until
// it is drawn, pause 200 ms, and again. Prints frames per second, the median from request to
// drawn frame and, last, ratio_to_design = period / (200 ms + capture + encode + decode + draw).

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/core/bitmap.h"
#include "base/jpeg.h"
#include "screen/screen_windows.h"
#include "session/host.h"
#include "session/viewer.h"

using namespace kolibrant;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

constexpr int rounds = 25;
constexpr int loopFrames = 40;
constexpr auto framePause = std::chrono::milliseconds(200);
constexpr UINT msgFrame = WM_APP + 1;

double median(std::vector<double> values) {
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

// The viewing window: draws the last frame letter-boxed into its client area.
// Window thread only.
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

HWND makeWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KolibrantViewingBench";
  ::RegisterClassW(&windowClass);
  return ::CreateWindowExW(0, windowClass.lpszClassName, L"Viewing bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 480, 160,
                           960, 760, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

}  // namespace

int main() {
  ::SetProcessDPIAware();
  HWND window = makeWindow();
  pump();

  Image screen;
  const double capture = medianMillis([&] { screen = *kolibrant::capture(); });
  JpegBuffer jpeg;
  const double encode = medianMillis([&] { jpeg = *encodeJpeg(screen); });
  Image decoded;
  const double decode = medianMillis([&] { decoded = *decodeJpeg(jpeg.view(), PixelOrder::bgra); });
  app::bitmap picture;
  std::vector<double> converts;
  for (int i = 0; i < rounds; ++i) {
    Image copy = decoded;  // the loop hands its own decoded frame over
    auto started = Clock::now();
    picture = app::toBitmap(std::move(copy));
    converts.push_back(Millis(Clock::now() - started).count());
  }
  const double convert = median(converts);
  HDC dc = ::GetDC(window);
  const double draw = medianMillis([&] {
    drawFrame(dc, window, picture);
    ::GdiFlush();
  });
  ::ReleaseDC(window, dc);

  auto h = newHost(
      "127.0.0.1", true, [](const Context&, const std::string&) { return true; }, [] { return kolibrant::capture(); },
      [](const event&) -> Status { return {}; }, {});
  if (!h) {
    std::fprintf(stderr, "host: %s\n", h.error().text().c_str());
    return 1;
  }
  auto remote = dial(Context(), (*h)->invite().Address, (*h)->invite().Fingerprint, (*h)->invite().Secret);
  if (!remote) {
    std::fprintf(stderr, "dial: %s\n", remote.error().text().c_str());
    return 1;
  }

  // The loop's thread fetches and converts; the window thread draws, as in the program.
  std::vector<Clock::time_point> requests;
  std::vector<double> toDrawn;
  std::atomic<bool> failed = false, finished = false;
  std::thread loop([&] {
    for (int i = 0; i < loopFrames && !failed; ++i) {
      const auto requested = Clock::now();
      requests.push_back(requested);
      auto image = (*remote)->frame(Context());
      if (!image) {
        std::fprintf(stderr, "frame: %s\n", image.error().text().c_str());
        failed = true;
        break;
      }
      auto next = std::make_shared<const app::bitmap>(app::toBitmap(std::move(*image)));
      // Returns once the window thread has drawn it.
      ::SendMessageW(window, msgFrame, 0, reinterpret_cast<LPARAM>(next.get()));
      toDrawn.push_back(Millis(Clock::now() - requested).count());
      std::this_thread::sleep_for(framePause);
    }
    finished = true;
    ::PostMessageW(window, WM_NULL, 0, 0);
  });
  MSG msg;
  while (!finished && ::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  loop.join();
  (*remote)->leave();
  (*h)->stop();
  if (failed || requests.size() < 3) return 1;

  std::vector<double> periods;
  for (std::size_t i = 1; i < requests.size(); ++i) periods.push_back(Millis(requests[i] - requests[i - 1]).count());
  const double period = median(periods);
  const double design = Millis(framePause).count() + capture + encode + decode + convert + draw;
  std::printf("screen: %d x %d, JPEG quality %d, %zu bytes\n", screen.width, screen.height, frameQuality,
              jpeg.size());
  std::printf("capture (GDI): %.2f ms\n", capture);
  std::printf("encode (JPEG): %.2f ms\n", encode);
  std::printf("decode (JPEG to BGRA): %.2f ms\n", decode);
  std::printf("toBitmap: %.2f ms\n", convert);
  std::printf("draw (StretchDIBits letter-boxed): %.2f ms\n", draw);
  std::printf("viewing loop: %zu frames, period %.1f ms, %.2f frames per second\n", requests.size(), period,
              1000.0 / period);
  std::printf("request to drawn frame: %.1f ms (median)\n", median(toDrawn));
  std::printf("design period: %.1f ms\n", design);
  std::printf("ratio_to_design: %.3f\n", period / design);
  return 0;
}
