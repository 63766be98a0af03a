#include "picture/jpeg_tables.h"

#include <array>
#include <mutex>
#include <optional>

#include "base/image.h"
#include "base/jpeg.h"

namespace kolibrant {
namespace {

constexpr std::uint8_t markerStart = 0xFF;
constexpr std::uint8_t startOfImage = 0xD8;
constexpr std::uint8_t startOfScan = 0xDA;
constexpr std::uint8_t jfifHeader = 0xE0;
constexpr std::uint8_t quantTable = 0xDB;
constexpr std::uint8_t huffmanTable = 0xC4;

bool startsAsJpeg(ByteView jpeg) { return jpeg.size() >= 2 && jpeg[0] == markerStart && jpeg[1] == startOfImage; }

// Calls `segment(marker, whole segment)` for each segment between the start of the image
// and the scan; gives the offset of the scan's marker, or nothing when a segment is cut off.
template <class Segment>
std::optional<std::size_t> walkSegments(ByteView jpeg, Segment segment) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != markerStart) return std::nullopt;
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == startOfScan) return at;
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
    segment(marker, jpeg.subspan(at, 2 + length));
    at += 2 + length;
  }
  return std::nullopt;
}

void append(std::string& out, ByteView bytes) { out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

// The tables our encoder writes at `quality`, read from a picture of one block.
Result<std::string> tablesAt(int quality) {
  auto sample = encodeJpeg(Image::blank(jpegBlock, jpegBlock, PixelOrder::bgra), quality);
  if (!sample) return fail(sample.error());
  std::string tables;
  auto scan = walkSegments(sample->view(), [&](std::uint8_t marker, ByteView whole) {
    if (marker == quantTable || marker == huffmanTable) append(tables, whole);
  });
  if (!scan) return fail("Ongeldig schermbeeld.");
  return tables;
}

// Made once per quality and kept for the process: at most 100 entries of some 600 bytes.
Result<std::string> cachedTablesAt(int quality) {
  static std::mutex mu;
  static std::array<std::string, 101> made;
  std::lock_guard lock(mu);
  std::string& entry = made[static_cast<std::size_t>(quality)];
  if (entry.empty()) {
    auto tables = tablesAt(quality);
    if (!tables) return fail(tables.error());
    entry = std::move(*tables);
  }
  return entry;
}

}  // namespace

Result<std::string> withoutTables(ByteView jpeg) {
  if (!startsAsJpeg(jpeg)) return fail("Ongeldig schermbeeld.");
  std::string out;
  out.reserve(jpeg.size());
  append(out, jpeg.first(2));
  auto scan = walkSegments(jpeg, [&](std::uint8_t marker, ByteView whole) {
    if (marker != jfifHeader && marker != quantTable && marker != huffmanTable) append(out, whole);
  });
  if (!scan) return fail("Ongeldig schermbeeld.");
  append(out, jpeg.subspan(*scan));
  return out;
}

Result<std::string> withTables(ByteView abbreviated, int quality) {
  if (!startsAsJpeg(abbreviated) || quality < 1 || quality > 100) return fail("Ongeldig schermbeeld.");
  auto tables = cachedTablesAt(quality);
  if (!tables) return fail(tables.error());
  std::string out;
  out.reserve(abbreviated.size() + tables->size());
  append(out, abbreviated.first(2));
  out += *tables;
  append(out, abbreviated.subspan(2));
  return out;
}

}  // namespace kolibrant
