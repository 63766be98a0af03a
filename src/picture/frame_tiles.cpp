#include "picture/frame_tiles.h"

#include <algorithm>
#include <cstring>

#include "picture/few_colours.h"
#include "picture/jpeg_tables.h"

namespace kolibrant {
namespace {

constexpr std::string_view magic = "KTIL";
constexpr std::uint8_t plainVersion = 1;
constexpr std::uint8_t scaledVersion = 2;
constexpr std::uint8_t shortVersion = 3;
constexpr std::uint8_t movesVersion = 4;
constexpr std::uint8_t fewColoursVersion = 5;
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

// Joins the runs of marked cells, band by band from the top, into rectangles: a run
// below one of the same columns makes it taller.
class RegionJoiner {
 public:
  RegionJoiner(int width, int height) : width_(width), height_(height) {}
  // Takes the marked cells of one band; gives the pixels its runs cover.
  long long band(int row, const std::vector<char>& marked) {
    long long area = 0;
    const int bandHeight = std::min((row + 1) * jpegBlock, height_) - row * jpegBlock;
    std::vector<Run> next;
    for (Run run : runsOf(marked, row)) {
      area += static_cast<long long>(pixelsOf(run, width_, height_).width) * bandHeight;
      auto same = std::find_if(open_.begin(), open_.end(),
                               [&](const Run& o) { return o.first == run.first && o.last == run.last; });
      if (same != open_.end()) {
        run.top = same->top;
        open_.erase(same);
      }
      next.push_back(run);
    }
    close();
    open_ = std::move(next);
    return area;
  }
  std::vector<PixelRect> finish() {
    close();
    return std::move(regions_);
  }

 private:
  void close() {
    for (const Run& closed : open_) regions_.push_back(pixelsOf(closed, width_, height_));
    open_.clear();
  }
  int width_, height_;
  std::vector<Run> open_;  // runs of the band above that may still grow downwards
  std::vector<PixelRect> regions_;
};

// The pixels of `frame` in `r`, halved in width and height (rounded up), each new pixel
// the mean of the two by two it stands for.
Image halved(const Image& frame, PixelRect r) {
  Image out = Image::uninitialised((r.width + 1) / 2, (r.height + 1) / 2, frame.order);
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* top = frame.at(r.x, r.y + 2 * y);
    const std::uint8_t* bottom = frame.at(r.x, r.y + std::min(2 * y + 1, r.height - 1));
    std::uint8_t* to = out.at(0, y);
    for (int x = 0; x < out.width; ++x) {
      const int left = 8 * x, right = 4 * std::min(2 * x + 1, r.width - 1);
      for (int c = 0; c < 4; ++c) {
        to[4 * x + c] = static_cast<std::uint8_t>((top[left + c] + top[right + c] + bottom[left + c] +
                                                    bottom[right + c] + 2) / 4);
      }
    }
  }
  return out;
}

Result<JpegBuffer> encodeTile(const Image& frame, PixelRect r, TileLook look) {
  if (look.scale == 1) return encodeJpegRegion(frame, r, look.quality);
  return encodeJpeg(halved(frame, r), look.quality);
}

// Lays `small` over `r` of `picture`, every pixel of it doubled in both directions.
void doubled(const Image& small, Image& picture, PixelRect r) {
  for (int y = 0; y < r.height; ++y) {
    const std::uint8_t* from = small.at(0, y / 2);
    std::uint8_t* to = picture.at(r.x, r.y + y);
    for (int x = 0; x < r.width; ++x) std::memcpy(to + 4 * x, from + 4 * (x / 2), 4);
  }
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
  const int columns = (after.width + jpegBlock - 1) / jpegBlock;
  const int rows = (after.height + jpegBlock - 1) / jpegBlock;
  std::vector<char> changed(static_cast<std::size_t>(columns));
  RegionJoiner joiner(after.width, after.height);
  long long area = 0;
  for (int row = 0; row < rows; ++row) {
    const int top = row * jpegBlock, bottom = std::min(top + jpegBlock, after.height);
    markBand(before, after, top, bottom, changed);
    area += joiner.band(row, changed);
    if (area > enough) return std::nullopt;
  }
  return joiner.finish();
}

int lighterOf(const WireList& preferences) {
  return smallNumberOf(preferences, lighterPreference, maxLighter).value_or(0);
}

TileLook lookOf(int lighter) {
  const int quality = lighter == 1 ? lighterQuality : lighter == 3 ? lightestQuality : frameQuality;
  return TileLook{quality, lighter >= 2 ? 2 : 1};
}

BlockSet::BlockSet(int width, int height)
    : width_(width),
      height_(height),
      columns_((width + jpegBlock - 1) / jpegBlock),
      cells_(static_cast<std::size_t>(columns_) * ((height + jpegBlock - 1) / jpegBlock)) {}

void BlockSet::set(PixelRect r, char value) {
  const int left = std::max(r.x, 0) / jpegBlock, top = std::max(r.y, 0) / jpegBlock;
  const int right = std::min(r.x + r.width, width_), bottom = std::min(r.y + r.height, height_);
  for (int row = top; row * jpegBlock < bottom; ++row) {
    for (int column = left; column * jpegBlock < right; ++column) {
      char& cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
      count_ += value - cell;
      cell = value;
    }
  }
}

void BlockSet::add(PixelRect r) { set(r, 1); }
void BlockSet::remove(PixelRect r) { set(r, 0); }

void BlockSet::follow(const AreaMove& move) {
  const PixelRect to{move.toX, move.toY, move.from.width, move.from.height};
  if (to.width < 1 || to.height < 1) return;
  const std::vector<char> was = cells_;
  auto at = [&](int row, int column) { return was[static_cast<std::size_t>(row) * columns_ + column]; };
  const int dx = move.from.x - to.x, dy = move.from.y - to.y;
  const int firstRow = to.y / jpegBlock, lastRow = (to.y + to.height - 1) / jpegBlock;
  const int firstColumn = to.x / jpegBlock, lastColumn = (to.x + to.width - 1) / jpegBlock;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      // The part of this cell that the move fills, and the cells its pixels came from.
      const int top = std::max(row * jpegBlock, to.y), bottom = std::min((row + 1) * jpegBlock, to.y + to.height);
      const int left = std::max(column * jpegBlock, to.x), right = std::min((column + 1) * jpegBlock, to.x + to.width);
      bool cameBlurred = false;
      for (int r = (top + dy) / jpegBlock; r <= (bottom - 1 + dy) / jpegBlock && !cameBlurred; ++r) {
        for (int c = (left + dx) / jpegBlock; c <= (right - 1 + dx) / jpegBlock && !cameBlurred; ++c) {
          cameBlurred = at(r, c) != 0;
        }
      }
      const bool filled = bottom - top == std::min(jpegBlock, height_ - row * jpegBlock) &&
                          right - left == std::min(jpegBlock, width_ - column * jpegBlock);
      const char value = cameBlurred || (!filled && at(row, column) != 0) ? 1 : 0;
      char& cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
      count_ += value - cell;
      cell = value;
    }
  }
}

void applyMove(Image& picture, const AreaMove& move) {
  const std::size_t bytes = static_cast<std::size_t>(move.from.width) * 4;
  // Rows go in the order that never overwrites a row before it is read.
  const bool upwards = move.toY <= move.from.y;
  for (int i = 0; i < move.from.height; ++i) {
    const int row = upwards ? i : move.from.height - 1 - i;
    std::memmove(picture.at(move.toX, move.toY + row), picture.at(move.from.x, move.from.y + row), bytes);
  }
}

std::vector<PixelRect> BlockSet::regions() const {
  RegionJoiner joiner(width_, height_);
  if (columns_ == 0) return {};
  std::vector<char> band(static_cast<std::size_t>(columns_));
  for (std::size_t row = 0; row * columns_ < cells_.size(); ++row) {
    std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(row * columns_), columns_, band.begin());
    joiner.band(static_cast<int>(row), band);
  }
  return joiner.finish();
}

Result<TilesBody> encodeTilesWithin(const Image& frame, std::span<const PixelRect> regions, TileLook look,
                                    std::size_t budget, std::size_t always, const std::optional<AreaMove>& move) {
  if ((regions.empty() && !move) || regions.size() > maxTiles || (look.scale != 1 && look.scale != 2) ||
      ((move || look.fewColours) && !look.knownTables)) {
    return fail("Ongeldige beeldtegels");
  }
  TilesBody out;
  std::string& body = out.body;
  body.append(magic);
  if (look.knownTables && (look.quality < 1 || look.quality > 100)) return fail("Ongeldige beeldtegels");
  const std::uint8_t version = look.fewColours ? fewColoursVersion
                               : move            ? movesVersion
                               : look.knownTables ? shortVersion
                               : look.scale == 1  ? plainVersion
                                                  : scaledVersion;
  body.push_back(static_cast<char>(version));
  putNumber(body, static_cast<std::uint32_t>(frame.width), 2);
  putNumber(body, static_cast<std::uint32_t>(frame.height), 2);
  if (version >= movesVersion) putNumber(body, move ? 1 : 0, 1);
  if (move) {
    for (int value : {move->from.x, move->from.y, move->from.width, move->from.height, move->toX, move->toY}) {
      putNumber(body, static_cast<std::uint32_t>(value), 2);
    }
  }
  const std::size_t countAt = body.size();
  putNumber(body, 0, 2);
  std::size_t jpegBytes = 0;
  for (const PixelRect& r : regions) {
    auto jpeg = encodeTile(frame, r, look);
    if (!jpeg) return fail(jpeg.error());
    std::string shortened;
    if (look.knownTables) {
      auto without = withoutTables(jpeg->view());
      if (!without) return fail(without.error());
      shortened = std::move(*without);
    }
    ByteView sent = look.knownTables ? asBytes(shortened) : jpeg->view();
    // Text and flat chrome go without loss where that is smaller, and so sharper too; at
    // full size even where the look is half size, whose averaging would only add colours.
    std::optional<std::string> exact;
    if (look.fewColours) exact = encodeFewColours(frame, r);
    const bool lossless = exact && exact->size() < sent.size();
    if (lossless) sent = asBytes(*exact);
    for (int value : {r.x, r.y, r.width, r.height}) putNumber(body, static_cast<std::uint32_t>(value), 2);
    if (version != plainVersion) putNumber(body, static_cast<std::uint32_t>(lossless ? 1 : look.scale), 1);
    if (version >= shortVersion) putNumber(body, static_cast<std::uint32_t>(lossless ? 0 : look.quality), 1);
    putNumber(body, static_cast<std::uint32_t>(sent.size()), 4);
    body.append(reinterpret_cast<const char*>(sent.data()), sent.size());
    if (++out.count <= always) continue;
    jpegBytes += sent.size();
    if (jpegBytes >= budget) break;
  }
  std::string count;
  putNumber(count, static_cast<std::uint32_t>(out.count), 2);
  std::copy(count.begin(), count.end(), body.begin() + static_cast<std::ptrdiff_t>(countAt));
  return out;
}

Result<std::string> encodeTiles(const Image& frame, std::span<const PixelRect> regions, TileLook look,
                                const std::optional<AreaMove>& move) {
  auto tiles = encodeTilesWithin(frame, regions, look, std::numeric_limits<std::size_t>::max(), 0, move);
  if (!tiles) return fail(tiles.error());
  return std::move(tiles->body);
}

Result<long long> applyTiles(ByteView body, Image& picture) {
  Reader in(body);
  ByteView head;
  std::uint32_t width, height, count;
  if (!in.take(magic.size() + 1, head) || std::memcmp(head.data(), magic.data(), magic.size()) != 0 ||
      head[magic.size()] < plainVersion || head[magic.size()] > fewColoursVersion || !in.number(2, width) ||
      !in.number(2, height)) {
    return fail(invalid());
  }
  const std::uint8_t version = head[magic.size()];
  if (width != static_cast<std::uint32_t>(picture.width) || height != static_cast<std::uint32_t>(picture.height) ||
      width > static_cast<std::uint32_t>(maxFrameWidth) || height > static_cast<std::uint32_t>(maxFrameHeight)) {
    return fail(invalid());
  }
  // What moved counts as drawn anew, up to the whole frame.
  long long moved = 0;
  std::uint32_t moves = 0;
  if (version >= movesVersion &&
      (!in.number(1, moves) || moves < (version == movesVersion ? 1 : 0) || moves > maxMoves)) {
    return fail(invalid());
  }
  for (std::uint32_t i = 0; i < moves; ++i) {
    std::uint32_t x, y, w, h, toX, toY;
    if (!in.number(2, x) || !in.number(2, y) || !in.number(2, w) || !in.number(2, h) || !in.number(2, toX) ||
        !in.number(2, toY) || w < 1 || h < 1 || x + w > width || y + h > height || toX + w > width ||
        toY + h > height) {
      return fail(invalid());
    }
    applyMove(picture, AreaMove{PixelRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                                          static_cast<int>(h)},
                                static_cast<int>(toX), static_cast<int>(toY)});
    moved += static_cast<long long>(w) * h;
  }
  if (!in.number(2, count) || count > maxTiles || (count < 1 && moves == 0)) return fail(invalid());
  // The tiles together may cover the frame once, which bounds the decoding a body buys
  // to what a whole frame may cost.
  long long area = static_cast<long long>(width) * height;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t x, y, w, h, scale = 1, quality = 0, length;
    ByteView jpeg;
    if (!in.number(2, x) || !in.number(2, y) || !in.number(2, w) || !in.number(2, h) ||
        (version != plainVersion && !in.number(1, scale)) || (version >= shortVersion && !in.number(1, quality)) ||
        !in.number(4, length) || !in.take(length, jpeg)) {
      return fail(invalid());
    }
    const bool lossless = version == fewColoursVersion && quality == 0;
    // The tables go back in before anything reads the JPEG; they are a few hundred bytes
    // more than the body holds, so the body still bounds what is decoded.
    std::string whole;
    if (version >= shortVersion && !lossless) {
      auto rebuilt = withTables(jpeg, static_cast<int>(quality));
      if (!rebuilt) return fail(invalid());
      whole = std::move(*rebuilt);
      jpeg = asBytes(whole);
    }
    if (!onGrid(x, w, picture.width) || !onGrid(y, h, picture.height) || scale < 1 || scale > 2) {
      return fail(invalid());
    }
    area -= static_cast<long long>(w) * h;
    if (area < 0) return fail(invalid());
    const PixelRect r{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    if (lossless) {
      if (scale != 1 || !layFewColours(jpeg, picture, r)) return fail(invalid());
      continue;
    }
    auto size = readJpegSize(jpeg);
    if (!size || size->width != static_cast<int>((w + scale - 1) / scale) ||
        size->height != static_cast<int>((h + scale - 1) / scale)) {
      return fail(invalid());
    }
    if (scale == 1) {
      if (!decodeJpegInto(jpeg, picture, r.x, r.y)) return fail(invalid());
      continue;
    }
    auto small = decodeJpeg(jpeg, picture.order);
    if (!small) return fail(invalid());
    doubled(*small, picture, r);
  }
  if (!in.empty()) return fail(invalid());
  return std::min(static_cast<long long>(width) * height - area + moved, static_cast<long long>(width) * height);
}

}  // namespace kolibrant
