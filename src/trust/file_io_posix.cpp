/*
 * Carries out the file calls with POSIX system calls. A descriptor goes straight from open into a
 * FileHandle, which owns it, and reading, writing and syncing borrow it through get(). Errors are
 * errno values in the generic category, so callers can compare them with std::errc.
 */
#include "trust/file_io.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolibrant {
namespace {

// Call this directly after the failed call, since any later library call may overwrite errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

IoResult<FileHandle> openFile(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(lastError());
  return FileHandle(fd);
}

}  // namespace

std::error_code FileHandle::close() {
  if (fd_ < 0) return {};
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? std::error_code() : lastError();
}

IoResult<FileHandle> openForReading(const std::filesystem::path& path) { return openFile(path, O_RDONLY); }

IoResult<FileHandle> createNewFile(const std::filesystem::path& path) {
  // O_EXCL makes the existence test and the creation one atomic step, and also refuses a symbolic
  // link at that name.
  return openFile(path, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
}

IoResult<std::size_t> readSome(FileHandle& file, std::span<std::uint8_t> buffer) {
  ssize_t count;
  do {
    count = ::read(file.get(), buffer.data(), buffer.size());
  } while (count < 0 && errno == EINTR);
  if (count < 0) return std::unexpected(lastError());
  return static_cast<std::size_t>(count);
}

std::error_code writeAll(FileHandle& file, ByteView data) {
  while (!data.empty()) {
    ssize_t count = ::write(file.get(), data.data(), data.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return lastError();
    // A write may take only part of the data: if 4 of 10 bytes were written, the next round offers
    // the remaining 6.
    data = data.subspan(static_cast<std::size_t>(count));
  }
  return {};
}

std::error_code syncToDisk(FileHandle& file) {
  int result;
  do {
    result = ::fsync(file.get());
  } while (result != 0 && errno == EINTR);
  return result == 0 ? std::error_code() : lastError();
}

std::error_code makeFolder(const std::filesystem::path& path) {
  return ::mkdir(path.c_str(), S_IRWXU) == 0 ? std::error_code() : lastError();
}

}  // namespace kolibrant
