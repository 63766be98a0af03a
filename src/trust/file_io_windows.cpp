/*
 * Carries out the same file calls with the Windows C runtime. Descriptors are owned by FileHandle
 * from the moment they are opened, and errors are errno values in the generic category, not Win32
 * error codes. Lengths are capped per call, because the runtime reports its counts as int.
 */
#include "trust/file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// The C runtime's wide-character calls, so that a user folder with any name works.
namespace kolibrant {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

IoResult<FileHandle> openFile(const std::filesystem::path& path, int flags, int mode = 0) {
  // Binary mode stops the runtime from translating line ends and treating Ctrl-Z as the end of the
  // file; _O_NOINHERIT keeps child processes from inheriting the descriptor.
  int fd = ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
  if (fd < 0) return std::unexpected(lastError());
  return FileHandle(fd);
}

// The C runtime counts in unsigned int.
constexpr std::size_t chunk = INT_MAX;

}  // namespace

std::error_code FileHandle::close() {
  if (fd_ < 0) return {};
  int result = ::_close(std::exchange(fd_, -1));
  return result == 0 ? std::error_code() : lastError();
}

IoResult<FileHandle> openForReading(const std::filesystem::path& path) { return openFile(path, _O_RDONLY); }

IoResult<FileHandle> createNewFile(const std::filesystem::path& path) {
  return openFile(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}

IoResult<std::size_t> readSome(FileHandle& file, std::span<std::uint8_t> buffer) {
  // A buffer above INT_MAX bytes is filled only in part, so a short count does not mean the end of
  // the file; only 0 does.
  int count = ::_read(file.get(), buffer.data(), static_cast<unsigned>(std::min(buffer.size(), chunk)));
  if (count < 0) return std::unexpected(lastError());
  return static_cast<std::size_t>(count);
}

std::error_code writeAll(FileHandle& file, ByteView data) {
  while (!data.empty()) {
    // 3 GiB goes out as at least two calls: at most 2147483647 bytes first, then the remaining
    // 1073741825.
    int count = ::_write(file.get(), data.data(), static_cast<unsigned>(std::min(data.size(), chunk)));
    if (count < 0) return lastError();
    data = data.subspan(static_cast<std::size_t>(count));
  }
  return {};
}

// _commit asks the system to flush its buffers for the file (FlushFileBuffers).
std::error_code syncToDisk(FileHandle& file) {
  return ::_commit(file.get()) == 0 ? std::error_code() : lastError();
}

std::error_code makeFolder(const std::filesystem::path& path) {
  return ::_wmkdir(path.c_str()) == 0 ? std::error_code() : lastError();
}

}  // namespace kolibrant
