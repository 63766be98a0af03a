#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"

namespace kolibrant {

// Puts the file `source` in the place of `target` in one step, replacing `target` if it
// exists. Both lie in the same folder.
using ReplaceFunction = std::function<Status(const std::filesystem::path& source, const std::filesystem::path& target)>;

// The whole file, but never more than limit + 1 bytes of it: a result longer than
// `limit` means the file is too long, without a huge file ever being held in memory.
// Empty optional when the file does not exist.
Result<std::optional<Bytes>> readFileUpTo(const std::filesystem::path& path, std::size_t limit);

// Creates the folder and any missing parents, each one owner-only where there are modes.
// Folders that exist already are left as they are.
Status createFolders(const std::filesystem::path& folder);

// Writes `data` to a new file named `prefix` and a random suffix beside `target`,
// flushes it to stable storage, closes it and hands it to `replace`. After a failure
// `target` is as it was and the temporary file is gone.
Status writeReplacing(const std::filesystem::path& target, ByteView data, std::string_view prefix,
                      const ReplaceFunction& replace);

// Removes the files beside `target` that writeReplacing left behind when its process
// ended between creating and replacing (a crash, a kill, a power cut). Only safe while
// no writer of the same prefix runs in that folder. Failures are ignored: a file left
// over is stale, never read.
void removeLeftoverTemporaries(const std::filesystem::path& target, std::string_view prefix);

// A path as UTF-8 text for messages, on every platform.
std::string pathText(const std::filesystem::path& path);

}  // namespace kolibrant
