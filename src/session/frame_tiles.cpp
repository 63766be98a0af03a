#include "session/frame_tiles.h"

#include <algorithm>
#include <cstring>

#include "session/viewer.h"

namespace kolibrant {
namespace {

constexpr std::string_view magic = "KTIL";
constexpr std::uint8_t version = 1;
// Unchanged cells up to this many between two changed ones travel with them: a few
// blocks of flat screen cost fewer bytes than another JPEG's tables.
constexpr int bridgedCells = 3;

// Where the two rows first differ in [from, to), or `to`. Most stretches are equal, which
// memcmp tells fastest; where one is not, the place is found eight bytes at a time rather
// than block by block in small calls, which after a scroll would cost as much again as
// comparing the whole screen.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t to) {
  if (std::memcmp(a + from, b + from, to - from) == 0) return to;
  for (; from + 8 <= to; from += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + from, 8);
    std::memcpy(&y, b + from, 8);
    if (x != y) break;
  }
  while (from < to && a[from] == b[from]) ++from;
  return from;
}

// Which jpegBlock columns of one band of rows changed; in each row only the columns not
// yet known to have changed are compared, and none once all are.
void markBand(const Image& before, const Image& after, int top, int bottom, std::vector<char>& changed) {
  std::fill(changed.begin(), changed.end(), 0);
  const std::size_t cells = changed.size();
  const std::size_t rowBytes = after.stride();
  const std::size_t cellBytes = static_cast<std::size_t>(jpegBlock) * 4;
  std::size_t marked = 0;
  for (int y = top; y < bottom && marked < cells; ++y) {
    const std::uint8_t* a = before.at(0, y);
    const std::uint8_t* b = after.at(0, y);
    for (std::size_t cell = 0; cell < cells;) {
      if (changed[cell]) {
        ++cell;
        continue;
      }
      std::size_t end = cell;
      while (end < cells && !changed[end]) ++end;
      const std::size_t to = std::min(end * cellBytes, rowBytes);
      const std::size_t at = firstDifference(a, b, cell * cellBytes, to);
      if (at == to) {
        cell = end;
        continue;
      }
      cell = at / cellBytes;
      changed[cell++] = 1;
      ++marked;
    }
  }
}

struct Run {
  int first;  // cells, the last one excluded
  int last;
  int top;    // rows of cells, the last one excluded
  int bottom;
};

std::vector<Run> runsOf(const std::vector<char>& changed, int row) {
  std::vector<Run> runs;
  const int cells = static_cast<int>(changed.size());
  for (int c = 0; c < cells; ++c) {
    if (!changed[c]) continue;
    if (!runs.empty() && c - runs.back().last <= bridgedCells) {
      runs.back().last = c + 1;
    } else {
      runs.push_back(Run{c, c + 1, row, row + 1});
    }
  }
  return runs;
}

PixelRect pixelsOf(const Run& run, int width, int height) {
  int x = run.first * jpegBlock, y = run.top * jpegBlock;
  return PixelRect{x, y, std::min(run.last * jpegBlock, width) - x, std::min(run.bottom * jpegBlock, height) - y};
}

void putNumber(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads the body front to back; every read fails once the bytes run out.
class Reader {
 public:
  explicit Reader(ByteView bytes) : rest_(bytes) {}
  bool number(int bytes, std::uint32_t& value) {
    if (rest_.size() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | rest_[i];
    rest_ = rest_.subspan(bytes);
    return true;
  }
  bool take(std::size_t size, ByteView& out) {
    if (rest_.size() < size) return false;
    out = rest_.first(size);
    rest_ = rest_.subspan(size);
    return true;
  }
  [[nodiscard]] bool empty() const { return rest_.empty(); }

 private:
  ByteView rest_;
};

bool onGrid(std::uint32_t start, std::uint32_t size, int frameSize) {
  return start % jpegBlock == 0 && size >= 1 && start + size <= static_cast<std::uint32_t>(frameSize) &&
         (size % jpegBlock == 0 || start + size == static_cast<std::uint32_t>(frameSize));
}

Error invalid() { return Error("Ongeldig schermbeeld."); }

}  // namespace

std::optional<std::vector<PixelRect>> changedRegions(const Image& before, const Image& after, long long enough) {
  std::vector<PixelRect> regions;
  const int columns = (after.width + jpegBlock - 1) / jpegBlock;
  const int rows = (after.height + jpegBlock - 1) / jpegBlock;
  std::vector<char> changed(static_cast<std::size_t>(columns));
  // Runs of the band above that may still grow downwards by a run of the same columns.
  std::vector<Run> open;
  long long area = 0;
  for (int row = 0; row < rows; ++row) {
    const int top = row * jpegBlock, bottom = std::min(top + jpegBlock, after.height);
    markBand(before, after, top, bottom, changed);
    std::vector<Run> next;
    for (Run run : runsOf(changed, row)) {
      area += static_cast<long long>(pixelsOf(run, after.width, after.height).width) * (bottom - top);
      if (area > enough) return std::nullopt;
      auto same = std::find_if(open.begin(), open.end(),
                               [&](const Run& o) { return o.first == run.first && o.last == run.last; });
      if (same != open.end()) {
        run.top = same->top;
        open.erase(same);
      }
      next.push_back(run);
    }
    for (const Run& closed : open) regions.push_back(pixelsOf(closed, after.width, after.height));
    open = std::move(next);
  }
  for (const Run& closed : open) regions.push_back(pixelsOf(closed, after.width, after.height));
  return regions;
}

Result<std::string> encodeTiles(const Image& frame, std::span<const PixelRect> regions) {
  if (regions.empty() || regions.size() > maxTiles) return fail("Ongeldige beeldtegels");
  std::string out;
  out.append(magic);
  out.push_back(static_cast<char>(version));
  putNumber(out, static_cast<std::uint32_t>(frame.width), 2);
  putNumber(out, static_cast<std::uint32_t>(frame.height), 2);
  putNumber(out, static_cast<std::uint32_t>(regions.size()), 2);
  for (const PixelRect& r : regions) {
    auto jpeg = encodeJpegRegion(frame, r, frameQuality);
    if (!jpeg) return fail(jpeg.error());
    for (int value : {r.x, r.y, r.width, r.height}) putNumber(out, static_cast<std::uint32_t>(value), 2);
    putNumber(out, static_cast<std::uint32_t>(jpeg->size()), 4);
    out.append(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
  }
  return out;
}

Status applyTiles(ByteView body, Image& picture) {
  Reader in(body);
  ByteView head;
  std::uint32_t width, height, count;
  if (!in.take(magic.size() + 1, head) || std::memcmp(head.data(), magic.data(), magic.size()) != 0 ||
      head[magic.size()] != version || !in.number(2, width) || !in.number(2, height) || !in.number(2, count)) {
    return fail(invalid());
  }
  if (width != static_cast<std::uint32_t>(picture.width) || height != static_cast<std::uint32_t>(picture.height) ||
      width > static_cast<std::uint32_t>(maxFrameWidth) || height > static_cast<std::uint32_t>(maxFrameHeight) ||
      count < 1 || count > maxTiles) {
    return fail(invalid());
  }
  // The tiles together may cover the frame once, which bounds the decoding a body buys
  // to what a whole frame may cost.
  long long area = static_cast<long long>(width) * height;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t x, y, w, h, length;
    ByteView jpeg;
    if (!in.number(2, x) || !in.number(2, y) || !in.number(2, w) || !in.number(2, h) || !in.number(4, length) ||
        !in.take(length, jpeg)) {
      return fail(invalid());
    }
    if (!onGrid(x, w, picture.width) || !onGrid(y, h, picture.height)) return fail(invalid());
    area -= static_cast<long long>(w) * h;
    if (area < 0) return fail(invalid());
    auto size = readJpegSize(jpeg);
    if (!size || size->width != static_cast<int>(w) || size->height != static_cast<int>(h)) return fail(invalid());
    if (!decodeJpegInto(jpeg, picture, static_cast<int>(x), static_cast<int>(y))) return fail(invalid());
  }
  if (!in.empty()) return fail(invalid());
  return {};
}

}  // namespace kolibrant
