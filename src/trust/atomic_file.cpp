/*
 * Reads small files with a bound on size and replaces files through a temporary written beside the
 * target. A write makes the folders, creates a randomly named temporary, writes, flushes and
 * closes it, and then calls the caller's replace function. An object that owns both the
 * temporary's name and its handle cleans up on every early return. What a killed process leaves
 * behind is recognised later by its name alone.
 */
#include "trust/atomic_file.h"

#include <algorithm>
#include <memory>

#include "base/crypto.h"
#include "base/encoding.h"
#include "trust/file_io.h"

namespace kolibrant {
namespace fs = std::filesystem;
namespace {

Error systemError(std::error_code code, std::string what) { return Error(code.message()).wrap(std::move(what)); }

// Removes the path when dropped unless released. A failure to remove is ignored: the
// caller has a better error to report, or none.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(fs::path path) : path_(std::move(path)) {}
  // With two copies, the first one dropped would remove the file while the other still counts on
  // it.
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }
  // An empty path is the mark for nothing left to remove; the destructor tests for it.
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

struct TemporaryFile {
  TemporaryFile(fs::path path, FileHandle handle) : name(std::move(path)), file(std::move(handle)) {}
  // The remover comes first so that the file is closed before its name is removed
  // (Windows cannot remove an open file).
  RemoveOnExit name;
  FileHandle file;
};

constexpr int nameAttempts = 16;
constexpr std::size_t suffixBytes = 8;

// The name must be the prefix plus exactly 16 lowercase hex digits, two for each of the 8 random
// bytes, so a longer or shorter name with the same prefix does not match.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 2 * suffixBytes) return false;
  name.remove_prefix(prefix.size());
  return name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Returned by pointer because RemoveOnExit has no copy or move, so neither has TemporaryFile.
Result<std::unique_ptr<TemporaryFile>> createTemporary(const fs::path& folder, std::string_view prefix) {
  std::error_code last;
  for (int attempt = 0; attempt < nameAttempts; ++attempt) {
    auto suffix = randomBytes(suffixBytes);
    if (!suffix) return fail(suffix.error());
    fs::path candidate = folder / (std::string(prefix) + hexEncode(*suffix));
    auto file = createNewFile(candidate);
    if (file) return std::make_unique<TemporaryFile>(candidate, std::move(*file));
    last = file.error();
    // Only a name already taken is worth another random suffix; any other error would come back.
    // After 16 taken names the last error is reported.
    if (last != std::errc::file_exists) break;
  }
  return fail(systemError(last, "Tijdelijk bestand in " + pathText(folder) + " kan niet worden gemaakt"));
}

// The first failure of write, flush and close, in that order; the file is closed on every path.
Status writeFlushClose(TemporaryFile& temp, ByteView data) {
  const std::string name = pathText(temp.name.path());
  std::error_code written = writeAll(temp.file, data);
  // A failed write skips the flush, but the close below still runs before any error is returned.
  std::error_code flushed = written ? std::error_code() : syncToDisk(temp.file);
  std::error_code closed = temp.file.close();
  if (written) return fail(systemError(written, "Schrijven naar " + name + " mislukt"));
  if (flushed) return fail(systemError(flushed, "Vastleggen van " + name + " op schijf mislukt"));
  if (closed) return fail(systemError(closed, "Sluiten van " + name + " mislukt"));
  return {};
}

}  // namespace

std::string pathText(const fs::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

Result<std::optional<Bytes>> readFileUpTo(const fs::path& path, std::size_t limit) {
  auto file = openForReading(path);
  // Only a missing file gives the empty optional; any other failure to open is an error.
  if (!file && file.error() == std::errc::no_such_file_or_directory) return std::optional<Bytes>();
  const auto failed = [&](std::error_code code) {
    return fail(systemError(code, "Lezen van " + pathText(path) + " mislukt"));
  };
  if (!file) return failed(file.error());
  Bytes content;
  std::uint8_t buffer[65536];
  while (content.size() <= limit) {
    // With a limit of 100000 the first read asks for 65536 bytes and, if it is filled, the next
    // for 34465; at 100001 bytes the loop ends and the caller sees the file is too long.
    std::size_t wanted = std::min(sizeof buffer, limit + 1 - content.size());
    auto count = readSome(*file, std::span(buffer, wanted));
    if (!count) return failed(count.error());
    if (*count == 0) break;
    content.insert(content.end(), buffer, buffer + *count);
  }
  return std::optional<Bytes>(std::move(content));
}

Status createFolders(const fs::path& folder) {
  std::error_code ignored;
  if (folder.empty() || fs::is_directory(folder, ignored)) return {};
  // Parents come first: for a/b/c with only a present, b is made and then c. A root is its own
  // parent, so the comparison ends the recursion there.
  if (fs::path parent = folder.parent_path(); parent != folder) {
    if (auto made = createFolders(parent); !made) return made;
  }
  std::error_code made = makeFolder(folder);
  // Someone else may have made it in the meantime; a file of that name is still an error.
  if (made && !(made == std::errc::file_exists && fs::is_directory(folder, ignored))) {
    return fail(systemError(made, "Map " + pathText(folder) + " kan niet worden gemaakt"));
  }
  return {};
}

void removeLeftoverTemporaries(const fs::path& target, std::string_view prefix) {
  std::error_code error;
  fs::directory_iterator entries(target.parent_path(), error);
  if (error) return;
  for (const auto& entry : entries) {
    std::string name = pathText(entry.path().filename());
    // A folder that happens to carry such a name stays.
    if (!isTemporaryName(name, prefix) || !entry.is_regular_file(error)) continue;
    fs::remove(entry.path(), error);
  }
}

Status writeReplacing(const fs::path& target, ByteView data, std::string_view prefix,
                      const ReplaceFunction& replace) {
  const fs::path folder = target.parent_path();
  if (auto made = createFolders(folder); !made) return made;
  auto temp = createTemporary(folder, prefix);
  if (!temp) return fail(temp.error());
  if (auto written = writeFlushClose(**temp, data); !written) return written;
  // On failure the return drops temp, which closes and removes the file. After success the name is
  // released, so the destructor leaves that path alone.
  if (auto replaced = replace((*temp)->name.path(), target); !replaced) return replaced;
  (*temp)->name.release();
  return {};
}

}  // namespace kolibrant
