// What a frame costs the sharing pc at 1920 x 1080 when the helper asks for changes only,
// next to today's whole frame, for four scripted screens: nothing changes; a line of text
// grows by a word a frame in an editor-like window; a page scrolls by 40 pixels a frame;
// a 640 x 360 region plays noise. Bytes are the answer as it goes out (HTTP head and
// body, before TLS); CPU is the host's own thread time for comparing and encoding.
// Then a whole busy screen replaced at each lighter step a helper on a slow link may ask
// for, and the answers that make its picture sharp again once the screen is still.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/jpeg.h"
#include "picture/frame_history.h"
#include "picture/frame_tiles.h"
#include "synthetic_screen.h"

using namespace kolibrant;

namespace {

constexpr int width = 1920, height = 1080;
constexpr int frames = 40;

double threadMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void fill(Image& image, PixelRect r, std::uint8_t value) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    std::uint8_t* p = image.at(r.x, y);
    for (int x = 0; x < r.width; ++x, p += 4) p[0] = p[1] = p[2] = value, p[3] = 255;
  }
}

// A letter-sized pattern of dark strokes, different for every letter.
void letter(Image& image, int x, int y, unsigned seed) {
  for (int row = 0; row < 13; ++row) {
    for (int column = 0; column < 7; ++column) {
      unsigned bits = (seed * 2654435761u) >> ((row * 7 + column) % 29);
      if ((column == 0 || column == 6 || row % 6 == 0 || (bits & 3) == 0) && ((bits >> 2) & 1)) {
        std::uint8_t* p = image.at(x + column, y + row);
        p[0] = p[1] = p[2] = 25;
      }
    }
  }
}

// `words` words of text on one line from (x, y), 8 pixels a letter, 5 letters a word.
void line(Image& image, int x, int y, int words, unsigned seed) {
  for (int w = 0; w < words; ++w) {
    for (int l = 0; l < 5; ++l) letter(image, x + (w * 6 + l) * 8, y, seed + w * 31 + l);
  }
}

// An editor window over the desktop: a white page with lines of text.
Image editor(int typedWords) {
  Image image = testing::syntheticScreen(width, height);
  fill(image, {120, 140, 1280, 760}, 250);
  fill(image, {120, 140, 1280, 30}, 215);
  for (int row = 0; row < 20; ++row) line(image, 140, 190 + row * 22, 18 + row % 5, 7 + row * 101);
  // The typed text wraps after 20 words, as the window is only so wide.
  for (int row = 0; typedWords > 0; ++row, typedWords -= 20) {
    line(image, 140, 190 + (20 + row) * 22, std::min(typedWords, 20), 9999 + row * 20 * 31);
  }
  return image;
}

// A long page of text and pictures, seen through the screen from its title bar down.
Image scrolled(int offset) {
  static const Image page = [] {
    Image p = Image::uninitialised(width, height * 3);
    fill(p, {0, 0, width, p.height}, 248);
    for (int y = 20; y + 13 < p.height; y += 22) line(p, 100, y, 14 + (y / 22) % 9, y);
    for (int y = 300; y + 200 < p.height; y += 700) {
      for (int r = 0; r < 200; ++r) {
        std::uint8_t* q = p.at(1100, y + r);
        for (int c = 0; c < 600; ++c, q += 4) q[0] = (c + r) % 256, q[1] = (c * r / 64) % 256, q[2] = r, q[3] = 255;
      }
    }
    return p;
  }();
  Image image = testing::syntheticScreen(width, height);
  const int top = height / 12;
  for (int y = top; y < height; ++y) {
    std::copy_n(page.at(0, y - top + offset), image.stride(), image.at(0, y));
  }
  return image;
}

// The desktop with a video-sized region of fresh noise.
Image noisy(unsigned frame) {
  Image image = testing::syntheticScreen(width, height);
  unsigned state = 2463534242u + frame * 7919u;
  for (int y = 360; y < 720; ++y) {
    std::uint8_t* p = image.at(640, y);
    for (int x = 0; x < 640; ++x, p += 4) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      p[0] = state & 0xFF, p[1] = (state >> 8) & 0xFF, p[2] = (state >> 16) & 0xFF;
    }
  }
  return image;
}

// The bytes of the answer's head as the server writes it.
std::size_t headBytes(const ServerResponse& r, std::size_t body) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " OK\r\nCache-Control: no-store\r\n";
  if (!r.contentType.empty()) head += "Content-Type: " + r.contentType + "\r\n";
  if (!r.etag.empty()) head += "ETag: " + r.etag + "\r\n";
  if (r.status != 304) head += "Content-Length: " + std::to_string(body) + "\r\n";
  return head.size() + 2;
}

std::size_t answerBytes(const ServerResponse& r) {
  std::size_t body = r.jpeg.size() > 0 ? r.jpeg.size() : r.body.size();
  return headBytes(r, body) + body;
}

void scenario(const char* name, const std::function<Image(int)>& screen) {
  FrameHistory today, changes, short_;
  // The first frame is whole either way; the figures are of the frames after it.
  auto first = changes.answer(screen(0), FrameWish{});
  std::string tag = first->response.etag;
  std::string shortTag = short_.answer(screen(0), FrameWish{})->response.etag;
  double todayBytes = 0, todayMillis = 0, newBytes = 0, newMillis = 0, shortBytes = 0;
  int notModified = 0, tileAnswers = 0;
  for (int i = 1; i <= frames; ++i) {
    // Each answer gets a capture fresh in memory, as a real capture is.
    const Image capture = screen(i);
    Image copy = capture;
    double started = threadMillis();
    auto whole = today.answer(std::move(copy), FrameWish{});
    todayMillis += threadMillis() - started;
    todayBytes += static_cast<double>(answerBytes(whole->response));

    copy = capture;
    started = threadMillis();
    auto answer = changes.answer(std::move(copy), FrameWish{tag, true});
    newMillis += threadMillis() - started;
    const ServerResponse& response = answer->response;
    newBytes += static_cast<double>(answerBytes(response));
    if (response.status == 304) ++notModified;
    if (response.contentType == tilesMediaType) ++tileAnswers;
    if (!response.etag.empty()) tag = response.etag;

    // The same to a viewer that makes the JPEG tables itself.
    auto shortAnswer = short_.answer(Image(capture), FrameWish{shortTag, true, 0, true});
    shortBytes += static_cast<double>(answerBytes(shortAnswer->response));
    if (!shortAnswer->response.etag.empty()) shortTag = shortAnswer->response.etag;
  }
  std::printf("%-10s whole %9.0f B %6.2f ms | changes %9.0f B %6.2f ms | bytes %6.1f %% cpu %6.1f %% | "
              "without tables %9.0f B %6.1f %% | 304 %d, tiles %d, whole %d of %d\n",
              name, todayBytes / frames, todayMillis / frames, newBytes / frames, newMillis / frames,
              100.0 * newBytes / todayBytes, 100.0 * newMillis / todayMillis, shortBytes / frames,
              100.0 * shortBytes / todayBytes, notModified, tileAnswers, frames - notModified - tileAnswers, frames);
}

// A whole busy screen replaced at each lighter step: the bytes and host CPU of the answer,
// and what the still screen after it costs until the helper's picture is sharp again.
void lighterSteps(const char* name, const std::function<Image(int)>& screen) {
  for (int step = 0; step <= maxLighter; ++step) {
    FrameHistory history;
    std::string tag = history.answer(screen(0), FrameWish{})->response.etag;
    double bytes = 0, millis = 0;
    for (int i = 1; i <= frames; ++i) {
      const double started = threadMillis();
      auto answer = history.answer(screen(i), FrameWish{tag, true, step});
      millis += threadMillis() - started;
      bytes += static_cast<double>(answerBytes(answer->response));
      tag = answer->response.etag;
    }
    double sharpBytes = 0, sharpMillis = 0;
    int pieces = 0;
    for (;; ++pieces) {
      const double started = threadMillis();
      auto answer = history.answer(screen(frames), FrameWish{tag, true, step});
      sharpMillis += threadMillis() - started;
      if (answer->response.status == 304) break;
      sharpBytes += static_cast<double>(answerBytes(answer->response));
      tag = answer->response.etag;
    }
    std::printf("%-10s lighter %d: whole screen %8.0f B %6.2f ms | sharp again in %2d answers, %8.0f B %6.2f ms\n",
                name, step, bytes / frames, millis / frames, pieces, sharpBytes, sharpMillis);
  }
}

}  // namespace

int main() {
  std::printf("per frame at %d x %d over %d frames: today's whole frame beside the answer to a viewer that "
              "holds the previous one\n",
              width, height, frames);
  const Image still = testing::syntheticScreen(width, height);
  scenario("nothing", [&](int) { return still; });
  scenario("typing", [](int i) { return editor(i + 1); });
  scenario("scrolling", [](int i) { return scrolled(i * 40); });
  scenario("noise", [](int i) { return noisy(static_cast<unsigned>(i)); });
  std::printf("\na whole busy screen replaced, per frame at each lighter step\n");
  lighterSteps("page", [](int i) { return scrolled(i % 2 * 400); });
  lighterSteps("desktop", [](int i) {
    // Every other frame the desktop mirrored, which changes every block.
    Image image = testing::syntheticScreen(width, height);
    for (int y = 0; i % 2 && y < height; ++y) {
      for (int x = 0; x < width / 2; ++x) std::swap_ranges(image.at(x, y), image.at(x + 1, y), image.at(width - 1 - x, y));
    }
    return image;
  });
  return 0;
}
